/*
 * Checks the text builders behind card encoding. Hotel key cards get their text, field validation,
 * read buffer and class selection. Cabinet cards get their 30-character layouts per kind and
 * firmware, checksums, field enabling, kind detection and read log line. Also covered are Mifare
 * key and data texts, sector-trailer arithmetic, and copying into and out of fixed library
 * buffers. Expectations are literal strings, so any change of layout, width or padding shows up as
 * a text mismatch.
 */
#include "CardTextsUnit.h"
#include "CabinetChecksumUnit.h"

#include <gtest/gtest.h>

namespace {

// Order: class text, password (8), room (6), check-in (10), check-out (10), account (6); these
// widths are the ones HotelKeyCardFieldsValid demands.
THotelKeyCardFields DefaultHotelFields() {
    return {"A | 客人卡A", "40725836", "010101", "0501021200", "0601031300", "100001"};
}

} // namespace

TEST(HotelKeyCard, TextPutsCheckOutBeforeCheckInAndEndsInThirtyFourZeros) {
    THotelKeyCardFields fields = DefaultHotelFields();
    // Only the first character of the class text goes on the card: 1 + 8 + 6 + 10 + 10 + 6 + 34 =
    // 75 characters.
    EXPECT_EQ(HotelKeyCardText(fields), "A"
                                        "40725836"
                                        "010101"
                                        "0601031300"
                                        "0501021200"
                                        "100001" +
                                            std::string(34, '0'));
    fields.ClassText = "B | 客人卡B";
    std::string text = HotelKeyCardText(fields);
    EXPECT_EQ(text.size(), 75u);
    EXPECT_EQ(text[0], 'B');
}

TEST(HotelKeyCard, FieldsNeedClassAOrBAndExactWidths) {
    struct Case {
        const char* what;
        void (*change)(THotelKeyCardFields&);
        // The class text must start with an upper-case A or B, and each other field must have
        // exactly its width.
        bool valid;
    } cases[] = {
        {"defaults", [](THotelKeyCardFields&) {}, true},
        {"class B", [](THotelKeyCardFields& f) { f.ClassText = "B | 客人卡B"; }, true},
        {"typed class A", [](THotelKeyCardFields& f) { f.ClassText = "A"; }, true},
        {"typed class C", [](THotelKeyCardFields& f) { f.ClassText = "C | 客人卡C"; }, false},
        {"lower-case a", [](THotelKeyCardFields& f) { f.ClassText = "a"; }, false},
        {"no class text", [](THotelKeyCardFields& f) { f.ClassText = ""; }, false},
        {"password 7", [](THotelKeyCardFields& f) { f.Password = "4072583"; }, false},
        {"password 9", [](THotelKeyCardFields& f) { f.Password = "407258361"; }, false},
        {"room 4", [](THotelKeyCardFields& f) { f.Room = "0101"; }, false},
        {"check-in 9", [](THotelKeyCardFields& f) { f.CheckIn = "050102120"; }, false},
        {"check-out 11", [](THotelKeyCardFields& f) { f.CheckOut = "05010212000"; }, false},
        {"account 5", [](THotelKeyCardFields& f) { f.Account = "10000"; }, false},
        // Widths count code page bytes: one Chinese character is two of them.
        {"room of three characters",
         [](THotelKeyCardFields& f) {
             f.Room = "\xB7\xBF\xBA\xC5"
                      "01";
         },
         true},
    };
    for (const auto& c : cases) {
        THotelKeyCardFields fields = DefaultHotelFields();
        c.change(fields);
        EXPECT_EQ(HotelKeyCardFieldsValid(fields), c.valid) << c.what;
    }
}

TEST(HotelReadBuffer, IsThePasswordAsTypedThenTheNinetyOneCharacterTail) {
    const std::string tail = "00000000"
                             "1" +
                             std::string(82, '0');
    // The password is neither padded nor checked, so 8 + 91 = 99 here, and shorter or empty ones
    // only shorten the text.
    EXPECT_EQ(HotelReadBufferText("40725836"), "40725836" + tail);
    EXPECT_EQ(HotelReadBufferText("40725836").size(), 99u);
    EXPECT_EQ(HotelReadBufferText("123"), "123" + tail);
    EXPECT_EQ(HotelReadBufferText(""), tail);
}

