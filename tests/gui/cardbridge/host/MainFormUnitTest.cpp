/*
 * Tests the host's main window: its title, start line, menus and toolbar, the listening server,
 * the password checks on closing and on options, how command errors are reported, and the test
 * command for each interface kind. The fixture writes an Option.ini with port 0 for all three
 * servers, sets kind 3 and installs a counting member device. TearDown clears every device global,
 * the kind and the options. AnswerPassword arranges the handler for the next modal password
 * dialog: it types the password and presses OK when one is given, and cancels whenever the dialog
 * is still open, so the blocking password check always returns.
 */
#include "MainFormUnit.h"
#include "BaseDoorlockUnit.h"
#include "BaseMemberUnit.h"
#include "BasePoliceUnit.h"
#include "DoorlockTestFormUnit.h"
#include "GuiTestSupport.h"
#include "InterfaceKindUnit.h"
#include "LoopbackSupport.h"
#include "MemberTestFormUnit.h"
#include "SysOptionUnit.h"
#include "TempDir.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>

namespace {

class TCountingMember : public TBaseMember {
public:
    int OptionsShown = 0;
    // When set, ShowOptions throws, so the test can check how the main window reports an exception
    // from a command.
    bool ThrowFromOptions = false;
    void ShowOptions() override {
        if (ThrowFromOptions)
            throw std::runtime_error("options failed");
        ++OptionsShown;
    }
};

class TTestPolice : public TBasePolice {
public:
    std::optional<TGuest> Guest;
    void ShowOptions() override {}
    // Returns null while no guest is set, and the test command then shows nothing.
    const TGuest* ReadGuest() override { return Guest ? &*Guest : nullptr; }
};

// Every call does nothing or fails, because the door-lock kind only needs some device to be
// installed.
class TIdleDoorlock : public TBaseDoorlock {
public:
    void ShowOptions() override {}
    void Open() override {}
    void Beep() override {}
    void Close() override {}
    bool IssueCard(const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&, TDateTime, TDateTime, TDateTime, TDateTime, bool, int64_t&) override {
        return false;
    }
    bool ReadCard(int64_t&) override { return false; }
    bool EraseCard() override { return false; }
};

class MainFormTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TMessageRecorder Boxes;
    TCountingMember Member;

    void SetUp() override {
        // Port 0 lets the operating system choose a free port for each server.
        Dir.Write("Option.ini", "[SysOption]\r\nMemberPortNo=0\r\nDoorlockPortNo=0\r\nPolicePortNo=0\r\n");
        GSysOption = std::make_unique<TSysOption>(Dir.File("Option.ini"));
        GSysOption->Load();
        GInterfaceKind = 3;
        GMemberDevice = &Member;
    }
    void TearDown() override {
        GMemberDevice = nullptr;
        GDoorlockDevice = nullptr;
        GPoliceDevice = nullptr;
        GInterfaceKind = 0;
        GSysOption.reset();
    }
    // Answers the next password dialog with `password`, or cancels it.
    static void AnswerPassword(std::optional<QString> password) {
        DriveNextModal([password](QWidget* modal) {
            if (password) {
                modal->findChild<QLineEdit*>("edtPswd")->setText(*password);
                modal->findChild<QPushButton*>("btnOK")->click();
            }
            if (modal->isVisible())
                modal->findChild<QPushButton*>("btnCancel")->click();
        });
    }
};

} // namespace

