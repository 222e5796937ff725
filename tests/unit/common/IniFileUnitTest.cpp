/*
 * Exercises TIniFile on a real Option.ini in a per-test temporary directory. Reads follow Windows
 * profile rules for name case, trimming, quotes, duplicates and defaults, and integers and
 * booleans are parsed from the stored text. Writes rewrite the file in place and keep comments,
 * unknown keys, line endings and the file's encoding. Given seeds the raw bytes after the
 * fixture's TIniFile is built, so reads reflect the file as it is at the time of each call; OnDisk
 * returns the bytes for exact comparison.
 */
#include "IniFileUnit.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {
// Each test gets its own directory, so Option.ini is absent until Given writes it.
class IniFileTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TIniFile Ini{Dir.File("Option.ini")};
    void Given(const std::string& bytes) { Dir.Write("Option.ini", bytes); }
    std::string OnDisk() { return Dir.Read("Option.ini"); }
};
} // namespace

TEST_F(IniFileTest, ReadsValuesByTheWindowsRules) {
    // Lookups ignore the case of section and key names. They trim spaces and tabs around keys and
    // values, and strip a matching pair of double or single quotes but keep an unbalanced one.
    // Lines without '=' are skipped, and the first of two duplicate keys wins.
    Given("; comment\r\n"
          "[sysoption]\r\n"
          "MEMBERPORTNO = 9000 \r\n"
          "Quoted=\"  spaced  \"\r\n"
          "Single='x'\r\n"
          "Unbalanced=\"x\r\n"
          "Empty=\r\n"
          "no equals sign here\r\n"
          "Dup=first\r\n"
          "Dup=second\r\n"
          "  Indented  =  yes\t\r\n"
          "[Other]\r\n"
          "MemberPortNo=1\r\n");
    struct Case {
        const char* key;
        const char* expected;
    } cases[] = {
        {"MemberPortNo", "9000"},
        {"Quoted", "  spaced  "},
        {"Single", "x"},
        {"Unbalanced", "\"x"},
        {"Empty", ""},
        {"no equals sign here", "<default>"},
        {"Dup", "first"},
        {"Indented", "yes"},
        {"Missing", "<default>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ini.ReadString("SysOption", c.key, "<default>"), c.expected) << c.key;
    EXPECT_EQ(Ini.ReadString("MISSING", "MemberPortNo", "<default>"), "<default>");
}

TEST_F(IniFileTest, MissingOrEmptyFileGivesDefaults) {
    // With no file at all, every read returns its default instead of failing.
    EXPECT_EQ(Ini.ReadString("SysOption", "Password", "tashiv"), "tashiv");
    EXPECT_EQ(Ini.ReadInteger("SysOption", "MemberPortNo", 8883), 8883);
    Given("");
    EXPECT_EQ(Ini.ReadBool("DoorlockOption", "SaveDoorlockRecord", false), false);
    // Reading must leave no temporary file beside the settings file.
    EXPECT_FALSE(Dir.Exists("Option.ini.tmp"));
}

TEST_F(IniFileTest, IntegersAndBooleans) {
    Given("[S]\nA=abc\nB=0x22B3\nC=$10\nD=2\nE=yes\nF=0\nG=\nH=-4\n");
    EXPECT_EQ(Ini.ReadInteger("S", "A", 8883), 8883);
    // ReadInteger takes decimal, a sign, and 0x or $ hexadecimal: B is 0x22B3 = 8883 and C is $10
    // = 16. Text or an empty value gives the default.
    EXPECT_EQ(Ini.ReadInteger("S", "B", 1), 8883);
    EXPECT_EQ(Ini.ReadInteger("S", "C", 1), 16);
    EXPECT_EQ(Ini.ReadInteger("S", "G", 7), 7);
    EXPECT_EQ(Ini.ReadInteger("S", "H", 7), -4);
    // ReadBool treats any nonzero number as true and zero as false. Non-numeric text such as yes
    // yields whatever default is passed.
    EXPECT_TRUE(Ini.ReadBool("S", "D", false));
    EXPECT_FALSE(Ini.ReadBool("S", "E", false));
    EXPECT_TRUE(Ini.ReadBool("S", "E", true));
    EXPECT_FALSE(Ini.ReadBool("S", "F", true));
}

TEST_F(IniFileTest, ValuesAreCutAt2047Bytes) {
    Given("[S]\nLong=" + std::string(3000, 'x') + "\n");
    // A 3000-byte value comes back cut to its first 2047 bytes.
    EXPECT_EQ(Ini.ReadString("S", "Long", ""), std::string(2047, 'x'));
}

TEST_F(IniFileTest, CodePage936FileGivesChineseValues) {
    Given("[MemberOption]\r\nName=\xBB\xE1\xD4\xB1\xBF\xA8\r\n"); // 会员卡
    // A file without a byte order mark is taken as code page 936: its bytes are converted on
    // reading, and the written value is converted back to that code page.
    EXPECT_EQ(Ini.ReadString("MemberOption", "Name", ""), "会员卡");
    Ini.WriteString("MemberOption", "Other", "门锁");
    EXPECT_EQ(OnDisk(), "[MemberOption]\r\nName=\xBB\xE1\xD4\xB1\xBF\xA8\r\nOther=\xC3\xC5\xCB\xF8\r\n");
}

TEST_F(IniFileTest, Utf8FileWithByteOrderMarkIsReadAndKeptAsUtf8) {
    Given("\xEF\xBB\xBF[SysOption]\r\nPassword=会员\r\n");
    EXPECT_EQ(Ini.ReadString("SysOption", "Password", ""), "会员");
    Ini.WriteString("SysOption", "Password", "门锁");
    // The byte order mark is kept on rewrite, and values are stored as UTF-8 without conversion.
    EXPECT_EQ(OnDisk(), "\xEF\xBB\xBF[SysOption]\r\nPassword=门锁\r\n");
}

TEST_F(IniFileTest, WritingUpdatesInPlaceAndKeepsEverythingElse) {
    const std::string before = "; settings\r\n"
                               "[SysOption]\r\n"
                               "password = old\r\n"
                               "Unknown=keep me\r\n"
                               "\r\n"
                               "[MemberOption]\r\n"
                               "PortName=COM2\r\n";
    Given(before);
    // The section matches despite its case, and the existing key keeps its on-disk spelling but
    // loses the spaces around '='. A new key goes after the last key of its section, before the
    // blank line. A new section is appended at the end, and WriteBool stores 1.
    Ini.WriteString("SYSOPTION", "Password", "new");
    Ini.WriteInteger("SysOption", "MemberPortNo", 9000);
    Ini.WriteBool("DoorlockOption", "SaveDoorlockRecord", true);
    EXPECT_EQ(OnDisk(), "; settings\r\n"
                        "[SysOption]\r\n"
                        "password=new\r\n"
                        "Unknown=keep me\r\n"
                        "MemberPortNo=9000\r\n"
                        "\r\n"
                        "[MemberOption]\r\n"
                        "PortName=COM2\r\n"
                        "[DoorlockOption]\r\n"
                        "SaveDoorlockRecord=1\r\n");
}

TEST_F(IniFileTest, WritingCreatesAMissingFileAndKeepsLineEndings) {
    Ini.WriteString("MemberOption", "PortName", "USB");
    // A missing file is created with CRLF line ends.
    EXPECT_EQ(OnDisk(), "[MemberOption]\r\nPortName=USB\r\n");
    Given("[A]\nx=1"); // Unix line ends, no final line end
    Ini.WriteString("A", "y", "2");
    // An existing file's LF ends are kept, and the unterminated last line gets one before the new
    // key.
    EXPECT_EQ(OnDisk(), "[A]\nx=1\ny=2\n");
}

TEST_F(IniFileTest, WriteFailureNamesTheFileAndLeavesItUnchanged) {
    Given("[A]\r\nx=1\r\n");
    ::chmod(Dir.File("Option.ini").c_str(), 0444);
    try {
        Ini.WriteString("A", "x", "2");
        FAIL() << "write to a read-only file succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(Dir.File("Option.ini")), std::string::npos) << e.what();
    }
    // The failed write must leave the original bytes, CRLF ends included.
    EXPECT_EQ(OnDisk(), "[A]\r\nx=1\r\n");
}
