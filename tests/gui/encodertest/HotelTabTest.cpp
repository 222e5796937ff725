/*
 * Drives the hotel tab of the encoder test window and checks what reaches the card libraries. Each
 * test sets fields, the card class box or the lock-type row, then clicks the write, read or beep
 * button. It then compares the recorded library calls, the log pane, the status panel and any
 * message boxes. By default the calls go over USB through qxusbapi; once a serial port is opened
 * the same functions go to tamrexapi instead. The chosen hotel row's lock code is the first
 * argument and is kept in GHotelLockCode, which later cabinet-row clicks reuse.
 */
#include "EncoderTestWindowFixture.h"

using THotelTab = TEncoderTestWindow;

namespace {

// The whole 75-character key card for the window's default fields, in write order: class letter,
// eight-character password, six-character room, ten-character check-out, ten-character check-in,
// six-character account, then a tail of 34 zeros. The first 1 + 8 + 6 + 10 + 10 + 6 = 41
// characters are everything before that tail, which is why the log checks compare only that
// prefix.
const std::string DefaultKeyCard = "A"
                                   "40725836"
                                   "010101"
                                   "0601031300" // check-out
                                   "0501021200" // check-in
                                   "100001" +
                                   std::string(34, '0');

} // namespace

// Edit1 holds the check-out text, which lands in the card right after the room and ahead of the
// check-in. The first argument 7 is the lock code of the default first row.
TEST_F(THotelTab, DefaultKeyCardGoesToTheUsbLibraryWithCheckOutFirst) {
    SetText("Edit1", "0601031300");
    Click("btnWriteCard");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Library, "qxusbapi");
    EXPECT_EQ(calls[0].Function, "st_wrkeycard");
    EXPECT_EQ(calls[0].Arguments, (std::vector<std::string>{"7", DefaultKeyCard}));
    EXPECT_EQ(calls[0].Arg(1).size(), 75u);
    // The write log shows only the first 41 characters, leaving out the zero tail.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"写卡数据:" + DefaultKeyCard.substr(0, 41)}));
    EXPECT_EQ(Panel(1), "操作状态：操作成功.");
    EXPECT_TRUE(FMessages.empty());
}

// Rows 0 to 5 are hotel rows. Each beep passes its row's code and leaves it in GHotelLockCode,
// which the cabinet-row test relies on.
TEST_F(THotelTab, EveryHotelRowPassesItsLockCode) {
    const int codes[] = {7, 20, 30, 10, 14, 15};
    for (int item = 0; item < 6; ++item) {
        ChooseLockType(item);
        // Button1 is the beep button, so dev_openbuzz carries nothing but the code.
        Click("Button1");
        auto calls = TakeCalls();
        ASSERT_EQ(calls.size(), 1u) << item;
        EXPECT_EQ(calls[0].Function, "dev_openbuzz");
        EXPECT_EQ(calls[0].Arguments, (std::vector<std::string>{std::to_string(codes[item])})) << item;
        EXPECT_EQ(GHotelLockCode, codes[item]);
    }
}

// Each case spoils one thing in the default fields: a field one or more characters short of the
// width the card layout needs, or a class text that names no writable class. Every case is refused
// by a single message box, before any library call and without a log line.
TEST_F(THotelTab, WrongClassOrFieldWidthIsRefusedBeforeAnyCall) {
    struct Case {
        const char* field;
        const char* text;
    } cases[] = {
        {"Edit3", "0101"},      // room of 4
        {"Edit2", "4072583"},   // password of 7
        {"Edit4", "050102120"}, // check-in of 9
        {"Edit5", "10000"},     // account of 5
        {"Edit1", "05010212"},  // check-out of 8
        {"ComboBox1", "C | 客人卡C"},
        {"ComboBox1", ""},
    };
    for (const auto& c : cases) {
        // A fresh form per case undoes the previous case's edit, so only one field is wrong at a
        // time.
        FForm.reset();
        FForm = std::make_unique<TForm1>();
        FForm->show();
        FMessages.clear();
        // The class box is edited as free text, not by index, so typed values that match no item
        // still reach the check.
        if (std::string(c.field) == "ComboBox1")
            Find<QComboBox>("ComboBox1")->setEditText(QString::fromUtf8(c.text));
        else
            SetText(c.field, QString::fromUtf8(c.text));
        Click("btnWriteCard");
        EXPECT_TRUE(TakeCalls().empty()) << c.field << " " << c.text;
        ASSERT_EQ(FMessages.size(), 1u) << c.field << " " << c.text;
        EXPECT_EQ(FMessages[0].Kind, TMessageKind::Box);
        EXPECT_EQ(FMessages[0].Title, "测试窗口");
        EXPECT_EQ(FMessages[0].Text, "检查输入是否正确！");
        EXPECT_TRUE(LogLines().empty());
    }
}