TEST_F(MainFormTest, StartsServingWithTheKindsTitleAndOneInformationLine) {
    TMainForm form;
    EXPECT_EQ(form.windowTitle(), "VelmorQuelmo会员卡接口");
    EXPECT_EQ(form.InfoMemo->toPlainText(), "会员卡接口监听服务器已经启动...");
    // The server is already listening on its chosen port once the form is constructed.
    ASSERT_NE(form.ServerPort(), 0);
    EXPECT_TRUE(Accepts(form.ServerPort()));
    EXPECT_TRUE(Boxes.Calls.empty());

    struct Action {
        QAction* action;
        const char* name;
        const char* caption;
        bool hasIcon;
    } actions[] = {{form.OptionAction, "OptionAction", "选项(&O)...", true},
                   {form.ChangePasswordAction, "ChangePasswordAction", "更改管理员密码(&C)", true},
                   {form.AboutAction, "AboutAction", "关于(&A)...", true},
                   {form.ExitAction, "ExitAction", "退出(&X)", true},
                   {form.TestAction, "TestAction", "测试(&T)", false}};
    for (const auto& a : actions) {
        EXPECT_EQ(a.action->objectName(), a.name);
        EXPECT_EQ(a.action->text(), a.caption);
        // Every action except Test carries an icon.
        EXPECT_EQ(!a.action->icon().isNull(), a.hasIcon) << a.name;
    }
    QStringList menus;
    for (QAction* menu : form.MainMenu->actions())
        menus << menu->text();
    EXPECT_EQ(menus, QStringList({"文件(&F)", "工具(&T)", "帮助(&H)"}));
    QList<QAction*> tools = form.ToolBar->actions();
    // The toolbar holds Options, Change password, a separator, About, a separator and Exit, and
    // Test is not on it.
    ASSERT_EQ(tools.size(), 6);
    EXPECT_EQ(tools[0], form.OptionAction);
    EXPECT_EQ(tools[1], form.ChangePasswordAction);
    EXPECT_TRUE(tools[2]->isSeparator());
    EXPECT_EQ(tools[3], form.AboutAction);
    EXPECT_TRUE(tools[4]->isSeparator());
    EXPECT_EQ(tools[5], form.ExitAction);
    EXPECT_EQ(form.findChild<QPlainTextEdit*>("InfoMemo"), form.InfoMemo);
}

TEST_F(MainFormTest, PortTakenShowsTheSystemMessageAndOpensWithoutServer) {
    TBusyPort busy;
    // TBusyPort keeps a port occupied, so configuring the member server on that port makes its
    // listen fail.
    Dir.Write("Option.ini", "[SysOption]\r\nMemberPortNo=" + std::to_string(busy.Port) + "\r\n");
    GSysOption->Load();
    TMainForm form;
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Icon, TMessageIcon::Error);
    // The error text comes from the system, so only its in-use wording is checked.
    EXPECT_TRUE(Boxes.Calls[0].Text.contains("in use", Qt::CaseInsensitive))
        << Boxes.Calls[0].Text.toStdString();
    // The start line is logged even though the listen failed.
    EXPECT_EQ(form.InfoMemo->toPlainText(), "会员卡接口监听服务器已经启动...");
    // ServerPort reports 0 when no server is running.
    EXPECT_EQ(form.ServerPort(), 0);
}

TEST_F(MainFormTest, ClosingNeedsThePasswordAndStopsTheServer) {
    TMainForm form;
    form.show();
    const unsigned short port = form.ServerPort();

    AnswerPassword(QString("wrong"));
    // A wrong password refuses the close and shows one error box, and the server keeps accepting
    // connections.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(Accepts(port));
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Text, "密码错误 ！");

    AnswerPassword(std::nullopt);
    // Exit goes through the same password check, and cancelling keeps the window open.
    form.ExitAction->trigger();
    EXPECT_TRUE(form.isVisible());

    AnswerPassword(QString(CARDBRIDGE_DEFAULT_PASSWORD));
    EXPECT_TRUE(form.close());
    // After the accepted close, StopServer makes the port refuse connections and adds the stop
    // line at the end of the log.
    form.StopServer();
    EXPECT_FALSE(Accepts(port));
    EXPECT_TRUE(form.InfoMemo->toPlainText().endsWith("\n接口监听服务器已经停止。"));
}

