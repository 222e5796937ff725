/*
 * Converts between UTF-8 and code page 936 with iconv and never fails on bad input: each
 * unconvertible or cut-off sequence becomes one "?" and conversion resumes after it. The two
 * directions differ only in how many bytes a bad sequence spans, and each passes that rule to the
 * shared Convert loop.
 */
#include "CodePageUnit.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

// One iconv descriptor per call: conversions run on request threads at the same time.
class TIconv {
public:
    TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {
        if (FHandle == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("code page conversion unavailable: ") + from + " to " + to);
    }
    ~TIconv() { iconv_close(FHandle); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // Converts what it can; on a sequence it cannot convert, writes "?" and skips `skip(input)` bytes.
    template <typename Skip> std::string Convert(std::string_view input, Skip skip) {
        std::string out;
        out.reserve(input.size() * 2 + 4);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char buffer[256];
        // Each round fills at most the 256-byte buffer. E2BIG only means the buffer filled, so the
        // loop appends the output and calls iconv again with the remaining input.
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            size_t rc = iconv(FHandle, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, outPtr - buffer);
            if (rc != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: an unconvertible or cut-off sequence.
            size_t n = skip(std::string_view(in, inLeft));
            out.push_back('?');
            in += n;
            inLeft -= n;
            // Resets the descriptor's shift state after a skip, so the next sequence converts from
            // the initial state.
            iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t FHandle;
};

size_t Utf8SequenceLength(std::string_view s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    // The lead byte gives the expected length, but only the continuation bytes (10xxxxxx) that
    // follow are counted. So "\xE4\xB8A" skips 2 bytes and keeps "A", while a stray continuation
    // byte or an invalid lead byte skips just 1.
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    size_t i = 1;
    while (i < n && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

size_t Cp936SequenceLength(std::string_view s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    // A lead byte from 0x81 to 0xFE takes its follower along even when that follower is invalid;
    // at the end of the input the lead byte is skipped alone.
    return (c >= 0x81 && c <= 0xFE && s.size() >= 2) ? 2 : 1;
}

} // namespace

std::string Utf8ToCp936(std::string_view utf8) {
    TIconv conv("CP936", "UTF-8");
    return conv.Convert(utf8, Utf8SequenceLength);
}

std::string Cp936ToUtf8(std::string_view cp936) {
    TIconv conv("UTF-8", "CP936");
    return conv.Convert(cp936, Cp936SequenceLength);
}

std::string RoundTripCp936(std::string_view utf8) {
    return Cp936ToUtf8(Utf8ToCp936(utf8));
}
