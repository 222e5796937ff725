/*
 * Re-encodes a request's bytes as UTF-8, one character at a time. ASCII bytes are copied through.
 * Two- and three-byte sequences are checked for continuation bytes, decoded to a 16-bit unit, and
 * written again by AppendCodeUnit. Any sequence that fails a check, and any four-byte lead, makes
 * the whole result empty rather than partial.
 */
#include "RequestDecoderUnit.h"

namespace {

bool IsContinuation(unsigned char c) {
    // A continuation byte has the form 10xxxxxx.
    return (c & 0xC0) == 0x80;
}

// One UTF-16 code unit as the reply path writes it: one, two or three bytes.
void AppendCodeUnit(std::string& out, unsigned unit) {
    // The inverse of the decoding below: units under 0x80 take one byte, those under 0x800 take
    // two, and the rest take three.
    if (unit < 0x80) {
        out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

} // namespace

std::string DecodeRequest(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        if ((lead & 0xF8) == 0xF0) // four-byte sequences are refused like malformed input
            return std::string();
        // Leads with bit 5 set are read as three-byte sequences, all others as two-byte.
        const bool threeBytes = (lead & 0x20) != 0;
        const size_t length = threeBytes ? 3 : 2;
        // A sequence cut off by the end of the request empties the whole result.
        if (i + length > n)
            return std::string();
        const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
        if (!IsContinuation(second))
            return std::string();
        unsigned unit;
        if (threeBytes) {
            const unsigned char third = static_cast<unsigned char>(bytes[i + 2]);
            if (!IsContinuation(third))
                return std::string();
            // For E4 B8 AD the unit is (0x4 << 12) | (0x38 << 6) | 0x2D = 0x4E2D, which
            // AppendCodeUnit writes back as E4 B8 AD.
            unit = ((lead & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
        } else {
            unit = ((lead & 0x1Fu) << 6) | (second & 0x3Fu);
        }
        AppendCodeUnit(out, unit);
        i += length;
    }
    return out;
}
