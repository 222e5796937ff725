#include "CodePageUnit.h"

#include <gtest/gtest.h>

TEST(CodePage, ChineseTextRoundTripsThroughGbkBytes) {
    // 写卡 is D0 B4 BF A8 in code page 936.
    EXPECT_EQ(Utf8ToCp936("写卡"), "\xD0\xB4\xBF\xA8");
    EXPECT_EQ(Cp936ToUtf8("\xD0\xB4\xBF\xA8"), "写卡");
    EXPECT_EQ(Utf8ToCp936("M123 abc"), "M123 abc");
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    struct Case {
        const char* utf8;
        const char* expected;
    } cases[] = {
        {"a\xF0\x9F\x98\x80"
         "b",
         "a?b"},               // an emoji
        {"\xE0\xB8\x81", "?"}, // Thai ko kai
        {"x\xC3(y", "x?(y"},   // malformed UTF-8
        {"卡\xE4", "卡?"},     // cut off at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundTripCp936(c.utf8), c.expected) << c.utf8;
}

TEST(CodePage, BytesThatAreNotCodePage936BecomeQuestionMarks) {
    EXPECT_EQ(Cp936ToUtf8("A\xFF"
                          "B"),
              "A?B");
    EXPECT_EQ(Cp936ToUtf8("\xD0"), "?"); // a lead byte without its trail byte
}