TEST(HotelReadBuffer, OnlyATextBeginningWithASelectsClassA) {
    // Anything but a leading upper-case 'A', empty text included, selects index 1.
    EXPECT_EQ(HotelClassIndexOfCard("A40725836"), 0);
    for (const char* text : {"B40725836", "a40725836", "C", "0000", ""})
        EXPECT_EQ(HotelClassIndexOfCard(text), 1) << text;
}

TEST(CabinetCard, FieldsArePaddedWithZerosOrCutToTheirLastCharacters) {
    struct Case {
        const char* text;
        size_t width;
        const char* fitted;
    } cases[] = {
        {"5", 2, "05"},     {"123", 2, "23"},         {"01", 2, "01"},         {"", 2, "00"},
        {"7", 6, "000007"}, {"1234567", 6, "234567"}, {"4072", 8, "00004072"}, {"1234567890", 8, "34567890"},
    };
    // Short text gets leading zeros and long text keeps its last width characters, so "1234567" at
    // width 6 loses its leading 1.
    for (const auto& c : cases)
        EXPECT_EQ(FitField(c.text, c.width), c.fitted) << c.text << " to " << c.width;
}

TEST(CabinetCard, EveryKindAndFirmwareHasItsLayoutAndChecksum) {
    // Order: old password, new password, cabinet, area, key card count, time. Cabinet, area and
    // count are fitted to their widths, so cabinet 7 becomes 000007, area 5 becomes 05 and count 3
    // becomes 03.
    const TCabinetFields fields{"11112222", "40725836", "7", "5", "3", "261215133000"};
    using K = TCabinetCardKind;
    const auto first = TCabinetFirmware::QxLockerOS26, other = TCabinetFirmware::Other;
    struct Case {
        K kind;
        TCabinetFirmware firmware;
        std::string text;
        const char* checksum;
    } cases[] = {
        {K::System, first,
         "A1"
         "11112222"
         "40725836"
         "261215133000",
         "FF"},
        {K::System, other,
         "A1"
         "11112222"
         "40725836"
         "261215133000",
         "FF"},
        {K::Setting, first,
         "A2"
         "40725836"
         "03"
         "0000"
         "05"
         "261215133000",
         "FA"},
        {K::Setting, other,
         "A2"
         "40725836"
         "000007"
         "05"
         "261215133000",
         "FE"},
        {K::Clearing, first,
         "A3"
         "40725836"
         "00000000"
         "261215133000",
         "FD"},
        {K::Clearing, other,
         "A3"
         "40725836"
         "00000000"
         "261215133000",
         "FD"},
        {K::Emergency, first,
         "B0"
         "40725836"
         "00000000"
         "261215133000",
         "EE"},
        {K::Emergency, other,
         "B0"
         "40725836"
         "00000000"
         "261215133000",
         "EE"},
        {K::Area, first,
         "B1"
         "40725836"
         "000000"
         "05"
         "261215133000",
         "EA"},
        {K::Area, other,
         "B1"
         "40725836"
         "000000"
         "05"
         "261215133000",
         "EA"},
        {K::Key, first, "C1" + std::string(QxLockerOS26KeyCardCode) + "C1" + std::string(22, '0'), "01"},
        {K::Key, other,
         "C1"
         "40725836"
         "000007"
         "05"
         "261215133000",
         "9D"},
        {K::Cancel, first,
         "C1"
         "0000"
         "C1" +
             std::string(22, '0'),
         "00"},
        {K::Cancel, other, "C1" + std::string(28, '0'), "C1"},
    };
    // Every kind starts with a two-character code and totals 30 characters, and the firmwares
    // differ only for Setting, Key and Cancel. On the first firmware, Cancel repeats C1 after four
    // zeros, so even positions give C ^ C = 0 and odd ones 1 ^ 1 = 0, a checksum of 00.
    for (const auto& c : cases) {
        const std::string text = CabinetCardText(c.kind, c.firmware, fields);
        EXPECT_EQ(text, c.text) << static_cast<int>(c.kind) << "/" << static_cast<int>(c.firmware);
        EXPECT_EQ(text.size(), 30u);
        EXPECT_EQ(CardChecksum(text), c.checksum) << text;
    }
}

