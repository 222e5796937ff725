#pragma once
// Code page 936 (GB2312/GBK) at the program's edges; UTF-8 everywhere inside.
#include <string>
#include <string_view>

// UTF-8 text to code page 936 bytes; a character the code page cannot hold becomes "?".
std::string Utf8ToCp936(std::string_view utf8);

// Code page 936 bytes to UTF-8; a byte sequence that is not code page 936 becomes "?".
std::string Cp936ToUtf8(std::string_view cp936);

// The trip a request takes through the code page: characters it cannot hold become "?".
std::string RoundTripCp936(std::string_view utf8);