TEST_F(MainFormTest, OptionsAskForThePasswordFirst) {
    TMainForm form;
    AnswerPassword(std::nullopt);
    form.OptionAction->trigger();
    // Cancelling the password dialog skips the device's options.
    EXPECT_EQ(Member.OptionsShown, 0);
    AnswerPassword(QString(CARDBRIDGE_DEFAULT_PASSWORD));
    form.OptionAction->trigger();
    EXPECT_EQ(Member.OptionsShown, 1);
}

TEST_F(MainFormTest, ACommandsErrorGoesToTheErrorBoxAndTheWindowStays) {
    TMainForm form;
    form.show();
    Member.ThrowFromOptions = true;
    AnswerPassword(QString(CARDBRIDGE_DEFAULT_PASSWORD));
    form.OptionAction->trigger();
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    // The exception's message becomes the error box text.
    EXPECT_EQ(Boxes.Calls[0].Text, "options failed");
    EXPECT_EQ(Boxes.Calls[0].Icon, TMessageIcon::Error);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(MainFormTest, TestCommandOpensTheKindsDialogWithoutPassword) {
    TMainForm form;
    QString seen;
    DriveNextModal([&seen](QWidget* modal) {
        seen = modal->objectName();
        // Closing the dialog from the handler ends its modal loop, so trigger returns.
        modal->close();
    });
    form.TestAction->trigger();
    // Kind 3 opens the member test dialog without asking for the password first.
    EXPECT_EQ(seen, "MemberTestForm");

    GMemberDevice = nullptr;
    form.TestAction->trigger(); // no device: nothing opens, nothing blocks
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainFormTest, DoorlockKindOpensItsTestDialog) {
    TIdleDoorlock doorlock;
    GInterfaceKind = 1;
    GDoorlockDevice = &doorlock;
    TMainForm form;
    EXPECT_EQ(form.windowTitle(), "VelmorQuelmo门锁接口");
    // Kind 1 logs the door-lock start line instead of the member one.
    EXPECT_EQ(form.InfoMemo->toPlainText(), "门锁接口监听服务器已经启动...");
    QString seen;
    DriveNextModal([&seen](QWidget* modal) {
        seen = modal->objectName();
        modal->close();
    });
    form.TestAction->trigger();
    EXPECT_EQ(seen, "DoorlockTestForm");
}

TEST_F(MainFormTest, PoliceKindShowsTheGuestXml) {
    TTestPolice police;
    GInterfaceKind = 2;
    GPoliceDevice = &police;
    TMainForm form;
    EXPECT_EQ(form.windowTitle(), "VelmorQuelmo公安接口");

    form.TestAction->trigger(); // no guest: nothing shown
    EXPECT_TRUE(Boxes.Calls.empty());

    // The XML takes its room, time, id, name and address fields from the guest. For GenderID 1 the
    // output carries SalutationID 2, which is not one of the guest's fields.
    police.Guest = TGuest{"0101", "2024-03-05", "ID1", "张三", "CHN", "1", "156", "11", "北京", "1990-01-01"};
    form.TestAction->trigger();
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    // The XML box is shown without an icon.
    EXPECT_EQ(Boxes.Calls[0].Icon, TMessageIcon::None);
    EXPECT_EQ(Boxes.Calls[0].Text,
              "<Guest><RoomNo>0101</RoomNo><EnterTime>2024-03-05</EnterTime><IdCardTypeID>11</IdCardTypeID>"
              "<IdCardNo>ID1</IdCardNo><Name>张三</Name><Nationality>CHN</Nationality><GenderID>1</GenderID>"
              "<SalutationID>2</SalutationID><CountryCode>156</CountryCode><ProvinceCode>11</ProvinceCode>"
              "<Address>北京</Address><Birthday>1990-01-01</Birthday></Guest>");

    // A non-numeric GenderID leads to an error box instead of the XML.
    police.Guest->GenderID = "abc";
    form.TestAction->trigger();
    ASSERT_EQ(Boxes.Calls.size(), 2u);
    EXPECT_EQ(Boxes.Calls[1].Icon, TMessageIcon::Error);
}
