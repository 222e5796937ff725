/*
 * Checks the window outside the cabinet tab: its starting state, its captions and fixed sizes, and
 * the opening and closing of a serial port. It also covers the lock-type rows that set panel 0 and
 * the current tab, the status text show gives for each code, the USB reader button, clearing the
 * log, and each field's typing limit. Each test injects port availability, failures or card data
 * through virtual-encoder commands before clicking. It then reads the journal, the recorded
 * messages, the panels and the log.
 */
#include "EncoderTestWindowFixture.h"

#include <QGroupBox>
#include <QMenu>
#include <QStatusBar>

using TFrame = TEncoderTestWindow;

// Starting on USB disables both port buttons while the reader button stays enabled, and panel 1 is
// empty until an operation runs.
TEST_F(TFrame, StartsOnUsbWithTheFirstLockTypeAndTheHotelTab) {
    EXPECT_EQ(FForm->windowTitle().toStdString(), "测试窗口");
    EXPECT_EQ(Panel(0), "锁类型:QXD-IC");
    EXPECT_EQ(Panel(1), "");
    EXPECT_EQ(Panel(2), "通讯端口：USB");
    EXPECT_EQ(CurrentTab(), Find<QWidget>("TabSheet1"));
    EXPECT_FALSE(Find<QPushButton>("btnOpenCom")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnCloseCom")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("btnLbSpeedButton1")->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>("RadioGroup2Item0")->isChecked());
    EXPECT_TRUE(GUsbSelected);
    EXPECT_FALSE(GComOpen);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_TRUE(TakeCalls().empty()); // showing the window calls no library
}

TEST_F(TFrame, ControlsCarryTheirCaptions) {
    struct Case {
        const char* name;
        const char* caption;
    } buttons[] = {
        {"btnOpenCom", "开端口"}, {"btnCloseCom", "关端口"}, {"btnLbSpeedButton1", "QxK-Echo读卡"},
        {"btnWriteCard", "写卡"}, {"btnReadCard", "读卡"},   {"Button1", "蜂鸣"},
        {"Button3", "写卡"},      {"Button4", "读卡"},       {"Button2", "蜂鸣"},
        {"Button5", "写卡"},      {"Button6", "读卡"},       {"Button7", "蜂鸣"},
    };
    for (const auto& b : buttons)
        EXPECT_EQ(Find<QPushButton>(b.name)->text().toStdString(), b.caption) << b.name;
    EXPECT_EQ(Find<QLabel>("lbl1")->text().toStdString(), "端口选择");
    EXPECT_EQ(Find<QGroupBox>("RadioGroup2")->title().toStdString(), "锁类型");
    const char* rows[] = {"QXD-IC",   "QXD-TM",   "QXD-M1",   "QXD-TEMIC", "QXD-Neo",
                          "QXD-RFEM", "QxK-Alto", "QxK-Brio", "QxK-Cima",  "QxK-Duna"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Find<QRadioButton>(QString("RadioGroup2Item%1").arg(i))->text().toStdString(), rows[i]);
    auto* tabs = Find<QTabWidget>("PageControl1");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "酒店门锁测试");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "桑拿柜锁测试");
    EXPECT_EQ(tabs->tabText(2).toStdString(), "MIFARE1卡测试");
    // Widths and heights are fixed in pixels, and the third status panel is only held to a minimum
    // width.
    EXPECT_EQ(tabs->width(), 263);
    EXPECT_EQ(Find<QWidget>("Panel1")->width(), 113);
    EXPECT_EQ(Find<QWidget>("pnl1")->height(), 120);
    // The port items are USB at index 0, then COM1 to COM7 at indexes 1 to 7.
    auto* ports = Find<QComboBox>("ComboBox4");
    ASSERT_EQ(ports->count(), 8);
    EXPECT_EQ(ports->itemText(0).toStdString(), "USB");
    EXPECT_EQ(ports->itemText(7).toStdString(), "COM7");
    EXPECT_EQ(Find<QLabel>("StatusPanel0")->width(), 150);
    EXPECT_EQ(Find<QLabel>("StatusPanel1")->width(), 300);
    EXPECT_GE(Find<QLabel>("StatusPanel2")->width(), 50);
    EXPECT_EQ(FForm->findChild<QAction*>("N1")->text().toStdString(), "清空");
}

