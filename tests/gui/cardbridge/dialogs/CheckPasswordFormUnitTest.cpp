/*
 * Tests CheckPassword and its dialog against the password held in GSysOption, read from a
 * temporary Option.ini. The Check helper arranges a handler for the next modal dialog before
 * calling the blocking CheckPassword. The handler types the text and presses OK, then presses
 * Cancel if the dialog is still open, so a wrong password returns false after one error box. Typed
 * text is trimmed and compared case-sensitively. An empty stored password accepts blanks but not
 * the default.
 */
#include "CheckPasswordFormUnit.h"
#include "GuiTestSupport.h"
#include "SysOptionUnit.h"
#include "TempDir.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
class CheckPasswordTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TMessageRecorder Boxes;
    // SetUp only points GSysOption at the file. Tests call Given or Load to read it, so a test can
    // also run with no file at all.
    void SetUp() override { GSysOption = std::make_unique<TSysOption>(Dir.File("Option.ini")); }
    void TearDown() override { GSysOption.reset(); }
    void Given(const std::string& ini) {
        Dir.Write("Option.ini", ini);
        GSysOption->Load();
    }
    // Types `text` and presses OK, then Cancel if the dialog is still open.
    bool Check(const QString& text) {
        DriveNextModal([text](QWidget* modal) {
            auto* form = qobject_cast<TCheckPasswordForm*>(modal);
            ASSERT_NE(form, nullptr);
            form->findChild<QLineEdit*>("edtPswd")->setText(text);
            form->findChild<QPushButton*>("btnOK")->click();
            // A rejected password leaves the dialog up, and cancelling it is what lets
            // CheckPassword return.
            if (form->isVisible())
                form->findChild<QPushButton*>("btnCancel")->click();
        });
        return CheckPassword(nullptr);
    }
};
} // namespace

TEST_F(CheckPasswordTest, TypedTextIsTrimmedAndComparedWithCase) {
    // Loading when no file exists yields the built-in default password.
    GSysOption->Load(); // no file: the default password
    struct Case {
        const char* typed;
        bool accepted;
    } cases[] = {{CARDBRIDGE_DEFAULT_PASSWORD, true},
                 {"  " CARDBRIDGE_DEFAULT_PASSWORD "\t", true},
                 {"TASHIV", false},
                 {"", false},
                 {"tashi v", false}};
    for (const auto& c : cases) {
        Boxes.Calls.clear();
        EXPECT_EQ(Check(QString::fromUtf8(c.typed)), c.accepted) << c.typed;
        // Each rejection shows exactly one error box, and an acceptance shows none.
        EXPECT_EQ(Boxes.Calls.size(), c.accepted ? 0u : 1u) << c.typed;
    }
}

TEST_F(CheckPasswordTest, WrongPasswordKeepsTheDialogOpenWithTextAndFocus) {
    Given("[SysOption]\r\nPassword=secret\r\n");
    TCheckPasswordForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "请输入管理员密码");
    EXPECT_EQ(form.size(), QSize(306, 140));
    EXPECT_EQ(form.edtPswd->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form.btnOK->isDefault());
    form.show();
    form.edtPswd->setText("Secret");
    // Focus is moved away first, so the test can show that a wrong password puts focus back into
    // the entry.
    form.btnCancel->setFocus();
    form.btnOK->click();
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Caption, "提示");
    EXPECT_EQ(Boxes.Calls[0].Text, "密码错误 ！");
    EXPECT_EQ(Boxes.Calls[0].Icon, TMessageIcon::Error);
    EXPECT_TRUE(form.isVisible());
    // The dialog has not finished, so result() still holds its initial 0.
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(form.edtPswd->text(), "Secret");
    EXPECT_EQ(form.focusWidget(), form.edtPswd);

    form.edtPswd->setText("secret");
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(CheckPasswordTest, EmptyStoredPasswordAcceptsBlanks) {
    Given("[SysOption]\r\nPassword=\r\n");
    EXPECT_TRUE(Check("   "));
    // Once the stored password is empty, the default no longer opens the dialog.
    EXPECT_FALSE(Check(CARDBRIDGE_DEFAULT_PASSWORD));
}

TEST_F(CheckPasswordTest, CancelAnswersFalse) {
    DriveNextModal([](QWidget* modal) { modal->findChild<QPushButton*>("btnCancel")->click(); });
    EXPECT_FALSE(CheckPassword(nullptr));
    // Cancelling shows no message at all.
    EXPECT_TRUE(Boxes.Calls.empty());
}
