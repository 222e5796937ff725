/*
 * Drives the member-card encoder through two bound library tables: GTamrexApi opens and closes the
 * port, and GQxusbApi handles the key, select, authentication, block reads and writes, and the
 * buzzer. Each card access runs PrepareCard first, then reads or writes block 0 of the configured
 * sector as 32 hex digits. The card number is converted between UTF-8 and code page 936 on the
 * way. Port, sector and key come from GOption when it is set and from TOption's defaults
 * otherwise; failures are logged with their status text.
 */
#include "QxusbMemberUnit.h"

#include "CodePageUnit.h"
#include "EncoderBinderUnit.h"
#include "HexTextUnit.h"
#include "LogFileUnit.h"
#include "OptionUnit.h"
#include "StatusTextUnit.h"

#include <array>
#include <climits>
#include <cstring>
#include <stdexcept>

std::function<void()> GShowMemberOptionForm;

namespace {

constexpr int32_t kLockCode = 30;
constexpr int32_t kBaudRate = 9600;
constexpr int32_t kWakeUpMode = 0x52;
constexpr int32_t kKeyAMode = 0x60;
constexpr int32_t kBlockLength = 16;

// Library text buffers: 50 characters and the terminating NUL.
using TBuffer = std::array<char, 51>;

TBuffer TextBuffer(const std::string& text) {
    TBuffer buffer{};
    // Longer text is cut at 50 characters. The zero-initialised array keeps the last byte a NUL.
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
    return buffer;
}

TBuffer ZeroDigits() {
    return TextBuffer(std::string(50, '0'));
}

bool Succeeded(int32_t result) {
    // Only the low 16 bits count, so for example 0x00010000 is treated as success.
    return (result & 0xFFFF) == 0;
}

int32_t Sector() {
    return GOption ? GOption->Sector : TOption::DefaultSector;
}

// Block `offset` of the sector; a sector too large for a block number gets one every library refuses.
int32_t SectorBlock(int32_t offset) {
    // Computed in 64 bits. Four blocks per sector give its first block, so sector 4 with offset 3
    // is block 19.
    int64_t block = int64_t{Sector()} * 4 + offset;
    return block > INT32_MAX || block < INT32_MIN ? -1 : static_cast<int32_t>(block);
}

std::string PortName() {
    return GOption ? GOption->PortName : TOption::DefaultPortName;
}

// Sixteen hex pairs to code page 936 bytes; throws naming the first pair that is not a hex number.
std::string DecodeBlock(const TBuffer& buffer) {
    // strnlen bounds the length in case the library filled all 51 bytes without a NUL.
    std::string text(buffer.data(), strnlen(buffer.data(), buffer.size()));
    std::string bytes;
    for (size_t n = 0; n < kBlockLength; ++n) {
        // A reply shorter than 32 digits yields a short pair and throws. For example, with 30
        // digits, n = 15 takes an empty pair.
        std::string pair = text.substr(std::min(text.size(), 2 * n), 2);
        if (pair.size() != 2 || HexDigitValue(pair[0]) < 0 || HexDigitValue(pair[1]) < 0)
            throw std::invalid_argument("'" + pair + "' is not a valid hexadecimal number");
        bytes += static_cast<char>(HexDigitValue(pair[0]) * 16 + HexDigitValue(pair[1]));
    }
    size_t first = 0, last = bytes.size();
    // Bytes of value 32 or less are stripped from both ends, which removes the NUL padding that
    // WriteCard adds.
    while (first < last && static_cast<unsigned char>(bytes[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(bytes[last - 1]) <= 32)
        --last;
    bytes = bytes.substr(first, last - first);
    // Anything after an inner NUL is dropped as well.
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace

std::string TQxusbMember::StatusText(int32_t result) {
    // For example, 0x0001FFFF keeps 0xFFFF, which reads as -1.
    return ::StatusText(static_cast<int16_t>(static_cast<uint16_t>(result & 0xFFFF)));
}

void TQxusbMember::ShowOptions() {
    if (GShowMemberOptionForm)
        GShowMemberOptionForm();
}

bool TQxusbMember::Open() {
    // Without options the port is -1, the same value PortNumber gives for an unknown name.
    const int32_t port = GOption ? GOption->PortNumber() : -1;
    int32_t result = GTamrexApi.dev_opencom(port, kBaudRate);
    if (Succeeded(result)) {
        WriteLog("卡设备打开成功: " + PortName());
        Beep();
        return true;
    }
    WriteLog("卡设备打开失败: " + PortName() + StatusText(result));
    return false;
}

bool TQxusbMember::Close() {
    GTamrexApi.dev_closecom();
    return true;
}

bool TQxusbMember::IsReady() {
    return true;
}

void TQxusbMember::Beep() {
    GQxusbApi.dev_openbuzz(kLockCode);
}

void TQxusbMember::PrepareCard() {
    const std::string key = GOption ? GOption->Key : TOption::DefaultKey;
    // The 12-digit key plus 36 zeros fills exactly the 50 characters of the buffer.
    TBuffer keyText = TextBuffer(key + std::string(36, '0'));
    GQxusbApi.st_loadkey(kLockCode, 0, keyText.data());
    GQxusbApi.m1_halt();
    TBuffer serial = ZeroDigits();
    GQxusbApi.m1_hiselect(kWakeUpMode, serial.data());
    // Authenticates against block 3 of the sector, for example block 19 for sector 4, using the
    // serial buffer filled by the select call.
    GQxusbApi.m1_authkey(kKeyAMode, serial.data(), SectorBlock(3));
}

bool TQxusbMember::WriteCard(const std::string& CardNo, const std::string&, const std::string&,
                             const std::string&, int32_t) {
    PrepareCard();
    // The first 16 code page bytes of the number, zeros after its end.
    std::string bytes = Utf8ToCp936(CardNo);
    // A shorter number is padded with NULs and a longer one is cut. For example, "M123" is written
    // as "4D313233" followed by 24 zeros.
    bytes.resize(kBlockLength, '\0');
    TBuffer data = TextBuffer(HexText(reinterpret_cast<const uint8_t*>(bytes.data()), kBlockLength));
    int32_t result = GQxusbApi.st_wrcard(kLockCode, SectorBlock(0), kBlockLength, data.data());
    if (!Succeeded(result)) {
        WriteLog("写卡失败:" + StatusText(result));
        return false;
    }
    Beep();
    WriteLog("写卡成功,卡号为:" + CardNo);
    return true;
}

bool TQxusbMember::ReadCard(bool, std::string& CardNo, std::string&, std::string&, std::string&, std::string&,
                            int32_t) {
    PrepareCard();
    // The zero prefill means a buffer the library leaves untouched decodes to an empty number.
    TBuffer buffer = ZeroDigits();
    int32_t result = GQxusbApi.st_rdcard(kLockCode, SectorBlock(0), kBlockLength, buffer.data());
    if (!Succeeded(result)) {
        WriteLog("读卡失败:" + StatusText(result));
        return false;
    }
    Beep();
    try {
        CardNo = Cp936ToUtf8(DecodeBlock(buffer));
    } catch (const std::invalid_argument& e) {
        // A malformed block is logged and reported as a failed read. CardNo keeps whatever it held
        // before.
        WriteLog(e.what());
        return false;
    }
    WriteLog("读卡成功,卡号为:" + CardNo);
    return true;
}
