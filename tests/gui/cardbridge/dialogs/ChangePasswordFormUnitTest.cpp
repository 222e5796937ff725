/*
 * Tests the change-password dialog against a temporary Option.ini loaded into the global
 * GSysOption. Mismatched entries show an error box and leave both the file and the stored password
 * unchanged. Matching entries are trimmed, stored as an argon2id hash beside the existing section,
 * and confirmed with an information box. A read-only file still changes the password in memory,
 * but the dialog stays open with an error that names the file. TMessageRecorder captures the
 * message boxes so each test can inspect their text and icon.
 */
#include "ChangePasswordFormUnit.h"
#include "GuiTestSupport.h"
#include "SysOptionUnit.h"
#include "TempDir.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
class ChangePasswordTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TMessageRecorder Boxes;
    void SetUp() override {
        // The file starts with one unrelated section, so a save can be checked for keeping it byte
        // for byte.
        Dir.Write("Option.ini", "[MemberOption]\r\nSector=5\r\n");
        GSysOption = std::make_unique<TSysOption>(Dir.File("Option.ini"));
        GSysOption->Load();
    }
    // Resetting the global keeps later fixtures from seeing these options.
    void TearDown() override { GSysOption.reset(); }
};
} // namespace

TEST_F(ChangePasswordTest, DifferentTextsStoreNothingAndKeepTheDialogOpen) {
    TChangePasswordForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "更改管理员密码");
    EXPECT_EQ(form.edtConfirmPswd->echoMode(), QLineEdit::Password);
    form.show();
    form.edtPswd->setText("abc");
    form.edtConfirmPswd->setText("ABC");
    form.btnOK->click();
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Text, "您两次输入的密码不一致，请重新输入！");
    EXPECT_EQ(Boxes.Calls[0].Icon, TMessageIcon::Error);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.edtPswd->text(), "abc");
    EXPECT_EQ(form.edtConfirmPswd->text(), "ABC");
    EXPECT_EQ(Dir.Read("Option.ini"), "[MemberOption]\r\nSector=5\r\n");
    // With no Password key in the file, the default password stays in force.
    EXPECT_TRUE(GSysOption->MatchesPassword(CARDBRIDGE_DEFAULT_PASSWORD));
}

TEST_F(ChangePasswordTest, MatchingTextsAreHashedSavedAndConfirmed) {
    TChangePasswordForm form(nullptr);
    form.show();
    // The spaces around the first entry do not spoil the match, so both entries are trimmed before
    // they are compared.
    form.edtPswd->setText(" 新密码 ");
    form.edtConfirmPswd->setText("新密码");
    form.btnOK->click();
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Text, "管理员密码更改成功！");
    EXPECT_EQ(Boxes.Calls[0].Icon, TMessageIcon::Information);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    std::string disk = Dir.Read("Option.ini");
    EXPECT_NE(disk.find("[MemberOption]\r\nSector=5\r\n"), std::string::npos);
    // The saved value is a hash, so only its argon2id prefix is stable enough to check.
    EXPECT_NE(disk.find("Password=$argon2id$"), std::string::npos) << disk;
    // Reloading from disk shows that the saved hash verifies the trimmed text.
    TSysOption reloaded(Dir.File("Option.ini"));
    reloaded.Load();
    EXPECT_TRUE(reloaded.MatchesPassword("新密码"));
}

TEST_F(ChangePasswordTest, BothEmptyMakeTheEmptyTextThePassword) {
    TChangePasswordForm form(nullptr);
    form.show();
    // Untouched fields are two empty entries, which count as a match.
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(GSysOption->MatchesPassword(""));
}

TEST_F(ChangePasswordTest, UnwritableFileShowsTheErrorAndKeepsTheDialogOpen) {
    ::chmod(Dir.File("Option.ini").c_str(), 0444);
    TChangePasswordForm form(nullptr);
    form.show();
    form.edtPswd->setText("next");
    form.edtConfirmPswd->setText("next");
    form.btnOK->click();
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Icon, TMessageIcon::Error);
    EXPECT_TRUE(Boxes.Calls[0].Text.contains(QString::fromStdString(Dir.File("Option.ini"))))
        << Boxes.Calls[0].Text.toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(GSysOption->MatchesPassword("next")); // in effect for the running host
}
