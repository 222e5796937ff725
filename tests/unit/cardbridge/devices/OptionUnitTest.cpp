/*
 * Tests TOption against an Option.ini in a fresh folder: defaults when the file is missing, how
 * Sector and Key values are read, which port names PortNumber accepts, and what Save writes.
 * Loaded writes the given ini text and returns an option loaded from it.
 */
#include "OptionUnit.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {
class OptionTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TOption Loaded(const std::string& ini) {
        Dir.Write("Option.ini", ini);
        TOption o(Dir.File("Option.ini"));
        o.Load();
        return o;
    }
};
} // namespace

TEST_F(OptionTest, DefaultsWithoutAFile) {
    TOption o(Dir.File("Option.ini"));
    o.Load();
    EXPECT_EQ(o.PortName, "COM1");
    EXPECT_EQ(o.Sector, 4);
    EXPECT_EQ(o.Key, "FFFFFFFFFFFF");
    // Loading never creates the file.
    EXPECT_FALSE(Dir.Exists("Option.ini"));
}

TEST_F(OptionTest, SectorAndKeyForms) {
    struct Case {
        const char* sector;
        int32_t expected;
    } sectors[] = {{"0", 0}, {"16", 16}, {"0x0A", 10}, {"$b", 11}, {"abc", 4}, {"", 4}, {"-1", -1}};
    for (const auto& c : sectors)
        EXPECT_EQ(Loaded(std::string("[MemberOption]\nSector=") + c.sector + "\n").Sector, c.expected)
            << c.sector;

    struct KeyCase {
        const char* key;
        const char* expected;
    } keys[] = {{"a0a1a2a3a4a5", "A0A1A2A3A4A5"}, {"D3F7D3F7D3F7", "D3F7D3F7D3F7"},
                {"A0A1A2A3A4", "FFFFFFFFFFFF"},   {"A0A1A2A3A4A5A6", "FFFFFFFFFFFF"},
                {"GGGGGGGGGGGG", "FFFFFFFFFFFF"}, {"", "FFFFFFFFFFFF"}};
    for (const auto& c : keys)
        EXPECT_EQ(Loaded(std::string("[MemberOption]\nKey=") + c.key + "\n").Key, c.expected) << c.key;
}

TEST_F(OptionTest, PortNumberRecognisesOnlyTheNineExactNames) {
    struct Case {
        const char* name;
        int32_t number;
    } cases[] = {{"USB", 0},   {"COM1", 1}, {"COM5", 5}, {"COM8", 8}, {"COM9", -1},  {"COM0", -1},
                 {"com2", -1}, {"usb", -1}, {"", -1},    {"COM", -1}, {"COM10", -1}, {" COM1", -1}};
    // Only exact matches count: USB is 0 and COM1 to COM8 give their digit, while a case change, a
    // leading space, COM0, COM9 or COM10 give -1.
    TOption o(Dir.File("Option.ini"));
    for (const auto& c : cases) {
        o.PortName = c.name;
        EXPECT_EQ(o.PortNumber(), c.number) << '"' << c.name << '"';
    }
}

TEST_F(OptionTest, SaveWritesItsSectionOnlyAndTheKeyOnlyWhenChanged) {
    // Lines end in CRLF; the other section is kept and MemberOption is appended after it.
    TOption o = Loaded("[SysOption]\r\nPassword=x\r\n");
    o.PortName = "USB";
    o.Sector = 16;
    o.Save();
    // The first save has no Key line because the key is still the default; once the key is
    // changed, it is written.
    EXPECT_EQ(Dir.Read("Option.ini"),
              "[SysOption]\r\nPassword=x\r\n[MemberOption]\r\nPortName=USB\r\nSector=16\r\n");
    o.Key = "A0A1A2A3A4A5";
    o.Save();
    EXPECT_EQ(
        Dir.Read("Option.ini"),
        "[SysOption]\r\nPassword=x\r\n[MemberOption]\r\nPortName=USB\r\nSector=16\r\nKey=A0A1A2A3A4A5\r\n");
    TOption reloaded(Dir.File("Option.ini"));
    reloaded.Load();
    EXPECT_EQ(reloaded.Key, "A0A1A2A3A4A5");
    EXPECT_EQ(reloaded.Sector, 16);
}

TEST_F(OptionTest, SaveIntoAReadOnlyDirectoryNamesTheFile) {
    std::filesystem::create_directory(Dir.File("ro"));
    TTempDir::MakeReadOnly(Dir.File("ro"));
    TOption o(Dir.File("ro/Option.ini"));
    // The try block checks that the message names the file, then rethrows for EXPECT_THROW.
    EXPECT_THROW(
        try { o.Save(); } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("ro/Option.ini"), std::string::npos);
            throw;
        },
        std::runtime_error);
    EXPECT_FALSE(Dir.Exists("ro/Option.ini"));
}
