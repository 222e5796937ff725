#pragma once
// Bytes as hexadecimal text, the form in which the encoder libraries carry card data and keys.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// 0 to 15 for "0"-"9", "A"-"F" and "a"-"f"; -1 for any other character.
int HexDigitValue(char c);

// `count` bytes as uppercase hexadecimal text, two digits a byte.
std::string HexText(const uint8_t* bytes, size_t count);

// `count` bytes from the first 2 * count characters of `text`, or nothing on a short or non-hex text.
std::optional<std::string> ParseHex(const char* text, size_t count);
