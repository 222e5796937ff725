#pragma once
// The host's own UTF-8 decoder for requests: one- to three-byte sequences, anything else gives "".
#include <string>
#include <string_view>

// The request's characters as UTF-8. A malformed sequence, a request ending inside one, or a four-byte
// sequence makes the whole request the empty text.
std::string DecodeRequest(std::string_view bytes);
