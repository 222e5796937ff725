/*
 * Models a MIFARE Classic card on top of its raw image. The two tables map a 3-bit access
 * condition to the keys each operation admits. The access-bit codec packs four conditions, with
 * inverted copies, into trailer bytes 6 to 8. TMifareCard reads and writes blocks only as those
 * conditions admit. Every check decodes the sector trailer afresh, so a trailer write changes the
 * rules for the very next call.
 */
#include "MifareCardUnit.h"

#include <cstring>

namespace {

// Each row gives the keys that may read and write a data block under that condition.
const TDataAccess kDataTable[8] = {
    {kKeyAB, kKeyAB}, // 000 transport configuration
    {kKeyAB, kNever}, // 001 value block
    {kKeyAB, kNever}, // 010 read only
    {kKeyB, kKeyB},   // 011
    {kKeyAB, kKeyB},  // 100
    {kKeyB, kNever},  // 101
    {kKeyAB, kKeyB},  // 110 value block
    {kNever, kNever}, // 111 locked
};

// Columns are KeyAWrite, AccessRead, AccessWrite, KeyBRead, KeyBWrite; row 001 lets key A do all
// five.
const TTrailerAccess kTrailerTable[8] = {
    {kKeyA, kKeyA, kNever, kKeyA, kKeyA},     // 000
    {kKeyA, kKeyA, kKeyA, kKeyA, kKeyA},      // 001 transport configuration
    {kNever, kKeyA, kNever, kKeyA, kNever},   // 010
    {kKeyB, kKeyAB, kKeyB, kNever, kKeyB},    // 011
    {kKeyB, kKeyAB, kNever, kNever, kKeyB},   // 100
    {kNever, kKeyAB, kKeyB, kNever, kNever},  // 101
    {kNever, kKeyAB, kNever, kNever, kNever}, // 110
    {kNever, kKeyAB, kNever, kNever, kNever}, // 111
};

} // namespace

TDataAccess DataAccess(int condition) {
    // The mask keeps any int inside the eight rows, e.g. 9 selects row 1.
    return kDataTable[condition & 7];
}

TTrailerAccess TrailerAccess(int condition) {
    return kTrailerTable[condition & 7];
}

// Group g's C1, C2 and C3 become bit g of c1, c2 and c3. Worked example: groups 0 to 2 at 000 and
// the trailer at 001 give c1=0, c2=0, c3=8, hence FF 07 80, the bytes Blank writes.
std::array<uint8_t, 3> EncodeAccessBits(const std::array<int, 4>& conditions) {
    uint8_t c1 = 0, c2 = 0, c3 = 0;
    for (int g = 0; g < 4; ++g) {
        c1 |= static_cast<uint8_t>(((conditions[g] >> 2) & 1) << g);
        c2 |= static_cast<uint8_t>(((conditions[g] >> 1) & 1) << g);
        c3 |= static_cast<uint8_t>((conditions[g] & 1) << g);
    }
    return {static_cast<uint8_t>(((~c2 & 0x0F) << 4) | (~c1 & 0x0F)),
            static_cast<uint8_t>((c1 << 4) | (~c3 & 0x0F)), static_cast<uint8_t>((c3 << 4) | c2)};
}

// The plain nibbles are C1 in the high half of byte 7, and C2 and C3 in the low and high halves of
// byte 8. Each is checked against its inverted copy before the conditions are rebuilt.
std::optional<std::array<int, 4>> DecodeAccessBits(uint8_t byte6, uint8_t byte7, uint8_t byte8) {
    uint8_t c1 = byte7 >> 4, c2 = byte8 & 0x0F, c3 = byte8 >> 4;
    if ((byte6 & 0x0F) != (~c1 & 0x0F) || (byte6 >> 4) != (~c2 & 0x0F) || (byte7 & 0x0F) != (~c3 & 0x0F))
        return std::nullopt;
    std::array<int, 4> conditions{};
    for (int g = 0; g < 4; ++g)
        conditions[g] = (((c1 >> g) & 1) << 2) | (((c2 >> g) & 1) << 1) | ((c3 >> g) & 1);
    return conditions;
}

// Only exact 1K or 4K images pass, so the block offsets derived later stay inside the image.
std::optional<TMifareCard> TMifareCard::FromImage(const std::string& image) {
    if (image.size() != Size1K && image.size() != Size4K)
        return std::nullopt;
    return TMifareCard(image);
}

TMifareCard TMifareCard::Blank(bool is4K, const std::array<uint8_t, 4>& uid) {
    TMifareCard card(std::string(is4K ? Size4K : Size1K, '\0'));
    uint8_t* p = reinterpret_cast<uint8_t*>(card.FImage.data());
    std::memcpy(p, uid.data(), 4);
    // The fifth byte is the XOR of the four UID bytes.
    p[4] = uid[0] ^ uid[1] ^ uid[2] ^ uid[3];
    p[5] = is4K ? 0x18 : 0x08;
    p[6] = is4K ? 0x02 : 0x04;
    p[7] = 0x00;
    for (int sector = 0; sector < card.SectorCount(); ++sector) {
        uint8_t* t = p + card.TrailerOf(sector) * BlockSize;
        std::memset(t, 0xFF, 6);
        t[6] = 0xFF, t[7] = 0x07, t[8] = 0x80, t[9] = 0x69;
        std::memset(t + 10, 0xFF, 6);
    }
    return card;
}

