/*
 * Checks TMifareCard, a 1K or 4K card image, against the card's layout and access rules. Blank
 * cards carry a manufacturer block and transport trailers. On 4K cards the block-to-sector mapping
 * switches to 16-block sectors at sector 32. Access bits round-trip and any inconsistency is
 * refused. ReadBlock and WriteBlock grant or deny each key by the condition of the block's group,
 * while SetRawBlock and RawBlock arrange and inspect bytes without those checks.
 */
#include "MifareCardUnit.h"

#include <gtest/gtest.h>

namespace {

const std::array<uint8_t, 4> kUid = {0xDE, 0xAD, 0xBE, 0xEF};
const TSectorKey kKeyA = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
const TSectorKey kKeyB = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};

// A blank 1K card whose sector 1 (blocks 4-7) has own keys and the given access conditions.
TMifareCard CardWithSector1(const std::array<int, 4>& conditions) {
    TMifareCard card = TMifareCard::Blank(false, kUid);
    TBlock trailer{};
    // Trailer layout: bytes 0-5 Key A, 6-8 access bits, 9 user byte, 10-15 Key B. SetRawBlock
    // stores it unchecked, so even a locking trailer can be set up.
    std::copy(kKeyA.begin(), kKeyA.end(), trailer.begin());
    auto bits = EncodeAccessBits(conditions);
    std::copy(bits.begin(), bits.end(), trailer.begin() + 6);
    // 0x69 is also the user byte of the factory trailers.
    trailer[9] = 0x69;
    std::copy(kKeyB.begin(), kKeyB.end(), trailer.begin() + 10);
    card.SetRawBlock(7, trailer);
    return card;
}

TBlock Filled(uint8_t value) {
    TBlock block;
    block.fill(value);
    return block;
}

} // namespace

TEST(MifareCardLayout, BlankCardsCarryManufacturerBlockAndFactoryTrailers) {
    for (bool is4K : {false, true}) {
        TMifareCard card = TMifareCard::Blank(is4K, kUid);
        TBlock block0 = card.RawBlock(0);
        EXPECT_EQ(card.Image().size(), is4K ? 4096u : 1024u);
        EXPECT_EQ(card.Uid(), "DEADBEEF");
        // BCC is the XOR of the four UID bytes: 0xDE ^ 0xAD ^ 0xBE ^ 0xEF = 0x22.
        EXPECT_EQ(block0[4], 0xDE ^ 0xAD ^ 0xBE ^ 0xEF) << "BCC";
        EXPECT_EQ(block0[5], is4K ? 0x18 : 0x08) << "SAK";
        EXPECT_EQ(block0[6], is4K ? 0x02 : 0x04) << "ATQA";
        for (int sector = 0; sector < card.SectorCount(); ++sector) {
            TBlock t = card.RawBlock(card.TrailerOf(sector));
            // Every sector, the 16-block ones included, starts with all-FF keys and access bytes
            // FF 07 80.
            EXPECT_EQ(HexText(t.data(), 16), "FFFFFFFFFFFFFF078069FFFFFFFFFFFF") << sector;
        }
    }
}

