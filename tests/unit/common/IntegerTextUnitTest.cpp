/*
 * Checks StrToIntDef: it takes an optional sign, then decimal digits, 0x/0X hexadecimal or $
 * hexadecimal. Empty, spaced, fractional, prefix-only or out-of-range text gives the default.
 * TryStrToIntDecimal accepts decimal only.
 */
#include "IntegerTextUnit.h"

#include <gtest/gtest.h>

TEST(IntegerText, ReadsDecimalAndPrefixedHexadecimalOnly) {
    struct Case {
        const char* text;
        int32_t expected; // -999 stands for "not an integer"
    } cases[] = {
        {"8883", 8883},
        {"-5", -5},
        {"+7", 7},
        {"0x22B3", 8883},
        {"0X22b3", 8883},
        {"$A", 10},
        {"$1F", 31},
        {"-$10", -16},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", -999},
        {"0xFFFFFFFF", -1},
        {"0x100000000", -999},
        {"", -999},
        {"abc", -999},
        {"12a", -999},
        {" 12", -999},
        {"0x", -999},
        {"$", -999},
        {"-", -999},
        {"yes", -999},
        {"1.5", -999},
    };
    // Hexadecimal is read as a 32-bit pattern, so 0xFFFFFFFF gives -1, while 0x100000000 and
    // decimal 2147483648 fall outside and give the default.
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntDef(c.text, -999), c.expected) << '"' << c.text << '"';
}

TEST(IntegerText, DecimalReadingRefusesHexadecimal) {
    EXPECT_EQ(TryStrToIntDecimal("42"), 42);
    EXPECT_EQ(TryStrToIntDecimal("-3"), -3);
    EXPECT_FALSE(TryStrToIntDecimal("$A").has_value());
    EXPECT_FALSE(TryStrToIntDecimal("0x1F").has_value());
}
