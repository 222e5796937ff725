/*
 * Converts between raw bytes and two-digit hexadecimal text; ParseHex relies on HexDigitValue to
 * reject any character that is not a hex digit.
 */
#include "HexTextUnit.h"

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string HexText(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // The high nibble comes first: byte 0x3C gives "3C".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::optional<std::string> ParseHex(const char* text, size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        // Stopping at the terminating zero keeps the scan from running past a text shorter than 2
        // * count.
        int high = text[2 * i] == '\0' ? -1 : HexDigitValue(text[2 * i]);
        if (high < 0)
            return std::nullopt;
        int low = HexDigitValue(text[2 * i + 1]);
        if (low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}