TEST(MifareCardLayout, SectorsOfFourKCardsGrowToSixteenBlocksFromSector32) {
    TMifareCard card = TMifareCard::Blank(true, kUid);
    struct Case {
        // Sectors 0-31 hold four blocks (blocks 0-127) and later ones hold 16. Block 144 is
        // therefore sector 32 + (144 - 128) / 16 = 33, with trailer 128 + 16 + 15 = 159.
        int block, sector, trailer;
    } cases[] = {{0, 0, 3},      {5, 1, 7},      {127, 31, 127}, {128, 32, 143},
                 {142, 32, 143}, {143, 32, 143}, {144, 33, 159}, {255, 39, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(card.SectorOf(c.block), c.sector) << c.block;
        EXPECT_EQ(card.TrailerOf(card.SectorOf(c.block)), c.trailer) << c.block;
    }
    EXPECT_EQ(card.SectorCount(), 40);
    EXPECT_FALSE(card.HasBlock(256));
    EXPECT_FALSE(TMifareCard::Blank(false, kUid).HasBlock(64));
}

TEST(MifareCardLayout, ImagesOfOtherSizesAreNoCard) {
    // Only 1024- or 4096-byte images give a card; every other size yields an empty result.
    for (size_t size : {0u, 16u, 1023u, 1025u, 2048u, 4097u})
        EXPECT_FALSE(TMifareCard::FromImage(std::string(size, '\0'))) << size;
    EXPECT_TRUE(TMifareCard::FromImage(std::string(1024, '\0')));
    EXPECT_TRUE(TMifareCard::FromImage(std::string(4096, '\0')));
}

TEST(MifareAccessBits, KnownTrailerBytesDecodeAsTheDatasheetSays) {
    struct Case {
        uint8_t b6, b7, b8;
        std::array<int, 4> conditions;
    } cases[] = {
        {0xFF, 0x07, 0x80, {0, 0, 0, 1}}, // transport configuration
        {0x78, 0x77, 0x88, {4, 4, 4, 3}},
        {0x7F, 0x07, 0x88, {0, 0, 0, 3}},
    };
    for (const auto& c : cases) {
        // Each condition is the bits C1 C2 C3 read as 0-7, C1 highest. Byte 6 holds inverted C2
        // and C1, byte 7 C1 and inverted C3, byte 8 C3 and C2, one bit per group in each nibble.
        // So 78 77 88 gives groups 0-2 C1 only (100 = 4) and group 3 C2 and C3 (011 = 3).
        auto decoded = DecodeAccessBits(c.b6, c.b7, c.b8);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, c.conditions);
        auto encoded = EncodeAccessBits(c.conditions);
        EXPECT_EQ(HexText(encoded.data(), 3), HexText(std::array<uint8_t, 3>{c.b6, c.b7, c.b8}.data(), 3));
    }
}

TEST(MifareAccessBits, EveryConditionOfEveryGroupRoundTripsAndAnyFlippedBitIsInconsistent) {
    for (int group = 0; group < 4; ++group)
        for (int condition = 0; condition < 8; ++condition) {
            std::array<int, 4> conditions = {0, 0, 0, 1};
            conditions[group] = condition;
            auto bytes = EncodeAccessBits(conditions);
            // Every condition of every group, with the others fixed, must encode and decode back
            // unchanged.
            EXPECT_EQ(DecodeAccessBits(bytes[0], bytes[1], bytes[2]), conditions);
        }
    auto bytes = EncodeAccessBits({0, 0, 0, 1});
    // Each of the twelve condition bits is stored plainly and inverted, so flipping any one of the
    // 24 bits breaks a pair and must decode as inconsistent.
    for (int byte = 0; byte < 3; ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            auto flipped = bytes;
            flipped[byte] ^= static_cast<uint8_t>(1 << bit);
            EXPECT_FALSE(DecodeAccessBits(flipped[0], flipped[1], flipped[2])) << byte << ":" << bit;
        }
}