// A typed B that is no list item is still taken as class B: the card text starts with it, followed
// by the default password.
TEST_F(THotelTab, TypedClassBAndClassTextMatchingNoItemStillWriteAKeyCard) {
    Find<QComboBox>("ComboBox1")->setEditText("B");
    Click("btnWriteCard");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Function, "st_wrkeycard");
    EXPECT_EQ(calls[0].Arg(1).substr(0, 9), "B40725836");
}

// Index 2 of the class box is the cancel card. Edit3 is cut to two characters, which a key card
// would refuse. Row 1 has lock code 20, the only argument st_cancelkey receives, and the cancel
// writes no log line.
TEST_F(THotelTab, CancelCardOnUsbPassesOnlyTheLockCode) {
    Find<QComboBox>("ComboBox1")->setCurrentIndex(2);
    SetText("Edit3", "01"); // no field is tested for the cancel card
    ChooseLockType(1);
    Click("btnWriteCard");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Library, "qxusbapi");
    EXPECT_EQ(calls[0].Function, "st_cancelkey");
    EXPECT_EQ(calls[0].Arguments, (std::vector<std::string>{"20"}));
    EXPECT_TRUE(LogLines().empty());
    EXPECT_TRUE(FMessages.empty());
    EXPECT_EQ(Panel(1), "操作状态：操作成功.");
}

// With the serial port open, the cancel card is refused before any library call, by a message
// asking for USB.
TEST_F(THotelTab, CancelCardOverASerialPortIsRefused) {
    OpenSerialPort();
    Find<QComboBox>("ComboBox1")->setCurrentIndex(2);
    Click("btnWriteCard");
    EXPECT_TRUE(TakeCalls().empty());
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0].Title, "测试窗口");
    EXPECT_EQ(FMessages[0].Text, "串口编码器不能写注销卡，请选择USB！");
    EXPECT_TRUE(LogLines().empty());
}

// COM2 is chosen but never opened. Each button refuses on its own, the beep button with a
// different text from the two card buttons, and none of them calls a library or logs.
TEST_F(THotelTab, ClosedSerialPortIsRefusedWithItsMessage) {
    ChoosePort("COM2");
    struct Case {
        const char* button;
        const char* message;
    } cases[] = {
        {"btnWriteCard", "请打开串口！"},
        {"btnReadCard", "请打开串口！"},
        {"Button1", "请打开通讯口！"},
    };
    for (const auto& c : cases) {
        FMessages.clear();
        Click(c.button);
        ASSERT_EQ(FMessages.size(), 1u) << c.button;
        EXPECT_EQ(FMessages[0].Text, c.message) << c.button;
        EXPECT_TRUE(TakeCalls().empty()) << c.button;
    }
    EXPECT_TRUE(LogLines().empty());
}

// Once a serial port is open, all three buttons go to tamrexapi under the same function names, and
// the write still passes the default lock code 7.
TEST_F(THotelTab, OpenSerialPortTakesTheSerialLibrary) {
    OpenSerialPort();
    Click("btnWriteCard");
    Click("btnReadCard");
    Click("Button1");
    auto calls = TakeCalls();
    ASSERT_EQ(CallNames(calls), (std::vector<std::string>{"tamrexapi st_wrkeycard", "tamrexapi st_rdkeycard",
                                                          "tamrexapi dev_openbuzz"}));
    EXPECT_EQ(calls[0].Arg(0), "7");
    EXPECT_EQ(Panel(1), ""); // a successful beep leaves the status empty
}