TEST_F(TFrame, ComPortOpensWithItsIndexAndASecondOpenCallsNothing) {
    // Only port index 2 answers; opening COM3 reaches it, which shows that COMn passes n-1
    // together with a baud rate of 9600.
    Encoder("ports 2");
    ChoosePort("COM3");
    EXPECT_TRUE(Find<QPushButton>("btnOpenCom")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("btnCloseCom")->isEnabled());
    EXPECT_FALSE(GUsbSelected);

    Click("btnOpenCom");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Library, "tamrexapi");
    EXPECT_EQ(calls[0].Function, "dev_opencom");
    EXPECT_EQ(calls[0].Arguments, (std::vector<std::string>{"2", "9600"}));
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0].Kind, TMessageKind::Box);
    EXPECT_EQ(FMessages[0].Title, "测试窗口");
    EXPECT_EQ(FMessages[0].Text, "开串口成功！");
    EXPECT_EQ(Panel(1), "操作状态：操作成功.");
    EXPECT_TRUE(GComOpen);

    // A second open is refused before any library call, and the refusal is shown as a message.
    FMessages.clear();
    Click("btnOpenCom");
    EXPECT_TRUE(TakeCalls().empty());
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0].Text, "串口已打开！");
    EXPECT_EQ(Panel(1), ""); // cleared before the refusal
}

TEST_F(TFrame, PortThatWillNotOpenShowsErrorAndItsStatus) {
    // With no port answering, COM1 fails with index 0, so the window shows the error message and
    // failure status and leaves GComOpen false.
    Encoder("ports none");
    ChoosePort("COM1");
    Click("btnOpenCom");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Arguments, (std::vector<std::string>{"0", "9600"}));
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0].Text, "错误！");
    EXPECT_EQ(Panel(1), "操作状态：失败.");
    EXPECT_FALSE(GComOpen);
}

TEST_F(TFrame, CloseCallsTheLibraryEvenWithNoPortOpen) {
    // COM1 was never opened, yet close still calls the serial library and reports success.
    ChoosePort("COM1");
    Click("btnCloseCom");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Library, "tamrexapi");
    EXPECT_EQ(calls[0].Function, "dev_closecom");
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0].Text, "关通讯口成功！");
    EXPECT_EQ(Panel(1), "操作状态：操作成功.");
}

TEST_F(TFrame, FailedCloseKeepsThePortOpen) {
    OpenSerialPort("COM2");
    // The injected status 4 affects one call only: the first close fails and keeps GComOpen set,
    // and the second succeeds without further setup.
    Encoder("fail dev_closecom 4");
    Click("btnCloseCom");
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0].Text, "错误！");
    EXPECT_EQ(Panel(1), "操作状态：通讯错误 .");
    EXPECT_TRUE(GComOpen);

    FMessages.clear();
    Click("btnCloseCom");
    EXPECT_FALSE(GComOpen);
    EXPECT_EQ(FMessages.back().Text, "关通讯口成功！");
}

TEST_F(TFrame, ChoosingUsbAgainKeepsThePortOpenUntilClosed) {
    OpenSerialPort("COM2");
    // Switching to USB disables both port buttons but leaves the serial port open, so GUsbSelected
    // and GComOpen are both true.
    ChoosePort("USB");
    EXPECT_FALSE(Find<QPushButton>("btnOpenCom")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnCloseCom")->isEnabled());
    EXPECT_TRUE(GComOpen);
    EXPECT_TRUE(GUsbSelected);
    EXPECT_EQ(Panel(2), "通讯端口：USB"); // names the port of the start only

    ChoosePort("COM5");
    // Opening COM5 while COM2 is still open is refused without a call.
    Click("btnOpenCom");
    EXPECT_TRUE(TakeCalls().empty());
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0].Text, "串口已打开！");
    EXPECT_EQ(Panel(2), "通讯端口：USB");
}