TEST(MifareAccessConditions, DataBlocksFollowTheDatasheetTable) {
    struct Case {
        int condition;
        bool readA, readB, writeA, writeB;
    } cases[] = {
        {0, true, true, true, true},   {1, true, true, false, false},   {2, true, true, false, false},
        {3, false, true, false, true}, {4, true, true, false, true},    {5, false, true, false, false},
        {6, true, true, false, true},  {7, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Trailer condition 011 keeps Key B secret, so Key B counts as a key.
        TMifareCard card = CardWithSector1({c.condition, 0, 0, 3});
        card.SetRawBlock(4, Filled(0x5A));
        TBlock data{};
        // Example: condition 3 lets only Key B read and only Key B write.
        EXPECT_EQ(card.ReadBlock(4, TMifareKey::A, data) == TMifareCard::TResult::Ok, c.readA) << c.condition;
        EXPECT_EQ(card.ReadBlock(4, TMifareKey::B, data) == TMifareCard::TResult::Ok, c.readB) << c.condition;
        // Separate copies let each key's write start from the 0x5A fill, so a denied write shows
        // as an unchanged block.
        TMifareCard copyA = card, copyB = card;
        bool wroteA = copyA.WriteBlock(4, TMifareKey::A, Filled(0x11)) == TMifareCard::TResult::Ok;
        bool wroteB = copyB.WriteBlock(4, TMifareKey::B, Filled(0x22)) == TMifareCard::TResult::Ok;
        EXPECT_EQ(wroteA, c.writeA) << c.condition;
        EXPECT_EQ(wroteB, c.writeB) << c.condition;
        EXPECT_EQ(copyA.RawBlock(4), Filled(c.writeA ? 0x11 : 0x5A)) << c.condition;
        EXPECT_EQ(copyB.RawBlock(4), Filled(c.writeB ? 0x22 : 0x5A)) << c.condition;
        // Block 5 keeps condition 000 and is untouched by block 4's.
        EXPECT_EQ(card.ReadBlock(5, TMifareKey::A, data), TMifareCard::TResult::Ok);
    }
}

TEST(MifareAccessConditions, ReadableKeyBGivesNoAccessAtAll) {
    for (int trailer : {0, 1, 2}) {
        // Trailer conditions 0-2 make Key B readable, so it stops acting as a key: every Key B
        // operation is Denied even under data condition 0, while Key A still works.
        TMifareCard card = CardWithSector1({0, 0, 0, trailer});
        TBlock data{};
        EXPECT_EQ(card.ReadBlock(4, TMifareKey::B, data), TMifareCard::TResult::Denied) << trailer;
        EXPECT_EQ(card.WriteBlock(4, TMifareKey::B, Filled(1)), TMifareCard::TResult::Denied) << trailer;
        EXPECT_EQ(card.ReadBlock(7, TMifareKey::B, data), TMifareCard::TResult::Denied) << trailer;
        EXPECT_EQ(card.ReadBlock(4, TMifareKey::A, data), TMifareCard::TResult::Ok) << trailer;
    }
}

TEST(MifareAccessConditions, TrailersFollowTheDatasheetTable) {
    struct Case {
        int condition;
        TMifareKey key;
        bool keyAWrite, accessWrite, keyBWrite, keyBRead;
    } cases[] = {
        {0, TMifareKey::A, true, false, true, true},    {1, TMifareKey::A, true, true, true, true},
        {2, TMifareKey::A, false, false, false, true},  {3, TMifareKey::A, false, false, false, false},
        {3, TMifareKey::B, true, true, true, false},    {4, TMifareKey::A, false, false, false, false},
        {4, TMifareKey::B, true, false, true, false},   {5, TMifareKey::A, false, false, false, false},
        {5, TMifareKey::B, false, true, false, false},  {6, TMifareKey::A, false, false, false, false},
        {6, TMifareKey::B, false, false, false, false}, {7, TMifareKey::A, false, false, false, false},
        {7, TMifareKey::B, false, false, false, false},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.condition) + (c.key == TMifareKey::A ? "/A" : "/B");
        TMifareCard card = CardWithSector1({0, 0, 0, c.condition});
        TBlock before = card.RawBlock(7);

        // A trailer read returns Key A as zeros and the access bits and user byte as stored. Key B
        // comes back only when the condition lets it be read.
        TBlock read{};
        ASSERT_EQ(card.ReadBlock(7, c.key, read), TMifareCard::TResult::Ok) << name;
        EXPECT_EQ(HexText(read.data(), 6), "000000000000") << name << ": Key A never reads back";
        EXPECT_EQ(HexText(read.data() + 6, 4), HexText(before.data() + 6, 4)) << name;
        EXPECT_EQ(HexText(read.data() + 10, 6), c.keyBRead ? "B0B1B2B3B4B5" : "000000000000") << name;

        // New keys and a new user byte with the same (consistent) access bits.
        TBlock next = before;
        std::fill(next.begin(), next.begin() + 6, 0x11);
        next[9] = 0x42;
        std::fill(next.begin() + 10, next.end(), 0x22);
        // WriteBlock succeeds when any part may be written and then changes only the permitted
        // parts; the user byte goes with the access bits. For example, condition 4 with Key B
        // takes both new keys but keeps the access bits and user byte.
        bool any = c.keyAWrite || c.accessWrite || c.keyBWrite;
        EXPECT_EQ(card.WriteBlock(7, c.key, next) == TMifareCard::TResult::Ok, any) << name;
        TBlock after = card.RawBlock(7);
        EXPECT_EQ(after[0] == 0x11, c.keyAWrite) << name;
        EXPECT_EQ(after[9] == 0x42, c.accessWrite) << name;
        EXPECT_EQ(after[10] == 0x22, c.keyBWrite) << name;
    }
}

