/*
 * Drives the cabinet tab of the test window against the virtual encoder. Each test picks a card
 * kind and firmware in two combo boxes and presses the write, read or beep button. It then checks
 * the single library call read back from the journal, along with the log box, the status panel and
 * the globals the tab fills. SetUp selects a cabinet lock row first, so every call carries that
 * row's lock code as its first argument. Written card text is the fields laid out at fixed widths
 * followed by CardChecksum of that text, and a read maps the card's first two characters back onto
 * the kind combo.
 */
#include "CabinetChecksumUnit.h"
#include "CardTextsUnit.h"
#include "EncoderTestWindowFixture.h"

class TCabinetTab : public TEncoderTestWindow {
protected:
    void SetUp() override {
        TEncoderTestWindow::SetUp();
        ChooseLockType(6); // QxK-Alto, lock code 10
    }
    // Firmware is set before kind; when the kind index already equals the target, setting it again
    // emits no change, and the fields then follow the firmware switch, which reapplies the
    // enabling as FirmwareSwitchHidesTheCountAndReappliesTheTable shows.
    void ChooseKind(int kind, int firmware) {
        Find<QComboBox>("cmb1")->setCurrentIndex(firmware);
        Find<QComboBox>("ComboBox2")->setCurrentIndex(kind);
    }
    // Every pair of field and label: old, new, time, cabinet, area, key-card count.
    std::vector<bool> Enabled() {
        // A label whose state differs from its field is reported under the field's name while the
        // field's state is still returned, so one mismatch does not stop the comparison of the
        // whole row.
        std::vector<bool> on;
        const char* pairs[][2] = {{"Edit9", "Label18"}, {"Edit11", "Label23"}, {"Edit7", "Label16"},
                                  {"Edit8", "Label17"}, {"Edit6", "Label15"},  {"edt1", "lbl3"}};
        for (auto& pair : pairs) {
            bool field = Find<QLineEdit>(pair[0])->isEnabled();
            EXPECT_EQ(field, Find<QLabel>(pair[1])->isEnabled()) << pair[0];
            on.push_back(field);
        }
        return on;
    }
    // Twelve digits of two-digit year, month, day, hour, minute and second: the fixture's
    // EncodeDateTime values 2026, 12, 15, 13, 30, 45 become 26 12 15 13 30 45, just as 2027, 1, 2,
    // 3, 4, 5 become 270102030405 further down.
    static constexpr const char* Time = "261215133045"; // the fixture's clock
};

TEST_F(TCabinetTab, StartsWithTheSystemCardFields) {
    EXPECT_EQ(Find<QComboBox>("cmb1")->currentText().toStdString(), "QXLockerOS 2.6");
    EXPECT_EQ(Find<QComboBox>("ComboBox2")->currentText().toStdString(), "A1|系统卡");
    EXPECT_EQ(Text("Edit7"), "050102120000"); // longer than the typing limit
    EXPECT_TRUE(Find<QCheckBox>("chk1")->isChecked());
    // On the first firmware the system card enables only the old, new and time pairs, and the
    // count field stays shown although disabled.
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true, false, false, false}));
    EXPECT_FALSE(Find<QLineEdit>("edt1")->isHidden());
}

