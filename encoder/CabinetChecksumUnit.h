#pragma once
// The two-character checksum that closes a cabinet-lock card text.
#include <string>
#include <string_view>

// XOR of the hex values of characters 1, 3, ..., 29 and of 2, 4, ..., 30, each as one hex character.
// Characters past the end of a shorter text count as missing (no contribution).
std::string CardChecksum(std::string_view text);
