#pragma once
// Integer values in the forms the settings files and requests use.
#include <cstdint>
#include <optional>
#include <string_view>

// Decimal with an optional sign, or hexadecimal after "0x" or "$"; nothing else, no blanks.
std::optional<int32_t> TryStrToInt(std::string_view text);

// Decimal with an optional sign only.
std::optional<int32_t> TryStrToIntDecimal(std::string_view text);

// TryStrToInt, or `fallback` when the text is not an integer.
int32_t StrToIntDef(std::string_view text, int32_t fallback);
