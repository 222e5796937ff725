/*
 * Folds the odd- and even-position characters of a card text separately into a two-character
 * checksum.
 */
#include "CabinetChecksumUnit.h"

#include <cstdint>

namespace {

int32_t CharValue(unsigned char c) {
    // Uppercase hex: for "3A5C", a = 3 ^ 5 = 6 and b = 10 ^ 12 = 6, which gives "66".
    return c < 58 ? c - 48 : c - 55;
}

char ValueChar(int32_t v) {
    return static_cast<char>(static_cast<uint8_t>(v < 10 ? v + 48 : v + 55));
}

} // namespace

std::string CardChecksum(std::string_view text) {
    int32_t a = 0, b = 0;
    for (size_t k = 0; k < 15; ++k) {
        if (2 * k < text.size())
            a ^= CharValue(static_cast<unsigned char>(text[2 * k]));
        if (2 * k + 1 < text.size())
            b ^= CharValue(static_cast<unsigned char>(text[2 * k + 1]));
    }
    return std::string{ValueChar(a), ValueChar(b)};
}
