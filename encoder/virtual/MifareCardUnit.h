#pragma once
// A MIFARE Classic 1K or 4K card as its datasheet describes it: layout, keys and access conditions.
#include "HexTextUnit.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

enum class TMifareKey { A, B };

// Which keys a permission admits: bit 1 key A, bit 2 key B.
enum TKeyMask : uint8_t { kNever = 0, kKeyA = 1, kKeyB = 2, kKeyAB = 3 };

// What one access condition (C1 C2 C3) allows on a data block.
struct TDataAccess {
    uint8_t Read;
    uint8_t Write;
};

// What one access condition (C1 C2 C3) allows on a sector trailer; Key A is never readable.
struct TTrailerAccess {
    uint8_t KeyAWrite;
    uint8_t AccessRead;
    uint8_t AccessWrite;
    uint8_t KeyBRead;
    uint8_t KeyBWrite;
};

// The datasheet's tables, indexed by C1 * 4 + C2 * 2 + C3.
TDataAccess DataAccess(int condition);
TTrailerAccess TrailerAccess(int condition);

// Access bytes 6, 7 and 8 of a trailer for the conditions of block groups 0, 1, 2 and the trailer (3).
std::array<uint8_t, 3> EncodeAccessBits(const std::array<int, 4>& conditions);
// The conditions of groups 0 to 3, or nothing when the inverted copies do not match.
std::optional<std::array<int, 4>> DecodeAccessBits(uint8_t byte6, uint8_t byte7, uint8_t byte8);

using TBlock = std::array<uint8_t, 16>;
using TSectorKey = std::array<uint8_t, 6>;

class TMifareCard {
public:
    static constexpr size_t BlockSize = 16;
    static constexpr size_t Size1K = 1024;
    static constexpr size_t Size4K = 4096;

    enum class TResult { Ok, Denied };

    // The card of a raw image (libnfc's .mfd layout), or nothing when the size is not 1K or 4K.
    static std::optional<TMifareCard> FromImage(const std::string& image);
    // A factory-fresh card: UID, BCC, SAK and ATQA in block 0, transport keys and FF 07 80 69 everywhere.
    static TMifareCard Blank(bool is4K, const std::array<uint8_t, 4>& uid);

    const std::string& Image() const { return FImage; }
    bool Is4K() const { return FImage.size() == Size4K; }
    int BlockCount() const { return static_cast<int>(FImage.size() / BlockSize); }
    int SectorCount() const { return Is4K() ? 40 : 16; }
    // Sectors 32 to 39 of a 4K card have 16 blocks, all others 4.
    int SectorOf(int block) const { return block < 128 ? block / 4 : 32 + (block - 128) / 16; }
    int FirstBlockOf(int sector) const { return sector < 32 ? sector * 4 : 128 + (sector - 32) * 16; }
    int BlocksIn(int sector) const { return sector < 32 ? 4 : 16; }
    int TrailerOf(int sector) const { return FirstBlockOf(sector) + BlocksIn(sector) - 1; }
    bool IsTrailer(int block) const { return TrailerOf(SectorOf(block)) == block; }
    bool HasBlock(int block) const { return block >= 0 && block < BlockCount(); }

    // The four UID bytes of block 0 as eight uppercase hex digits.
    std::string Uid() const;
    TBlock RawBlock(int block) const;
    // Puts bytes straight into the image, past every chip rule (the technician's tool only).
    void SetRawBlock(int block, const TBlock& data);
    TSectorKey KeyA(int sector) const;
    TSectorKey KeyB(int sector) const;
    // The access condition of `block`, or nothing when its trailer's access bits are inconsistent.
    std::optional<int> ConditionOf(int block) const;

    // Whether `key` is the sector's key of that type; the chip compares, it never tells which part differs.
    bool KeyMatches(int sector, TMifareKey type, const TSectorKey& key) const;
    // The block as the chip answers it after an authentication with `type`: Key A reads as zeros.
    TResult ReadBlock(int block, TMifareKey type, TBlock& data) const;
    // Writes what the access conditions allow; a trailer whose new access bits are inconsistent is refused.
    TResult WriteBlock(int block, TMifareKey type, const TBlock& data);

private:
    explicit TMifareCard(std::string image) : FImage(std::move(image)) {}
    bool Admits(int sector, uint8_t mask, TMifareKey type) const;
    int GroupOf(int block) const;

    std::string FImage;
};