// Each case stores a card for lock code 7 on the virtual encoder, moves the class box to index 2
// so any change made by the read is visible, and clears the log pane. A card starting with B
// selects index 1, one starting with A selects index 0, and any other first letter also selects
// index 1. The log shows at most 41 characters, so the nine-character X card is logged whole.
TEST_F(THotelTab, ReadSelectsTheClassOfTheCardAndLogsFortyOneCharacters) {
    struct Case {
        std::string card;
        int classIndex;
    } cases[] = {
        {"B40725836010101" + std::string(60, '0'), 1},
        {"A40725836010101" + std::string(60, '0'), 0},
        {"X40725836", 1}, // not a guest card
    };
    auto* classes = Find<QComboBox>("ComboBox1");
    for (const auto& c : cases) {
        Encoder("hotel 7 " + c.card);
        TakeCalls();
        classes->setCurrentIndex(2);
        Find<QTextEdit>("RichEdit1")->clear();
        Click("btnReadCard");
        auto calls = TakeCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Library, "qxusbapi");
        EXPECT_EQ(calls[0].Function, "st_rdkeycard");
        EXPECT_EQ(calls[0].Arg(0), "7");
        EXPECT_EQ(classes->currentIndex(), c.classIndex) << c.card;
        EXPECT_EQ(LogLines(), (std::vector<std::string>{"卡数据:" + c.card.substr(0, 41)}));
        EXPECT_EQ(Panel(1), "操作状态：操作成功.");
    }
}

TEST_F(THotelTab, ReadBufferIsThePasswordAndTheTailAndBoundsTheAnswer) {
    // A failing call leaves the buffer as the tool handed it.
    Encoder("fail st_rdkeycard 3");
    // With this four-character password the recorded buffer is 4 + 8 + 1 + 82 = 95 characters: the
    // Edit2 text, eight zeros, a 1 and 82 zeros.
    SetText("Edit2", "1234");
    Click("btnReadCard");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Arg(1), "1234"
                               "00000000"
                               "1" +
                                   std::string(82, '0'));

    // An answer longer than the buffer is cut to the buffer's 95 characters.
    const std::string longCard = "A" + std::string(150, '7');
    // The answer is 151 characters, longer than the buffer, and the log still shows only its first
    // 41.
    Encoder("hotel 7 " + longCard);
    Click("btnReadCard");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"卡数据:" + longCard.substr(0, 41)}));
}

// A blank-card result leaves the class box at index 2 and writes no log line; only the status
// panel changes.
TEST_F(THotelTab, FailedReadChangesNothingButTheStatus) {
    auto* classes = Find<QComboBox>("ComboBox1");
    classes->setCurrentIndex(2);
    Click("btnReadCard"); // nothing stored for lock code 7: a blank card
    EXPECT_EQ(Panel(1), "操作状态：空白卡");
    EXPECT_EQ(classes->currentIndex(), 2);
    EXPECT_TRUE(LogLines().empty());
}

// Result 8 of the write and result 4 of the beep each map to their own status text. A failed write
// still leaves its one log line.
TEST_F(THotelTab, FailedWriteStillLogsItsCardTextAndFailedBeepShowsItsStatus) {
    Encoder("fail st_wrkeycard 8");
    Click("btnWriteCard");
    EXPECT_EQ(Panel(1), "操作状态：密码错.");
    EXPECT_EQ(LogLines().size(), 1u);
    Encoder("fail dev_openbuzz 4");
    Click("Button1");
    EXPECT_EQ(Panel(1), "操作状态：通讯错误 .");
}

// Row 6 is no hotel row, so the write takes GHotelLockCode, which is still 0 at start, and the
// status reports an unsupported card type. After a beep on row 4 sets the code to 14, a write on
// row 9 passes 14.
TEST_F(THotelTab, CabinetRowKeepsTheLastHotelLockCode) {
    ChooseLockType(6);
    Click("btnWriteCard");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Arg(0), "0"); // no hotel test ran since start
    EXPECT_EQ(Panel(1), "操作状态：本接口不支持本卡类型.");

    ChooseLockType(4);
    Click("Button1");
    ChooseLockType(9);
    Click("btnWriteCard");
    calls = TakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].Function, "st_wrkeycard");
    EXPECT_EQ(calls[1].Arg(0), "14");
}
