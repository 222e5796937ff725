/*
 * Builds the fixed-width texts the test tool hands to the encoder libraries and reads meaning back
 * out of texts the libraries return. Hotel key cards, cabinet cards chosen by kind and firmware,
 * and MIFARE key, serial and data texts are each composed from typed fields. All of these
 * functions are pure and keep no state. The window casts its choice indices straight to
 * TCabinetCardKind and TCabinetFirmware, so the enum orders and CabinetKindCodes must keep the
 * order of those choice items.
 */
#include "CardTextsUnit.h"

#include <cstring>

// Indexed by the lock-type radio button id. Rows 0 to 5 are hotel locks and rows 6 to 9 are
// cabinet locks. The window relies on this split when it switches tabs for index > 5, and the
// Cabinet flag decides which global lock code a row sets.
const std::array<TLockType, 10> LockTypes = {{
    {"QXD-IC", 7, false},
    {"QXD-TM", 20, false},
    {"QXD-M1", 30, false},
    {"QXD-TEMIC", 10, false},
    {"QXD-Neo", 14, false},
    {"QXD-RFEM", 15, false},
    {"QxK-Alto", 10, true},
    {"QxK-Brio", 20, true},
    {"QxK-Cima", 23, true},
    {"QxK-Duna", 15, true},
}};

// Index i is the code of TCabinetCardKind value i. Key and cancel both map to "C1", so reading
// this table back by code can only ever find index 5.
const std::array<const char*, 7> CabinetKindCodes = {"A1", "A2", "A3", "B0", "B1", "C1", "C1"};

bool HotelKeyCardFieldsValid(const THotelKeyCardFields& fields) {
    // Only the first character is checked. The whole choice text, such as "A | 客人卡A", therefore
    // passes, while the cancel item or typed text starting with another letter fails.
    if (fields.ClassText.empty() || (fields.ClassText[0] != 'A' && fields.ClassText[0] != 'B'))
        return false;
    // Sizes count code page 936 bytes, so a Chinese character counts as two toward these widths.
    return fields.Password.size() == 8 && fields.Room.size() == 6 && fields.CheckIn.size() == 10 &&
           fields.Account.size() == 6 && fields.CheckOut.size() == 10;
}

std::string HotelKeyCardText(const THotelKeyCardFields& fields) {
    // Check-out comes before check-in. With valid fields the length is 1 + 8 + 6 + 10 + 10 + 6 +
    // 34 = 75, and substr keeps just the class letter out of the longer choice text.
    return fields.ClassText.substr(0, 1) + fields.Password + fields.Room + fields.CheckOut + fields.CheckIn +
           fields.Account + std::string(34, '0');
}

std::string HotelReadBufferText(std::string_view password) {
    // With an 8-byte password the text is 8 + 8 + 1 + 82 = 99 bytes. A longer or shorter typed
    // password changes the total, because the password is not fitted.
    return std::string(password) + std::string(8, '0') + "1" + std::string(82, '0');
}

int HotelClassIndexOfCard(std::string_view cardText) {
    // An empty text or any first letter other than 'A', including 'B', selects item 1.
    return !cardText.empty() && cardText[0] == 'A' ? 0 : 1;
}

std::string FitField(std::string_view text, size_t width) {
    // Example: a 10-character text fitted to width 8 keeps its last 8 characters, "1234567890"
    // giving "34567890". "12" fitted to width 6 becomes "000012".
    if (text.size() >= width)
        return std::string(text.substr(text.size() - width));
    return std::string(width - text.size(), '0') + std::string(text);
}