TEST(MifareAccessConditions, InconsistentAccessBitsAreRefusedAndBlockASectorThatHasThem) {
    TMifareCard card = TMifareCard::Blank(false, kUid);
    TBlock trailer = card.RawBlock(7);
    trailer[7] = 0x08; // C3 no longer the inverse of its copy
    EXPECT_EQ(card.WriteBlock(7, TMifareKey::A, trailer), TMifareCard::TResult::Denied);
    EXPECT_EQ(card.RawBlock(7)[7], 0x07) << "the trailer stays as it was";

    // Forced in unchecked, the inconsistent trailer makes every block of sector 1 Denied, while
    // sector 2 still answers.
    card.SetRawBlock(7, trailer);
    TBlock data{};
    EXPECT_EQ(card.ReadBlock(4, TMifareKey::A, data), TMifareCard::TResult::Denied);
    EXPECT_EQ(card.WriteBlock(5, TMifareKey::A, Filled(1)), TMifareCard::TResult::Denied);
    EXPECT_EQ(card.ReadBlock(8, TMifareKey::A, data), TMifareCard::TResult::Ok) << "other sectors go on";
}

TEST(MifareAccessConditions, ManufacturerBlockIsReadOnly) {
    TMifareCard card = TMifareCard::Blank(false, kUid);
    TBlock data{};
    // Block 0 refuses writes even though condition 0 would allow them, while block 1 of the same
    // sector takes them.
    EXPECT_EQ(card.WriteBlock(0, TMifareKey::A, Filled(0)), TMifareCard::TResult::Denied);
    ASSERT_EQ(card.ReadBlock(0, TMifareKey::A, data), TMifareCard::TResult::Ok);
    EXPECT_EQ(HexText(data.data(), 4), "DEADBEEF");
    EXPECT_EQ(card.WriteBlock(1, TMifareKey::A, Filled(7)), TMifareCard::TResult::Ok);
}

TEST(MifareAccessConditions, FourKSectorsApplyEachConditionToAGroupOfFiveBlocks) {
    TMifareCard card = TMifareCard::Blank(true, kUid);
    // Sector 35 starts at block 176; group 1 (blocks 181-185) made read-only.
    TBlock trailer = card.RawBlock(191);
    // In a 16-block sector, groups 0-2 cover blocks 0-4, 5-9 and 10-14. Condition 2 makes group 1
    // read-only, and trailer condition 1 lets Key A rewrite the access bits.
    auto bits = EncodeAccessBits({0, 2, 0, 1});
    std::copy(bits.begin(), bits.end(), trailer.begin() + 6);
    ASSERT_EQ(card.WriteBlock(191, TMifareKey::A, trailer), TMifareCard::TResult::Ok);
    for (int block : {176, 180, 186, 190})
        EXPECT_EQ(card.WriteBlock(block, TMifareKey::A, Filled(3)), TMifareCard::TResult::Ok) << block;
    for (int block : {181, 185})
        EXPECT_EQ(card.WriteBlock(block, TMifareKey::A, Filled(3)), TMifareCard::TResult::Denied) << block;
}

TEST(MifareHexText, ParsesEitherCaseAndRefusesShortOrForeignDigits) {
    struct Case {
        const char* text;
        size_t count;
        std::optional<std::string> bytes;
    } cases[] = {
        {"3132aBfF", 4, std::string("\x31\x32\xAB\xFF", 4)},
        {"313", 2, std::nullopt},
        {"31", 2, std::nullopt},
        {"3G", 1, std::nullopt},
        {" 31", 1, std::nullopt},
        {"313233FF00", 2, std::string("\x31\x32", 2)},
    };
    // A leading space is refused, and digits past the first 2 * count are ignored.
    for (const auto& c : cases)
        EXPECT_EQ(ParseHex(c.text, c.count), c.bytes) << c.text;
    const uint8_t bytes[] = {0x00, 0x9F, 0xFF};
    EXPECT_EQ(HexText(bytes, 3), "009FFF");
}