TEST(CabinetCard, TheQxLockerKeyCardCodeIsFourCharacters) {
    EXPECT_EQ(std::string(QxLockerOS26KeyCardCode).size(), 4u);
    EXPECT_NE(std::string(QxLockerOS26KeyCardCode), "0000"); // that is the cancel card's
}

TEST(CabinetCard, ChecksumOfCharactersOutsideTheHexDigits) {
    struct Case {
        std::string text;
        std::string checksum;
    } cases[] = {
        {std::string(30, ' '), "  "}, // an odd count of -16 stays -16
        {"!1"
         "10" +
             std::string(26, '0'),
         " 1"}, // -15 xor 1 = -16
        {" 0"
         "A0" +
             std::string(26, '0'),
         "*0"}, // -16 xor 10 = -6
        {"GZ"
         "A1" +
             std::string(26, '0'),
         "QY"},                                  // 16 xor 10, 35 xor 1
        {"a1b2c3" + std::string(24, '0'), "d0"}, // lower case is not hex here
        {"\xBF\xA8"
         "1" +
             std::string(28, '0'),
         "\xC0\xA8"}, // code page bytes, first 30 only
    };
    // A space counts as 32 - 48 = -16 and '!' as -15, letters as their code minus 55. Even and odd
    // positions are XORed apart and turned back the same way: for "a1b2c3", 42 ^ 43 ^ 44 = 45
    // gives 'd' and 1 ^ 2 ^ 3 = 0 gives '0'.
    for (const auto& c : cases)
        EXPECT_EQ(CardChecksum(c.text), c.checksum) << c.text;
}

TEST(CabinetCard, FieldEnablingByKindAndFirmware) {
    using K = TCabinetCardKind;
    using E = TCabinetFieldEnabling;
    const auto first = TCabinetFirmware::QxLockerOS26, other = TCabinetFirmware::Other;
    struct Case {
        K kind;
        TCabinetFirmware firmware;
        E on; // old, new, time, cabinet, area, count
    } cases[] = {
        {K::System, first, {true, true, true, false, false, false}},
        {K::System, other, {true, true, true, false, false, false}},
        {K::Setting, first, {false, true, true, false, true, true}},
        {K::Setting, other, {false, true, true, true, true, false}},
        {K::Clearing, first, {false, true, true, false, false, false}},
        {K::Clearing, other, {false, true, true, false, false, false}},
        {K::Emergency, first, {false, true, true, false, false, false}},
        {K::Emergency, other, {false, true, true, false, false, false}},
        {K::Area, first, {false, true, true, false, true, false}},
        {K::Area, other, {false, true, true, false, true, false}},
        {K::Key, first, {false, false, false, false, false, false}},
        {K::Key, other, {false, true, true, true, true, false}},
        {K::Cancel, first, {false, false, false, false, false, false}},
        {K::Cancel, other, {false, false, false, false, false, false}},
    };
    // The enabled fields match what each layout puts on the card, so Setting on the first firmware
    // uses area and count but not cabinet.
    for (const auto& c : cases)
        EXPECT_TRUE(CabinetFieldEnabling(c.kind, c.firmware) == c.on)
            << static_cast<int>(c.kind) << "/" << static_cast<int>(c.firmware);
    // Only the first firmware shows the key card count.
    EXPECT_TRUE(KeyCardCountVisible(first));
    EXPECT_FALSE(KeyCardCountVisible(other));
}

TEST(CabinetCard, ReadTextSelectsAKindByItsFirstTwoCharacters) {
    struct Case {
        const char* text;
        std::optional<int> index;
    } cases[] = {
        {"A1407258364072583626", 0},
        {"A2", 1},
        {"A3", 2},
        {"B0", 3},
        {"B1", 4},
        {"C1"
         "0000000000",
         5}, // a cancel card reads as the key card
        {"C2", std::nullopt},
        {"a1", std::nullopt},
        {"A", std::nullopt},
        {"", std::nullopt},
    };
    // The code is matched case-sensitively on the first two characters; C1 gives index 5 whatever
    // follows, and texts shorter than two give no kind.
    for (const auto& c : cases)
        EXPECT_EQ(CabinetKindIndexOfCard(c.text), c.index) << c.text;
}