TEST_F(TFrame, LockTypeRowNamesItselfAndBringsItsTabForward) {
    // Row 8 is a cabinet row: it names itself in panel 0 and brings TabSheet2 forward, and its
    // code 23 reaches the beep call and GCabinetLockCode only once the button is pressed.
    ChooseLockType(8);
    EXPECT_EQ(Panel(0), "锁类型:QxK-Cima");
    EXPECT_EQ(CurrentTab(), Find<QWidget>("TabSheet2"));
    EXPECT_EQ(GCabinetLockCode, 0); // copied only when a test runs
    Click("Button2");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Function, "dev_openbuzz");
    EXPECT_EQ(calls[0].Arguments, (std::vector<std::string>{"23"}));
    EXPECT_EQ(GCabinetLockCode, 23);
    EXPECT_EQ(GHotelLockCode, 0);

    // A hotel row brings TabSheet1 back but keeps the cabinet code already copied.
    ChooseLockType(4);
    EXPECT_EQ(Panel(0), "锁类型:QXD-Neo");
    EXPECT_EQ(CurrentTab(), Find<QWidget>("TabSheet1"));
    EXPECT_EQ(GCabinetLockCode, 23);
}

TEST_F(TFrame, ShowPutsTheStatusTextIntoPanelOne) {
    // Codes outside the known ones, here 233, 999 and -1, all share one text, and panel 0 keeps
    // the lock type.
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "操作状态：操作成功."},   {255, "操作状态：无卡!"},    {233, "操作状态：其他错误!"},
        {999, "操作状态：其他错误!"}, {-1, "操作状态：其他错误!"},
    };
    for (const auto& c : cases) {
        FForm->show(c.code);
        EXPECT_EQ(Panel(1), c.text) << c.code;
        EXPECT_EQ(Panel(0), "锁类型:QXD-IC");
    }
}

TEST_F(TFrame, ReaderButtonRefusesASerialPortChoice) {
    // With a COM port chosen, the reader button shows a dialog with its own title, calls nothing,
    // and leaves panel 1 and the log untouched.
    ChoosePort("COM1");
    Click("btnLbSpeedButton1");
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0].Kind, TMessageKind::Dialog);
    EXPECT_EQ(FMessages[0].Title, "encodertest");
    EXPECT_EQ(FMessages[0].Text, "端口选择错误！");
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(Panel(1), "");
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(TFrame, ReaderReadBeepsAndLogsEightCharacters) {
    // The reader call passes 22, 1 and 8, and the log keeps only the first 8 characters of the
    // card data; a beep follows only a successful read, as the next test shows.
    Encoder("reader 22 0123456789ABCDEF");
    Click("btnLbSpeedButton1");
    auto calls = TakeCalls();
    ASSERT_EQ(CallNames(calls), (std::vector<std::string>{"qxusbapi st_rdcard", "qxusbapi dev_openbuzz"}));
    EXPECT_EQ(calls[0].Arg(0), "22");
    EXPECT_EQ(calls[0].Arg(1), "1");
    EXPECT_EQ(calls[0].Arg(2), "8");
    EXPECT_EQ(calls[1].Arguments, (std::vector<std::string>{"22"}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"01234567"}));
    EXPECT_EQ(Panel(1), "操作状态：操作成功.");
    EXPECT_EQ(GLastResult, 0);
}

