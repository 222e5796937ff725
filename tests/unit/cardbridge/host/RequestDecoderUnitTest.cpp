/*
 * Checks two host steps for incoming requests. DecodeRequest returns the request bytes as text, or
 * empty text when it refuses a byte sequence. AppendRequestBytes gathers successive reads into one
 * request until a NUL arrives or the size limit is passed. Both tests are driven by tables, and
 * each row's Name is streamed into a failed expectation so the failing row can be told apart.
 */
#include "RequestDecoderUnit.h"
#include "RequestServerUnit.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
// One decoder case: the input bytes and the text expected back. An empty Text stands for refusal,
// so the empty input and the refused inputs expect the same result.
struct TDecodeCase {
    const char* Name;
    std::string Bytes;
    std::string Text;
};
} // namespace

TEST(RequestDecoderTest, DecodesOneToThreeByteSequencesAndRefusesTheRest) {
    const std::vector<TDecodeCase> cases = {
        {"empty", "", ""},
        {"ascii", "<a type=\"x\"/>", "<a type=\"x\"/>"},
        {"two bytes", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"three bytes", "\xE5\x86\x99\xE5\x8D\xA1", "写卡"},
        {"lead then non-continuation",
         "ab\xC3\x28"
         "cd",
         ""},
        {"lone E4 at the end", "<a>\xE4", ""},
        {"three-byte lead cut after two", "x\xE5\x86", ""},
        {"third byte not a continuation", "\xE5\x86\x41", ""},
        {"four-byte sequence", "a\xF0\x9F\x98\x80", ""},
        // The host's decoder takes any byte with the top bit set as a lead, as the PMS side expects.
        {"overlong two bytes", "\xC1\xBF", "\x7F"},
        {"continuation byte as a lead", "\x82\x81", "\xC2\x81"},
        {"surrogate code unit kept as three bytes", "\xED\xA0\x80", "\xED\xA0\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeRequest(c.Bytes), c.Text) << c.Name;
}

namespace {
// One framing case: the reads fed in order, the state after the last read, and the gathered
// request. The request is compared only when the state is not TooLong.
struct TFrameCase {
    const char* Name;
    std::vector<std::string> Chunks;
    TFrameState State;
    std::string Request;
};
} // namespace

TEST(RequestFramingTest, TakesBytesUpToTheFirstNulAndAtMost16384) {
    // Exactly MaxRequestBytes bytes, the longest request that still completes; one byte more must
    // give TooLong.
    const std::string full(MaxRequestBytes, 'a');
    const std::vector<TFrameCase> cases = {
        {"nul alone", {std::string(1, '\0')}, TFrameState::Complete, ""},
        {"request and nul", {std::string("abc\0", 4)}, TFrameState::Complete, "abc"},
        {"bytes after the nul dropped", {std::string("ab\0cd\0", 6)}, TFrameState::Complete, "ab"},
        {"split over reads", {"ab", "c", std::string("d\0e", 3)}, TFrameState::Complete, "abcd"},
        {"no nul yet", {"ab", "cd"}, TFrameState::Incomplete, "abcd"},
        {"16384 bytes then nul", {full, std::string(1, '\0')}, TFrameState::Complete, full},
        {"16384 bytes and nul in one read", {full + '\0'}, TFrameState::Complete, full},
        {"16385 bytes", {full, "a"}, TFrameState::TooLong, ""},
        {"16385 bytes before a nul", {full + std::string("a\0", 2)}, TFrameState::TooLong, ""},
    };
    for (const auto& c : cases) {
        std::string request;
        // Each chunk's call overwrites the state, so only the result of the last read is compared;
        // a case with no chunks would report the starting Incomplete.
        TFrameState state = TFrameState::Incomplete;
        for (const auto& chunk : c.Chunks)
            state = AppendRequestBytes(request, chunk);
        EXPECT_EQ(state, c.State) << c.Name;
        // After TooLong the buffer is left unchecked, whatever the call left in it.
        if (state != TFrameState::TooLong) {
            EXPECT_EQ(request, c.Request) << c.Name;
        }
    }
}
