#include "CabinetChecksumUnit.h"

#include <gtest/gtest.h>

TEST(CabinetChecksum, XorsOddAndEvenPositionsAsHexDigits) {
    struct Case {
        std::string text;
        const char* checksum;
    } cases[] = {
        {"C1" + std::string(28, '0'), "C1"}, // the cancel card of other firmwares
        {std::string(30, '0'), "00"},
        {"A1"
         "40725836"
         "40725836"
         "050102120000",
         "B5"},
        {"B0"
         "40725836"
         "00000000"
         "050102120000",
         "F8"},
        {"C1"
         "0000"
         "C1" +
             std::string(22, '0'),
         "00"},                                          // the two codes cancel out
        {"FF" + std::string(28, '0') + "IGNORED", "FF"}, // only the first 30 characters count
        {"G0" + std::string(28, '0'), "G0"},             // 'G' is 16: beyond one hex digit
        {"a0" + std::string(28, '0'), "a0"},             // lower case: 'a' - 55 = 42
    };
    for (const auto& c : cases)
        EXPECT_EQ(CardChecksum(c.text), c.checksum) << c.text;
}
