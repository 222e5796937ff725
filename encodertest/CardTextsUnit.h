#pragma once
// The texts the test tool composes for the encoder libraries, kept free of the window so they can be
// checked alone. Texts are code page 936 bytes, as the libraries take them; lengths count those bytes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One row of the lock-type choice: its caption, the lock code the libraries take, and its family.
struct TLockType {
    const char* Caption;
    int32_t LockCode;
    bool Cabinet;
};
extern const std::array<TLockType, 10> LockTypes;

// Fixed lock codes that belong to no row: the QxK-Echo reader and every MIFARE block test.
constexpr int32_t ReaderLockCode = 22;
constexpr int32_t MifareLockCode = 30;

// ---- Hotel door-lock cards

// The fields of a hotel key card as typed, in code page 936.
struct THotelKeyCardFields {
    std::string ClassText; // the card class choice's text; its first character is the class letter
    std::string Password;
    std::string Room;
    std::string CheckIn;
    std::string CheckOut;
    std::string Account;
};

// The class letter is "A" or "B" and every field has its width: password 8, room 6, check-in 10,
// account 6, check-out 10.
bool HotelKeyCardFieldsValid(const THotelKeyCardFields& fields);

// The 75-character key card text: class letter, password, room, check-out, check-in, account,
// thirty-four "0". Only meaningful for fields that passed HotelKeyCardFieldsValid.
std::string HotelKeyCardText(const THotelKeyCardFields& fields);

// The read buffer's text: the password as typed, then the 91-character tail the card text is read over.
std::string HotelReadBufferText(std::string_view password);

// Card class item for a text read from a hotel card: 0 ("A | 客人卡A") when it begins with "A", else 1.
int HotelClassIndexOfCard(std::string_view cardText);

// ---- Cabinet-lock cards

enum class TCabinetCardKind { System, Setting, Clearing, Emergency, Area, Key, Cancel };
enum class TCabinetFirmware { QxLockerOS26, Other };

// The kind codes in the order of the card kind choice; key and cancel card share "C1".
extern const std::array<const char*, 7> CabinetKindCodes;

// The four-character code every "QXLockerOS 2.6" key card carries in place of the fields.
constexpr const char* QxLockerOS26KeyCardCode = "0001";

// The fields of a cabinet card as typed, in code page 936; Time is the "yymmddhhnnss" text.
struct TCabinetFields {
    std::string OldPassword;
    std::string NewPassword;
    std::string CabinetId;
    std::string AreaId;
    std::string KeyCardCount;
    std::string Time;
};

// `text` padded on the left with "0" to `width`, or its last `width` characters when longer.
std::string FitField(std::string_view text, size_t width);

// The 30-character card text of `kind` for `firmware`, without its checksum.
std::string CabinetCardText(TCabinetCardKind kind, TCabinetFirmware firmware, const TCabinetFields& fields);

// Which field pairs (field with its label) are enabled for a kind and firmware.
struct TCabinetFieldEnabling {
    bool OldPassword, NewPassword, Time, CabinetId, AreaId, KeyCardCount;
    bool operator==(const TCabinetFieldEnabling&) const = default;
};
TCabinetFieldEnabling CabinetFieldEnabling(TCabinetCardKind kind, TCabinetFirmware firmware);

// The key-card-count field exists only on "QXLockerOS 2.6".
bool KeyCardCountVisible(TCabinetFirmware firmware);

// The card kind item a read card text selects by its first two characters, if any: "C1" always
// selects the key card.
std::optional<int> CabinetKindIndexOfCard(std::string_view cardText);

// The log line of a successful cabinet read: 30 characters of card text, two blanks, 12 of the option text.
std::string CabinetReadLogText(std::string_view cardText, std::string_view optionText);

// ---- MIFARE Classic blocks

// The first 12 characters of the key field followed by thirty-six "0".
std::string MifareKeyText(std::string_view keyField);

// The serial buffer's text before a select: fifty "0".
std::string MifareSerialText();

// The first 32 characters of the data field, filled up to 32 with "0", followed by eighteen "0".
std::string MifareDataText(std::string_view dataField);

// The sector trailer of block n: 4 * (n div 4) + 3, the division truncating toward zero.
int32_t SectorTrailer(int32_t block);
bool IsSectorTrailer(int32_t block);

// ---- Library buffers

// A text handed to a library in a fixed buffer: at most size - 1 bytes, then the terminator.
template <size_t N> void CopyToBuffer(std::array<char, N>& buffer, std::string_view text) {
    static_assert(N > 0);
    size_t length = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(buffer.data(), length);
    buffer[length] = '\0';
}

// The text of a buffer up to its terminator, never reading past the buffer.
std::string BufferText(const char* buffer, size_t size);
template <size_t N> std::string BufferText(const std::array<char, N>& buffer) {
    return BufferText(buffer.data(), N);
}