TEST_F(TCabinetTab, CardsAreWrittenWithTheirChecksum) {
    // Each case gives the text the write must build before its checksum; the 40725836 in the
    // password positions appears without this test typing it, and Time is the clock value each
    // write copies into the time field.
    struct Case {
        int kind, firmware;
        std::string text; // without checksum
    } cases[] = {
        {6, 1, "C1" + std::string(28, '0')},
        {0, 0,
         "A1"
         "40725836"
         "40725836" +
             std::string(Time)},
        {1, 0,
         "A2"
         "40725836"
         "01"
         "0000"
         "01" +
             std::string(Time)},
        {1, 1,
         "A2"
         "40725836"
         "010101"
         "01" +
             std::string(Time)},
        {4, 1,
         "B1"
         "40725836"
         "000000"
         "01" +
             std::string(Time)},
        {5, 0, "C1" + std::string(QxLockerOS26KeyCardCode) + "C1" + std::string(22, '0')},
        {6, 0,
         "C1"
         "0000"
         "C1" +
             std::string(22, '0')},
    };
    // The log is cleared before each write so the single line checked belongs to this case alone.
    for (const auto& c : cases) {
        ChooseKind(c.kind, c.firmware);
        Find<QTextEdit>("RichEdit1")->clear();
        Click("Button3");
        // The card text plus its checksum is what reaches the library, the log after its prefix,
        // and GCabinetCardData alike, while the option buffer is left empty.
        const std::string written = c.text + CardChecksum(c.text);
        auto calls = TakeCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Library, "qxusbapi");
        EXPECT_EQ(calls[0].Function, "qx50x_wrcard");
        // The arguments are the row's lock code, the full card text and an empty option.
        EXPECT_EQ(calls[0].Arguments, (std::vector<std::string>{"10", written, ""}));
        EXPECT_EQ(LogLines(), (std::vector<std::string>{"写卡数据:" + written}));
        EXPECT_EQ(GCabinetCardData, written);
        EXPECT_EQ(Panel(1), "操作状态：操作成功.");
        EXPECT_EQ(GOptionBuffer[0], '\0');
    }
    // The cancel card of other firmwares is its own checksum's example.
    ChooseKind(6, 1);
    // The loop ended on kind 6, so only the firmware changes here; the expected value pins the
    // checksum of 30 characters of text to a literal rather than to CardChecksum.
    Click("Button3");
    EXPECT_EQ(TakeCalls()[0].Arg(1), "C1" + std::string(28, '0') + "C1");
}

TEST_F(TCabinetTab, FieldsAreFittedToTheirWidths) {
    ChooseKind(1, 1); // setting card of other firmwares: cabinet ID and area ID
    // Each case types the cabinet, area and password fields and checks the password at 8
    // characters, cabinet at 6 and area at 2. Short values are padded with zeros on the left, so 7
    // becomes 000007 and 4072 becomes 00004072, while a long area keeps its last two characters,
    // so 123 becomes 23.
    struct Case {
        const char* cabinet;
        const char* area;
        const char* password;
        std::string fields; // positions 3 to 18
    } cases[] = {
        {"7", "5", "4072",
         "00004072"
         "000007"
         "05"},
        {"123456", "123", "40725836",
         "40725836"
         "123456"
         "23"},
    };
    for (const auto& c : cases) {
        SetText("Edit8", c.cabinet);
        SetText("Edit6", c.area);
        SetText("Edit11", c.password);
        Click("Button3");
        auto calls = TakeCalls();
        ASSERT_EQ(calls.size(), 1u);
        // substr(2, 16) skips the two-character kind prefix and stops before the time field.
        EXPECT_EQ(calls[0].Arg(1).substr(2, 16), c.fields);
    }
}

TEST_F(TCabinetTab, WriteAndChecksumDisplayReplaceTheTimeField) {
    // Whatever was typed into the time field is replaced by the clock when writing.
    SetText("Edit7", "9999");
    Click("Button3");
    EXPECT_EQ(Text("Edit7"), Time);

    // A new clock shows that the label click reads the clock again instead of reusing the value
    // the write stored.
    SetClock([] { return EncodeDateTime({2027, 1, 2, 3, 4, 5, 0}); });
    ChooseKind(4, 0); // area card: the area label is enabled
    // show(255) puts status 255's text into panel 1; the later check then proves the label click
    // leaves the panel alone, and the journal and log are emptied first.
    FForm->show(255);
    TakeCalls();
    Find<QTextEdit>("RichEdit1")->clear();
    // Clicking the enabled area label computes the checksum without writing: the log gets the bare
    // checksum, GCabinetCardData gets the text without it, and no library is called.
    QTest::mouseClick(Find<QLabel>("Label15"), Qt::LeftButton);
    EXPECT_EQ(Text("Edit7"), "270102030405");
    const std::string text = "B1"
                             "40725836"
                             "000000"
                             "01"
                             "270102030405";
    EXPECT_EQ(LogLines(), (std::vector<std::string>{CardChecksum(text)}));
    EXPECT_EQ(GCabinetCardData, text);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(Panel(1), "操作状态：无卡!"); // untouched
}