std::string CabinetCardText(TCabinetCardKind kind, TCabinetFirmware firmware, const TCabinetFields& fields) {
    // Only the two firmware values exist, so every case below is either this firmware or the other
    // one.
    const bool first = firmware == TCabinetFirmware::QxLockerOS26;
    const std::string oldPassword = FitField(fields.OldPassword, 8);
    const std::string newPassword = FitField(fields.NewPassword, 8);
    const std::string cabinetId = FitField(fields.CabinetId, 6);
    const std::string areaId = FitField(fields.AreaId, 2);
    const std::string keyCardCount = FitField(fields.KeyCardCount, 2);
    // Time is not fitted. Each branch below adds up to 30 characters only when Time has 12, for
    // example System is 2 + 8 + 8 + 12 = 30.
    const std::string& time = fields.Time;
    switch (kind) {
    case TCabinetCardKind::System:
        return "A1" + oldPassword + newPassword + time;
    case TCabinetCardKind::Setting:
        return first ? "A2" + newPassword + keyCardCount + "0000" + areaId + time
                     : "A2" + newPassword + cabinetId + areaId + time;
    case TCabinetCardKind::Clearing:
        return "A3" + newPassword + "00000000" + time;
    case TCabinetCardKind::Emergency:
        return "B0" + newPassword + "00000000" + time;
    case TCabinetCardKind::Area:
        return "B1" + newPassword + "000000" + areaId + time;
    case TCabinetCardKind::Key:
        return first ? "C1" + std::string(QxLockerOS26KeyCardCode) + "C1" + std::string(22, '0')
                     : "C1" + newPassword + cabinetId + areaId + time;
    case TCabinetCardKind::Cancel:
        return first ? "C10000C1" + std::string(22, '0') : "C1" + std::string(28, '0');
    }
    // Reached only for a kind value outside the enum, such as an out-of-range cast from a choice
    // index.
    return {};
}

TCabinetFieldEnabling CabinetFieldEnabling(TCabinetCardKind kind, TCabinetFirmware firmware) {
    const bool first = firmware == TCabinetFirmware::QxLockerOS26;
    //                       old    new    time   cabinet area   count
    switch (kind) {
    case TCabinetCardKind::System:
        return {true, true, true, false, false, false};
    case TCabinetCardKind::Setting:
        return first ? TCabinetFieldEnabling{false, true, true, false, true, true}
                     : TCabinetFieldEnabling{false, true, true, true, true, false};
    case TCabinetCardKind::Clearing:
    case TCabinetCardKind::Emergency:
        return {false, true, true, false, false, false};
    case TCabinetCardKind::Area:
        return {false, true, true, false, true, false};
    case TCabinetCardKind::Key:
        return first ? TCabinetFieldEnabling{false, false, false, false, false, false}
                     : TCabinetFieldEnabling{false, true, true, true, true, false};
    case TCabinetCardKind::Cancel:
        return {false, false, false, false, false, false};
    }
    return {};
}

bool KeyCardCountVisible(TCabinetFirmware firmware) {
    return firmware == TCabinetFirmware::QxLockerOS26;
}

std::optional<int> CabinetKindIndexOfCard(std::string_view cardText) {
    // substr on a text shorter than two characters yields that shorter view, which matches no
    // code, so an empty read gives nullopt. Only the first six codes are scanned.
    std::string_view code = cardText.substr(0, 2);
    // The first "C1" is the key card: a read cannot tell it from a cancel card.
    for (int i = 0; i < 6; ++i)
        if (code == CabinetKindCodes[i])
            return i;
    return std::nullopt;
}

std::string CabinetReadLogText(std::string_view cardText, std::string_view optionText) {
    // Both substr calls accept shorter texts and simply keep what there is.
    return std::string(cardText.substr(0, 30)) + "  " + std::string(optionText.substr(0, 12));
}

std::string MifareKeyText(std::string_view keyField) {
    // A full 12-character key gives 48 characters. A shorter field gives a shorter text, since
    // nothing pads it.
    return std::string(keyField.substr(0, 12)) + std::string(36, '0');
}

std::string MifareSerialText() {
    return std::string(50, '0');
}

std::string MifareDataText(std::string_view dataField) {
    std::string data(dataField.substr(0, 32));
    // The library always takes 32 hex digits: a short field is filled up rather than shifting the zeros in.
    data.resize(32, '0');
    // Always 32 + 18 = 50 characters, which fits the 51-byte buffers the window copies it into.
    return data + std::string(18, '0');
}

int32_t SectorTrailer(int32_t block) {
    // Example: block 5 gives 4 * 1 + 3 = 7, and block 0 gives 3. Integer division truncates toward
    // zero, so -1 also gives 3.
    return 4 * (block / 4) + 3;
}

bool IsSectorTrailer(int32_t block) {
    return SectorTrailer(block) == block;
}

std::string BufferText(const char* buffer, size_t size) {
    // strnlen stops at size when the buffer has no terminator, so the result never reads past it.
    return std::string(buffer, ::strnlen(buffer, size));
}
