/*
 * Parses 32-bit integers for the settings files and requests; one parser, with its hexadecimal
 * forms switched on or off, backs all three public functions.
 */
#include "IntegerTextUnit.h"

#include "HexTextUnit.h"

namespace {

std::optional<int32_t> Parse(std::string_view text, bool allowHex) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (allowHex && !text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (allowHex && text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        // HexDigitValue accepts letters, so this base check is what rejects "1A" as a decimal
        // number.
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + digit;
        // The value is checked after every digit, so the 64-bit accumulator cannot overflow
        // however long the text is.
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    // "$FFFFFFFF" gives -1 and "0x80000000" gives INT32_MIN; a signed hex value such as "-$10"
    // falls through to this path and gives -16.
    if (base == 16 && !negative && value <= 0xFFFFFFFFLL)
        return static_cast<int32_t>(static_cast<uint32_t>(value)); // hexadecimal spells the bit pattern
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

} // namespace

std::optional<int32_t> TryStrToInt(std::string_view text) {
    return Parse(text, true);
}

std::optional<int32_t> TryStrToIntDecimal(std::string_view text) {
    return Parse(text, false);
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
    return TryStrToInt(text).value_or(fallback);
}