TEST_F(TCabinetTab, KeyCardCountLabelShowsTheChecksumToo) {
    ChooseKind(1, 0); // setting card of 2.6: key-card count enabled
    // The enabled count label logs the checksum in the same way the area label does.
    QTest::mouseClick(Find<QLabel>("lbl3"), Qt::LeftButton);
    EXPECT_EQ(LogLines().size(), 1u);
    ChooseKind(0, 0); // system card: both labels disabled, a click does nothing
    // Disabled labels receive the click but add no line, so the count stays at one.
    QTest::mouseClick(Find<QLabel>("lbl3"), Qt::LeftButton);
    QTest::mouseClick(Find<QLabel>("Label15"), Qt::LeftButton);
    EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(TCabinetTab, KindAndFirmwareEnableTheirFields) {
    // Each row lists the six pairs in Enabled's order; for example, the setting card on the first
    // firmware enables new, time, area and count, and on the other firmware it enables cabinet in
    // place of count.
    struct Case {
        int kind, firmware;
        std::vector<bool> on;
    } cases[] = {
        {5, 0, {false, false, false, false, false, false}}, {5, 1, {false, true, true, true, true, false}},
        {1, 0, {false, true, true, false, true, true}},     {1, 1, {false, true, true, true, true, false}},
        {6, 1, {false, false, false, false, false, false}}, {0, 1, {true, true, true, false, false, false}},
    };
    for (const auto& c : cases) {
        ChooseKind(c.kind, c.firmware);
        EXPECT_EQ(Enabled(), c.on) << c.kind << "/" << c.firmware;
    }
}

TEST_F(TCabinetTab, FirmwareSwitchHidesTheCountAndReappliesTheTable) {
    ChooseKind(1, 0);
    EXPECT_FALSE(Find<QLineEdit>("edt1")->isHidden());
    // Switching the firmware alone hides the count pair and reapplies the enabling for the
    // unchanged kind, which turns the cabinet field on; switching back reverses both.
    Find<QComboBox>("cmb1")->setCurrentIndex(1);
    EXPECT_TRUE(Find<QLineEdit>("edt1")->isHidden());
    EXPECT_TRUE(Find<QLabel>("lbl3")->isHidden());
    EXPECT_TRUE(Find<QLineEdit>("Edit8")->isEnabled()); // setting card of other firmwares
    Find<QComboBox>("cmb1")->setCurrentIndex(0);
    EXPECT_FALSE(Find<QLineEdit>("edt1")->isHidden());
    EXPECT_FALSE(Find<QLineEdit>("Edit8")->isEnabled());
}

TEST_F(TCabinetTab, ReadOptionIsFfOnlyOnUsbWithoutReadBeep) {
    // A failing call leaves the buffers as the tool handed them.
    struct Case {
        bool beep;
        const char* option;
    } cases[] = {{false, "FF"}, {true, ""}};
    // The read passes this new-password field as its second argument.
    SetText("Edit11", "40725836");
    for (const auto& c : cases) {
        // The option argument is FF only on USB with the read beep off, and it is empty when the
        // beep is on.
        Find<QCheckBox>("chk1")->setChecked(c.beep);
        Encoder("fail qx50x_rdcard 3");
        Click("Button4");
        auto calls = TakeCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Library, "qxusbapi");
        EXPECT_EQ(calls[0].Arguments, (std::vector<std::string>{"10", "40725836", c.option}));
        EXPECT_EQ(GOptionBuffer[0], '\0');
    }
    // Once the serial port is open the call goes to the serial library, and the option is empty
    // even with the beep off.
    OpenSerialPort();
    Find<QCheckBox>("chk1")->setChecked(false);
    Encoder("fail qx50x_rdcard 3");
    Click("Button4");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Library, "tamrexapi");
    EXPECT_EQ(calls[0].Arg(2), "");
}

TEST_F(TCabinetTab, SuccessfulReadLogsCardAndOptionAndChoosesTheKindQuietly) {
    // Writing the cancel card leaves it on the virtual encoder's card; the kind is then moved to
    // the system card so the read has a different kind to replace.
    ChooseKind(6, 1);
    Click("Button3"); // the cancel card, "C1" + 28 "0" + "C1"
    ChooseKind(0, 0);
    Find<QTextEdit>("RichEdit1")->clear();
    TakeCalls();
    Click("Button4");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Function, "qx50x_rdcard");
    // The card buffer holds all 32 characters including the checksum C1, but the log line shows
    // the first 30, then two spaces, then at most 12 characters of option, which gives the 44
    // bound.
    const std::string card = BufferText(GCardBuffer);
    ASSERT_EQ(card.substr(0, 32), "C1" + std::string(28, '0') + "C1");
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0].substr(0, 32), "C1" + std::string(28, '0') + "  ");
    EXPECT_LE(LogLines()[0].size(), 44u);
    EXPECT_EQ(Find<QComboBox>("ComboBox2")->currentIndex(), 5); // "C1" is read as the key card
    // The kind combo moved to 5 without its handler running, so the fields keep the system card's
    // pattern.
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true, false, false, false})); // no change handler
    EXPECT_EQ(Panel(1), "操作状态：操作成功.");
    EXPECT_EQ(GOptionBuffer[0], '\0');
}