TEST(CabinetCard, ReadLogLineIsThirtyCharactersTwoBlanksAndTwelveOfTheOption) {
    const std::string card = "C1" + std::string(28, '0') + "C1EXTRA";
    // The card is cut to 30 characters and the option to 12, joined by two spaces; shorter inputs
    // are used whole, so "A1" with an empty option gives "A1  ".
    EXPECT_EQ(CabinetReadLogText(card, "0123456789ABCDEF"), card.substr(0, 30) + "  0123456789AB");
    EXPECT_EQ(CabinetReadLogText("A1", ""), "A1  ");
}

TEST(MifareTexts, KeyIsTheFirstTwelveCharactersThenThirtySixZeros) {
    struct Case {
        const char* field;
        std::string text;
    } cases[] = {
        {"FFFFFFFFFFFF", "FFFFFFFFFFFF" + std::string(36, '0')},
        {"A0A1A2", "A0A1A2" + std::string(36, '0')}, // its first 12 are the 6 and six "0"
        {"", std::string(36, '0')},
        {"A0A1A2A3A4A5B6", "A0A1A2A3A4A5" + std::string(36, '0')},
    };
    // The field is cut to 12 characters but never padded, so a shorter key gives a shorter text
    // whose first 12 still read as the key followed by zeros.
    for (const auto& c : cases)
        EXPECT_EQ(MifareKeyText(c.field), c.text) << c.field;
    EXPECT_EQ(MifareKeyText("A0A1A2").substr(0, 12), "A0A1A2000000");
}

TEST(MifareTexts, DataIsFilledUpToThirtyTwoThenEighteenZeros) {
    const std::string full = "00112233445566778899AABBCCDDEEFF";
    struct Case {
        std::string field;
        std::string text;
    } cases[] = {
        {full, full + std::string(18, '0')},
        {full + "1234", full + std::string(18, '0')},
        {"12AB", "12AB" + std::string(28, '0') + std::string(18, '0')},
        {"", std::string(50, '0')},
    };
    // Unlike the key text, data is padded with '0' to 32 before the 18 zeros, so every result is
    // 50 characters.
    for (const auto& c : cases)
        EXPECT_EQ(MifareDataText(c.field), c.text) << c.field;
    EXPECT_EQ(MifareSerialText(), std::string(50, '0'));
}

TEST(MifareTexts, SectorTrailerTruncatesTowardZero) {
    struct Case {
        int32_t block, trailer;
        bool isTrailer;
    } cases[] = {
        {0, 3, false},
        {1, 3, false},
        {3, 3, true},
        {4, 7, false},
        {5, 7, false},
        {7, 7, true},
        {60, 63, false},
        {63, 63, true},
        {64, 67, false},
        {-1, 3, false},
        {-3, 3, false},
        {-4, -1, false},
        {-5, -1, false},
        {INT32_MAX, INT32_MAX, true},
        {INT32_MIN, INT32_MIN + 3, false},
    };
    // The results match (block / 4) * 4 + 3 with division truncating toward zero: -1 / 4 is 0
    // giving 3, and -5 / 4 is -1 giving -1. IsSectorTrailer is true only for a block equal to its
    // own trailer, and sectors are always taken as four blocks, so 64 maps to 67.
    for (const auto& c : cases) {
        EXPECT_EQ(SectorTrailer(c.block), c.trailer) << c.block;
        EXPECT_EQ(IsSectorTrailer(c.block), c.isTrailer) << c.block;
    }
}

TEST(LibraryBuffers, TextsAreCutToTheBufferAndReadUpToTheTerminator) {
    std::array<char, 8> buffer;
    buffer.fill('x');
    // At most size - 1 characters are kept and followed by '\0', so ten characters in an 8-byte
    // buffer leave "0123456" with the terminator at index 7.
    CopyToBuffer(buffer, "ABC");
    EXPECT_EQ(BufferText(buffer), "ABC");
    CopyToBuffer(buffer, "0123456789");
    EXPECT_EQ(BufferText(buffer), "0123456");
    EXPECT_EQ(buffer[7], '\0');
    // A buffer a library filled to the end without a terminator is read no further.
    buffer.fill('Z');
    EXPECT_EQ(BufferText(buffer), "ZZZZZZZZ");
}
