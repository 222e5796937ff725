#include "HexTextUnit.h"

#include <gtest/gtest.h>

TEST(HexText, BytesToUppercaseDigitsAndBack) {
    const uint8_t bytes[] = {0x00, 0x31, 0xAB, 0xFF};
    EXPECT_EQ(HexText(bytes, 4), "0031ABFF");
    struct Case {
        const char* text;
        size_t count;
        std::optional<std::string> bytes;
    } cases[] = {
        {"0031abFF", 4, std::string("\x00\x31\xAB\xFF", 4)},
        {"3132333435", 2, std::string("12")}, // only the first 2 * count digits count
        {"313", 2, std::nullopt},             // the text ends inside a byte
        {"31", 2, std::nullopt},              // too short
        {"3G", 1, std::nullopt},              // not a hex digit
        {"", 0, std::string()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseHex(c.text, c.count), c.bytes) << c.text;
}
