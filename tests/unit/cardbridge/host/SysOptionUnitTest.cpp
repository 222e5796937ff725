/*
 * Exercises TSysOption on an Option.ini kept in a temporary directory. It covers the defaults when
 * the file is absent, how each key's text becomes a value, how a stored password is matched, and
 * how Save rewrites the file with the password hashed. Each test first writes the file, then
 * builds TSysOption on its path and calls Load before reading fields. Section names match in any
 * letter case, as the sysoption, SysOption and DOORLOCKOPTION headers show.
 */
#include "SysOptionUnit.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {
class SysOptionTest : public ::testing::Test {
protected:
    TTempDir Dir;
    // Writes `ini` as the whole file and loads it. The returned object keeps the file's path, so a
    // test can Save back into the same file.
    TSysOption Loaded(const std::string& ini) {
        Dir.Write("Option.ini", ini);
        TSysOption o(Dir.File("Option.ini"));
        o.Load();
        return o;
    }
};
} // namespace

// With no file, Load fills every field with its default and must not create the file.
TEST_F(SysOptionTest, NoFileGivesEveryDefaultAndCreatesNothing) {
    TSysOption o(Dir.File("Option.ini"));
    o.Load();
    EXPECT_EQ(o.DoorlockPortNo, 8886);
    EXPECT_EQ(o.PolicePortNo, 8885);
    EXPECT_EQ(o.MemberPortNo, 8883);
    EXPECT_EQ(o.ScanPortNo, 8881);
    EXPECT_EQ(o.DelayMinutes, 0);
    EXPECT_EQ(o.DelayMinutes2, 0);
    EXPECT_FALSE(o.UseNativeDoorlockDb);
    EXPECT_FALSE(o.SaveDoorlockRecord);
    EXPECT_EQ(TSysOption::DefaultPassword(), CARDBRIDGE_DEFAULT_PASSWORD);
    EXPECT_TRUE(o.MatchesPassword(CARDBRIDGE_DEFAULT_PASSWORD));
    EXPECT_FALSE(o.MatchesPassword("Tashiv"));
    EXPECT_FALSE(Dir.Exists("Option.ini"));
}

// Text that is no number leaves the default, and blanks and double quotes around a value are
// dropped. A negative number is kept and an empty value gives zero. A boolean key is true for a
// nonzero number such as 2 but false for a word such as yes.
TEST_F(SysOptionTest, ValueFormsOfTheKeys) {
    TSysOption o = Loaded("[sysoption]\r\n"
                          "MemberPortNo=abc\r\n"
                          "DoorlockPortNo=0x22B6\r\n"
                          "PolicePortNo=$22B5\r\n"
                          "ScanPortNo= \"9001\" \r\n"
                          "Password=\r\n"
                          "[DOORLOCKOPTION]\r\n"
                          "DelayMinutes=-5\r\n"
                          "DelayMinutes2=\r\n"
                          "SaveDoorlockRecord=2\r\n"
                          "UseNativeDoorlockDb=yes\r\n");
    EXPECT_EQ(o.MemberPortNo, 8883);
    EXPECT_EQ(o.DoorlockPortNo, 8886);
    EXPECT_EQ(o.PolicePortNo, 8885);
    EXPECT_EQ(o.ScanPortNo, 9001);
    EXPECT_EQ(o.DelayMinutes, -5);
    EXPECT_EQ(o.DelayMinutes2, 0);
    EXPECT_TRUE(o.SaveDoorlockRecord);
    EXPECT_FALSE(o.UseNativeDoorlockDb);
    // A present, empty Password key makes the empty text the password.
    EXPECT_TRUE(o.MatchesPassword(""));
    EXPECT_FALSE(o.MatchesPassword(CARDBRIDGE_DEFAULT_PASSWORD));
}

// A password that is no hash is compared as exact text, so letter case and a leading blank both
// make it fail.
TEST_F(SysOptionTest, PlainPasswordFromAnOlderFileIsComparedExactly) {
    TSysOption o = Loaded("[SysOption]\r\nPassword=Secret 1\r\n");
    EXPECT_TRUE(o.MatchesPassword("Secret 1"));
    EXPECT_FALSE(o.MatchesPassword("secret 1"));
    EXPECT_FALSE(o.MatchesPassword(" Secret 1"));
}

// Save keeps the other sections and unknown keys such as Custom, and writes every missing key with
// its default. The password is written only as an argon2id hash. After a reload, the original text
// matches but the same text with a trailing blank does not.
TEST_F(SysOptionTest, SaveWritesAllNineKeysHashedAndLeavesOtherSectionsAlone) {
    TSysOption o = Loaded("[MemberOption]\r\nPortName=COM3\r\nSector=5\r\n"
                          "[SysOption]\r\nMemberPortNo=9000\r\nCustom=kept\r\n");
    o.SetPassword("新密码");
    o.Save();
    std::string disk = Dir.Read("Option.ini");
    EXPECT_EQ(disk.find("新密码"), std::string::npos);
    // rfind from position 0 is a prefix test: the untouched section must still open the file.
    EXPECT_EQ(disk.rfind("[MemberOption]\r\nPortName=COM3\r\nSector=5\r\n", 0), 0u) << disk;
    for (const char* line :
         {"MemberPortNo=9000\r\n", "Custom=kept\r\n", "DoorlockPortNo=8886\r\n", "PolicePortNo=8885\r\n",
          "ScanPortNo=8881\r\n", "DelayMinutes=0\r\n", "DelayMinutes2=0\r\n", "UseNativeDoorlockDb=0\r\n",
          "SaveDoorlockRecord=0\r\n", "Password=$argon2id$"})
        EXPECT_NE(disk.find(line), std::string::npos) << line << " missing in\n" << disk;

    TSysOption reloaded(Dir.File("Option.ini"));
    reloaded.Load();
    EXPECT_TRUE(reloaded.MatchesPassword("新密码"));
    EXPECT_FALSE(reloaded.MatchesPassword("新密码 "));
    EXPECT_EQ(reloaded.MemberPortNo, 9000);
}

TEST_F(SysOptionTest, SavingAPlainPasswordStoresItsHash) {
    TSysOption o = Loaded("[SysOption]\r\nPassword=legacy\r\n");
    o.Save();
    EXPECT_EQ(Dir.Read("Option.ini").find("legacy"), std::string::npos);
    TSysOption reloaded(Dir.File("Option.ini"));
    reloaded.Load();
    // After a round trip, Password holds the hash, and MatchesPassword checks plain text against
    // it.
    EXPECT_TRUE(TSysOption::IsPasswordHash(reloaded.Password));
    EXPECT_TRUE(reloaded.MatchesPassword("legacy"));
}

// If Save cannot write, it throws runtime_error with the file's path in its message, and the file
// on disk stays byte for byte as it was.
TEST_F(SysOptionTest, SaveIntoAReadOnlyFileNamesItAndChangesNothing) {
    const std::string before = "[SysOption]\r\nPassword=old\r\n";
    TSysOption o = Loaded(before);
    ::chmod(Dir.File("Option.ini").c_str(), 0444);
    o.SetPassword("new");
    try {
        o.Save();
        FAIL() << "saved into a read-only file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(Dir.File("Option.ini")), std::string::npos);
    }
    EXPECT_EQ(Dir.Read("Option.ini"), before);
    EXPECT_TRUE(o.MatchesPassword("new")); // in effect in memory all the same
}
