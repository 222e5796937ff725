#pragma once
// The text of every encoder library status code, the same table in both programs.
#include <cstdint>
#include <string>

// Texts are UTF-8 inside the programs; they reach the log and the card code page at the edges.
std::string StatusText(int32_t code);