std::string TMifareCard::Uid() const {
    return HexText(reinterpret_cast<const uint8_t*>(FImage.data()), 4);
}

// No bounds check here; the block must satisfy HasBlock.
TBlock TMifareCard::RawBlock(int block) const {
    TBlock data{};
    std::memcpy(data.data(), FImage.data() + block * BlockSize, BlockSize);
    return data;
}

void TMifareCard::SetRawBlock(int block, const TBlock& data) {
    std::memcpy(FImage.data() + block * BlockSize, data.data(), BlockSize);
}

TSectorKey TMifareCard::KeyA(int sector) const {
    TSectorKey key{};
    std::memcpy(key.data(), FImage.data() + TrailerOf(sector) * BlockSize, 6);
    return key;
}

TSectorKey TMifareCard::KeyB(int sector) const {
    TSectorKey key{};
    std::memcpy(key.data(), FImage.data() + TrailerOf(sector) * BlockSize + 10, 6);
    return key;
}

// In 4-block sectors the offset is the group. In 16-block sectors offsets 0-4, 5-9 and 10-14 map
// to groups 0-2 and the trailer to 3; e.g. block 140 is offset 12 of sector 32, so group 2.
int TMifareCard::GroupOf(int block) const {
    int sector = SectorOf(block);
    int offset = block - FirstBlockOf(sector);
    if (BlocksIn(sector) == 4)
        return offset;
    return offset == 15 ? 3 : offset / 5;
}

std::optional<int> TMifareCard::ConditionOf(int block) const {
    TBlock trailer = RawBlock(TrailerOf(SectorOf(block)));
    auto conditions = DecodeAccessBits(trailer[6], trailer[7], trailer[8]);
    if (!conditions)
        return std::nullopt;
    return (*conditions)[GroupOf(block)];
}

bool TMifareCard::KeyMatches(int sector, TMifareKey type, const TSectorKey& key) const {
    return (type == TMifareKey::A ? KeyA(sector) : KeyB(sector)) == key;
}

// Undecodable trailer bits deny everything.
bool TMifareCard::Admits(int sector, uint8_t mask, TMifareKey type) const {
    auto trailerCondition = ConditionOf(TrailerOf(sector));
    if (!trailerCondition)
        return false;
    // A readable Key B is data: after an authentication with it the card refuses every access.
    if (type == TMifareKey::B && TrailerAccess(*trailerCondition).KeyBRead != kNever)
        return false;
    return (mask & (type == TMifareKey::A ? kKeyA : kKeyB)) != 0;
}

// Data blocks come back whole. For a trailer, bytes 6-9 are copied once AccessRead admits, key B
// only when KeyBRead also admits, and key A is left as zeros.
TMifareCard::TResult TMifareCard::ReadBlock(int block, TMifareKey type, TBlock& data) const {
    int sector = SectorOf(block);
    auto condition = ConditionOf(block);
    if (!condition)
        return TResult::Denied;
    TBlock raw = RawBlock(block);
    if (!IsTrailer(block)) {
        if (!Admits(sector, DataAccess(*condition).Read, type))
            return TResult::Denied;
        data = raw;
        return TResult::Ok;
    }
    TTrailerAccess access = TrailerAccess(*condition);
    if (!Admits(sector, access.AccessRead, type))
        return TResult::Denied;
    data.fill(0);
    std::memcpy(data.data() + 6, raw.data() + 6, 4);
    if (Admits(sector, access.KeyBRead, type))
        std::memcpy(data.data() + 10, raw.data() + 10, 6);
    return TResult::Ok;
}

TMifareCard::TResult TMifareCard::WriteBlock(int block, TMifareKey type, const TBlock& data) {
    int sector = SectorOf(block);
    auto condition = ConditionOf(block);
    // Block 0 is never written here; only SetRawBlock reaches it.
    if (block == 0 || !condition)
        return TResult::Denied;
    uint8_t* target = reinterpret_cast<uint8_t*>(FImage.data()) + block * BlockSize;
    if (!IsTrailer(block)) {
        if (!Admits(sector, DataAccess(*condition).Write, type))
            return TResult::Denied;
        std::memcpy(target, data.data(), BlockSize);
        return TResult::Ok;
    }
    TTrailerAccess access = TrailerAccess(*condition);
    // Key A, the access bits and key B are each checked on their own. The write returns Ok when
    // any part is allowed, and the refused parts keep their old bytes.
    bool keyA = Admits(sector, access.KeyAWrite, type);
    bool bits = Admits(sector, access.AccessWrite, type);
    bool keyB = Admits(sector, access.KeyBWrite, type);
    if (!keyA && !bits && !keyB)
        return TResult::Denied;
    // Inconsistent access bits would block the sector for good.
    if (bits && !DecodeAccessBits(data[6], data[7], data[8]))
        return TResult::Denied;
    // The bit check above runs before any copy, so a refused trailer write leaves the image
    // unchanged.
    if (keyA)
        std::memcpy(target, data.data(), 6);
    if (bits)
        std::memcpy(target + 6, data.data() + 6, 4);
    if (keyB)
        std::memcpy(target + 10, data.data() + 10, 6);
    return TResult::Ok;
}