TEST_F(TFrame, FailedReaderReadShowsItsStatusOnly) {
    // A failed read stops before the beep and logs nothing.
    Encoder("fail st_rdcard 255");
    Click("btnLbSpeedButton1");
    EXPECT_EQ(CallNames(TakeCalls()), (std::vector<std::string>{"qxusbapi st_rdcard"}));
    EXPECT_EQ(Panel(1), "操作状态：无卡!");
    EXPECT_EQ(GLastResult, 255);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(TFrame, UnpluggedEncoderAnswersEveryUsbTestWithItsStatus) {
    // With the encoder unplugged, both USB buttons still make their calls and each shows the same
    // status text.
    Encoder("unplug");
    Click("btnLbSpeedButton1");
    EXPECT_EQ(Panel(1), "操作状态：无法获得USB设备参数，需安装设备及驱动.");
    Click("btnWriteCard");
    EXPECT_EQ(Panel(1), "操作状态：无法获得USB设备参数，需安装设备及驱动.");
    EXPECT_EQ(CallNames(TakeCalls()),
              (std::vector<std::string>{"qxusbapi st_rdcard", "qxusbapi st_wrkeycard"}));
}

TEST_F(TFrame, ClearEmptiesTheLog) {
    Encoder("reader 22 0123456789ABCDEF");
    Click("btnLbSpeedButton1");
    Click("btnLbSpeedButton1");
    EXPECT_EQ(LogLines().size(), 2u);
    // The N1 action empties the log, so the next read's line becomes the first.
    FForm->findChild<QAction*>("N1")->trigger();
    EXPECT_TRUE(LogLines().empty());
    Click("btnLbSpeedButton1");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"01234567"}));
}

TEST_F(TFrame, FieldsStopTypingAtTheirLimits) {
    // Each case sets the firmware and then the kind so the field is enabled, and brings forward
    // the tab that contains it so the visibility assertion holds; typing twenty digits must then
    // leave exactly limit characters.
    struct Case {
        const char* edit;
        int limit;
        int kind, firmware; // a cabinet card kind that enables the field
    } cases[] = {{"Edit2", 8, 0, 0}, {"Edit3", 6, 0, 0}, {"Edit4", 10, 0, 0}, {"Edit1", 10, 0, 0},
                 {"Edit5", 6, 0, 0}, {"Edit9", 8, 0, 0}, {"Edit11", 8, 0, 0}, {"Edit7", 10, 0, 0},
                 {"Edit8", 6, 1, 1}, {"Edit6", 6, 1, 0}, {"edt1", 6, 1, 0},   {"edLong", 12, 0, 0}};
    auto* tabs = Find<QTabWidget>("PageControl1");
    for (const auto& c : cases) {
        Find<QComboBox>("cmb1")->setCurrentIndex(c.firmware);
        Find<QComboBox>("ComboBox2")->setCurrentIndex(c.kind);
        auto* edit = Find<QLineEdit>(c.edit);
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(edit))
                tabs->setCurrentIndex(i);
        ASSERT_TRUE(edit->isVisible() && edit->isEnabled()) << c.edit;
        edit->clear();
        QTest::keyClicks(edit, "12345678901234567890");
        EXPECT_EQ(edit->text().size(), c.limit) << c.edit;
    }
    // The time field keeps the 12 characters the tool writes: typing cannot lengthen them, deleting works.
    Find<QComboBox>("ComboBox2")->setCurrentIndex(0);
    Click("Button3"); // the write sets the time field
    auto* time = Find<QLineEdit>("Edit7");
    ASSERT_EQ(Text("Edit7"), "261215133045");
    // end(false) moves the cursor to the end without selecting; at 12 characters, already past the
    // limit of 10, the typed 9 is dropped while Backspace still removes the last character,
    // leaving 11.
    time->end(false);
    QTest::keyClicks(time, "9");
    EXPECT_EQ(Text("Edit7"), "261215133045");
    QTest::keyClick(time, Qt::Key_Backspace);
    EXPECT_EQ(Text("Edit7"), "26121513304");
}