TEST_F(TCabinetTab, ReadLogTakesTwelveCharactersOfTheOption) {
    // The 32-character card ends in the checksum 00, and the log keeps its first 30 characters, so
    // the literal below ends at the 5 before 00, then two spaces and the 12 option characters; the
    // B1 prefix selects kind 4.
    Encoder("cabinet 10 B1407258360000000526121513304500");
    Click("Button4");
    ASSERT_EQ(LogLines().size(), 1u);
    // The virtual encoder answers the card's time field in the option buffer.
    EXPECT_EQ(LogLines()[0], "B1407258360000000526121513304"
                             "5"
                             "  "
                             "261215133045");
    EXPECT_EQ(Find<QComboBox>("ComboBox2")->currentIndex(), 4);
}

TEST_F(TCabinetTab, FailedReadShowsItsStatusWithoutLogButMayChangeTheKind) {
    // The injected failure also places the card text B0123, and although nothing is logged, the
    // kind combo still follows its prefix to index 3 and GLastResult keeps the status.
    Encoder("fail qx50x_rdcard 255 B0123");
    Click("Button4");
    EXPECT_EQ(Panel(1), "操作状态：无卡!");
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(Find<QComboBox>("ComboBox2")->currentIndex(), 3);
    EXPECT_EQ(GLastResult, 255);
}

TEST_F(TCabinetTab, FailedWriteStillLogsTheCardText) {
    // A write failing with status 10 still logs the text it sent and records the status in
    // GLastResult.
    Encoder("fail qx50x_wrcard 10");
    Click("Button3");
    EXPECT_EQ(Panel(1), "操作状态：数据校验错.");
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0], "写卡数据:" + GCabinetCardData);
    EXPECT_EQ(GLastResult, 10);
}

TEST_F(TCabinetTab, ClosedSerialPortIsRefused) {
    // COM4 is chosen but never opened, so each button is refused with a message before any library
    // call, and the beep's message text differs from the one for read and write.
    ChoosePort("COM4");
    struct Case {
        const char* button;
        const char* message;
    } cases[] = {
        {"Button3", "请先打开通讯端口！"},
        {"Button4", "请先打开通讯端口！"},
        {"Button2", "请打开通讯口！"},
    };
    for (const auto& c : cases) {
        FMessages.clear();
        Click(c.button);
        ASSERT_EQ(FMessages.size(), 1u) << c.button;
        EXPECT_EQ(FMessages[0].Title, "测试窗口");
        EXPECT_EQ(FMessages[0].Text, c.message);
        EXPECT_TRUE(TakeCalls().empty()) << c.button;
    }
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(TCabinetTab, BeepShowsSuccessOnUsbOnly) {
    // On USB the beep sets panel 1 to status 0's text; over the serial port a successful beep
    // passes only the lock code and leaves panel 1 empty, while a failure with status 4 still
    // shows that status's text.
    Click("Button2");
    EXPECT_EQ(Panel(1), "操作状态：操作成功.");
    OpenSerialPort();
    Click("Button2");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Library, "tamrexapi");
    EXPECT_EQ(calls[0].Arguments, (std::vector<std::string>{"10"}));
    EXPECT_EQ(Panel(1), "");
    Encoder("fail dev_openbuzz 4");
    Click("Button2");
    EXPECT_EQ(Panel(1), "操作状态：通讯错误 .");
}

TEST_F(TCabinetTab, EveryCabinetRowPassesItsLockCode) {
    // Rows 6 to 9 map to lock codes 10, 20, 23 and 15 in turn, and the hotel lock code stays 0
    // throughout.
    const int codes[] = {10, 20, 23, 15};
    for (int row = 0; row < 4; ++row) {
        ChooseLockType(6 + row);
        Click("Button3");
        auto calls = TakeCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Arg(0), std::to_string(codes[row]));
    }
    EXPECT_EQ(GHotelLockCode, 0);
}
