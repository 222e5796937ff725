/*
 * Drives the MIFARE tab of the encoder test window against the virtual encoder and checks the
 * qxusbapi calls, the status panel, the log pane and message boxes. Writing (Button5) and reading
 * (Button6) share one opening sequence: load the key from edLong, halt, select the card, then
 * authenticate against the sector trailer of the block in edLdz. The block call follows, then a
 * beep, which comes only after a successful block call. A failed step ends the chain, so the
 * recorded call list shows how far a click got. Button7 beeps on its own, UpDown1 steps the block
 * number, and the tab keeps to USB and lock code 30 even with a serial port or cabinet row chosen.
 */
#include "EncoderTestWindowFixture.h"

#include "UpDownUnit.h"

class TMifareTab : public TEncoderTestWindow {
protected:
    // Switches to the MIFARE page before each test so that its controls are the ones clicked.
    void SetUp() override {
        TEncoderTestWindow::SetUp();
        Find<QTabWidget>("PageControl1")->setCurrentWidget(Find<QWidget>("TabSheet3"));
    }
    void Block(const QString& text) { SetText("edLdz", text); }

    // Thirty-two hex digits, one 16-byte block.
    const std::string Data = "00112233445566778899AABBCCDDEEFF";
    // The default key FFFFFFFFFFFF filled with zeros to the 48 characters st_loadkey receives.
    const std::string TransportKeyText = "FFFFFFFFFFFF" + std::string(36, '0');
};

TEST_F(TMifareTab, StartsWithTheTransportKeyAndBlockOne) {
    EXPECT_EQ(Text("edLong"), "FFFFFFFFFFFF");
    EXPECT_EQ(Text("edLdz"), "1");
    EXPECT_EQ(Text("edVipNo"), "");
}

// Block 5 lies in sector 1, whose trailer is block 7. The select gets 82 and a serial buffer, and
// authentication reuses that buffer as the select left it. The write gets block 5, length 16, and
// the 32 data digits plus 18 zeros, 50 characters in all.
TEST_F(TMifareTab, WriteRunsTheOpeningSequenceThenWritesAndBeeps) {
    Block("5");
    SetText("edVipNo", QString::fromStdString(Data));
    Click("Button5");
    auto calls = TakeCalls();
    ASSERT_EQ(CallNames(calls), (std::vector<std::string>{"qxusbapi st_loadkey", "qxusbapi m1_halt",
                                                          "qxusbapi m1_hiselect", "qxusbapi m1_authkey",
                                                          "qxusbapi st_wrcard", "qxusbapi dev_openbuzz"}));
    EXPECT_EQ(calls[0].Arguments, (std::vector<std::string>{"30", "0", TransportKeyText}));
    EXPECT_EQ(calls[2].Arg(0), "82");
    EXPECT_EQ(calls[3].Arg(0), "96");
    EXPECT_EQ(calls[3].Arg(1), calls[2].Arg(1)); // the serial number as the select left it
    EXPECT_EQ(calls[3].Arg(2), "7");
    EXPECT_EQ(calls[4].Arguments, (std::vector<std::string>{"30", "5", "16", Data + std::string(18, '0')}));
    EXPECT_EQ(calls[5].Arguments, (std::vector<std::string>{"30"}));
    EXPECT_EQ(Panel(1), "操作状态：操作成功.");
    EXPECT_TRUE(LogLines().empty());

    // The read runs the same opening sequence, and st_rdcard gets the same block and length. The
    // block read back is logged and compared in upper case.
    Click("Button6");
    calls = TakeCalls();
    ASSERT_EQ(CallNames(calls), (std::vector<std::string>{"qxusbapi st_loadkey", "qxusbapi m1_halt",
                                                          "qxusbapi m1_hiselect", "qxusbapi m1_authkey",
                                                          "qxusbapi st_rdcard", "qxusbapi dev_openbuzz"}));
    EXPECT_EQ(calls[4].Arg(0), "30");
    EXPECT_EQ(calls[4].Arg(1), "5");
    EXPECT_EQ(calls[4].Arg(2), "16");
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(QString::fromStdString(LogLines()[0]).toUpper().toStdString(), Data);
}

// The trailer asked for matches (block / 4) * 4 + 3 with integer division truncating toward zero.
// So 5 gives 7, 60 gives 63, 64 gives 67, and -1 gives 0 * 4 + 3 = 3.
TEST_F(TMifareTab, BlocksAuthenticateThroughTheirSectorTrailer) {
    struct Case {
        const char* block;
        const char* trailer;
    } cases[] = {{"1", "3"}, {"5", "7"}, {"60", "63"}, {"0", "3"}, {"-1", "3"}, {"64", "67"}};
    for (const auto& c : cases) {
        Block(c.block);
        Click("Button5");
        auto calls = TakeCalls();
        ASSERT_GE(calls.size(), 4u) << c.block;
        EXPECT_EQ(calls[3].Function, "m1_authkey");
        EXPECT_EQ(calls[3].Arg(2), c.trailer) << c.block;
    }
}

// The window does not limit the block number, so the library answers for these blocks. Block -1
// authenticates through trailer 3, yet its write comes back with the same address-error status
// that 64 gets at authentication. Whenever the write is reached, its block argument is the text as
// typed.
TEST_F(TMifareTab, BlocksOutsideTheCardAreHandedOnAndAnsweredByTheLibrary) {
    struct Case {
        const char* block;
        std::vector<std::string> calls;
        const char* status;
    } cases[] = {
        // block 0 holds the UID: the card refuses the write
        {"0", {"st_loadkey", "m1_halt", "m1_hiselect", "m1_authkey", "st_wrcard"}, "操作状态：写失败!"},
        // block 64 lies beyond a 1K card: its trailer 67 is not on the card
        {"64", {"st_loadkey", "m1_halt", "m1_hiselect", "m1_authkey"}, "操作状态：地址错 ."},
        {"-1", {"st_loadkey", "m1_halt", "m1_hiselect", "m1_authkey", "st_wrcard"}, "操作状态：地址错 ."},
    };
    for (const auto& c : cases) {
        Block(c.block);
        Click("Button5");
        auto calls = TakeCalls();
        std::vector<std::string> functions;
        for (const auto& call : calls)
            functions.push_back(call.Function);
        EXPECT_EQ(functions, c.calls) << c.block;
        if (functions.size() == 5) {
            EXPECT_EQ(calls[4].Arg(1), c.block);
        }
        EXPECT_EQ(Panel(1), c.status) << c.block;
    }
}

TEST_F(TMifareTab, WriteToATrailerIsRefusedButItsReadRuns) {
    // Writing any trailer block is refused by a dialog naming the block, before the key load.
    // Reading block 7 is allowed and runs the full six-call sequence.
    for (const char* block : {"3", "7", "63"}) {
        FMessages.clear();
        Block(block);
        Click("Button5");
        EXPECT_TRUE(TakeCalls().empty()) << block;
        ASSERT_EQ(FMessages.size(), 1u);
        EXPECT_EQ(FMessages[0].Kind, TMessageKind::Dialog);
        EXPECT_EQ(FMessages[0].Title, "encodertest");
        EXPECT_EQ(FMessages[0].Text, std::string(block) + "块为密码块");
    }
    Block("7");
    Click("Button6");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[4].Function, "st_rdcard");
    EXPECT_EQ(calls[4].Arg(1), "7");
    ASSERT_EQ(LogLines().size(), 1u);
    // Key A reads back as zeros; access bits and key B of a factory trailer follow.
    EXPECT_EQ(QString::fromStdString(LogLines()[0]).toUpper().toStdString(),
              "000000000000FF078069FFFFFFFFFFFF");
}

// The two buttons convert the block text at different points. The write converts it first and
// stops before any call. The read converts it only after the select, so the load, halt and select
// run before the conversion error appears. Both show the same error text and log nothing.
TEST_F(TMifareTab, NonIntegerBlockStopsWriteBeforeAnyCallAndReadBeforeAuthentication) {
    Block("abc");
    Click("Button5");
    EXPECT_TRUE(TakeCalls().empty());
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0].Kind, TMessageKind::Error);
    EXPECT_EQ(FMessages[0].Text, "'abc' is not a valid integer value");

    FMessages.clear();
    Click("Button6");
    EXPECT_EQ(CallNames(TakeCalls()),
              (std::vector<std::string>{"qxusbapi st_loadkey", "qxusbapi m1_halt", "qxusbapi m1_hiselect"}));
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0].Text, "'abc' is not a valid integer value");
    EXPECT_TRUE(LogLines().empty());
}

// A six-digit key text is filled with zeros to 48 characters, so the six-byte key used is
// A0A1A2000000, which differs from the card's transport key. Authentication fails, and neither
// write nor beep follows.
TEST_F(TMifareTab, ShortKeyActsAsFilledWithZerosAndFailsAuthentication) {
    SetText("edLong", "A0A1A2");
    Click("Button5");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 4u); // no write, no beep
    EXPECT_EQ(calls[0].Arg(2), "A0A1A2" + std::string(36, '0'));
    EXPECT_EQ(calls[0].Arg(2).substr(0, 12), "A0A1A2000000");
    EXPECT_EQ(calls[3].Function, "m1_authkey");
    EXPECT_EQ(Panel(1), "操作状态：密码错误!");
}

// Builds a 1024-byte card image of 16 sectors, each four 16-byte blocks. Block 0 gets the UID and
// its XOR check byte, and every sector's last block gets the factory trailer. The first six bytes
// of block 3, sector 0's trailer, are then replaced by A0A1A2A3A4A5. Block 1, the default, belongs
// to sector 0, so the transport key fails there for both write and read; only the matching key in
// edLong lets the write run through to its beep.
TEST_F(TMifareTab, CardWithAnotherKeyFailsAuthenticationAndOnlyItsKeyOpensIt) {
    // A 1K image whose sector 0 trailer carries key A A0A1A2A3A4A5.
    std::string image(1024, '\0');
    const unsigned char uid[] = {0x11, 0x22, 0x33, 0x44, 0x11 ^ 0x22 ^ 0x33 ^ 0x44};
    std::copy(std::begin(uid), std::end(uid), image.begin());
    const unsigned char factory[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                     0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The trailer of sector s starts at byte (4s + 3) * 16: byte 48 for sector 0 and byte 1008 for
    // sector 15.
    for (int sector = 0; sector < 16; ++sector)
        std::copy(std::begin(factory), std::end(factory), image.begin() + (sector * 4 + 3) * 16);
    const unsigned char keyA[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    std::copy(std::begin(keyA), std::end(keyA), image.begin() + 3 * 16);
    // The image is written to a file and placed on the virtual encoder, and the calls made while
    // placing it are discarded.
    FDir.Write("other-key.mfd", image);
    Encoder("place " + FDir.File("other-key.mfd"));
    TakeCalls();

    SetText("edVipNo", QString::fromStdString(Data));
    Click("Button5");
    EXPECT_EQ(CallNames(TakeCalls()),
              (std::vector<std::string>{"qxusbapi st_loadkey", "qxusbapi m1_halt", "qxusbapi m1_hiselect",
                                        "qxusbapi m1_authkey"}));
    EXPECT_EQ(Panel(1), "操作状态：密码错误!");
    Click("Button6");
    EXPECT_EQ(TakeCalls().size(), 4u);
    EXPECT_TRUE(LogLines().empty());

    SetText("edLong", "A0A1A2A3A4A5");
    Click("Button5");
    EXPECT_EQ(TakeCalls().size(), 6u);
    EXPECT_EQ(Panel(1), "操作状态：操作成功.");
}

// With no card present the select fails and the chain stops there; the serial buffer handed to the
// select is 50 zeros.
TEST_F(TMifareTab, NoCardStopsAtTheSelect) {
    Encoder("remove");
    TakeCalls();
    Click("Button6");
    auto calls = TakeCalls();
    ASSERT_EQ(CallNames(calls),
              (std::vector<std::string>{"qxusbapi st_loadkey", "qxusbapi m1_halt", "qxusbapi m1_hiselect"}));
    EXPECT_EQ(calls[2].Arguments, (std::vector<std::string>{"82", std::string(50, '0')}));
    EXPECT_EQ(Panel(1), "操作状态：无卡!");
    EXPECT_TRUE(LogLines().empty());
}

// An unplugged encoder fails at the first call, the key load, and the beep button then shows the
// same status.
TEST_F(TMifareTab, UnpluggedEncoderStopsAtTheKeyLoad) {
    Encoder("unplug");
    Click("Button5");
    EXPECT_EQ(CallNames(TakeCalls()), (std::vector<std::string>{"qxusbapi st_loadkey"}));
    EXPECT_EQ(Panel(1), "操作状态：无法获得USB设备参数，需安装设备及驱动.");
    Click("Button7");
    EXPECT_EQ(Panel(1), "操作状态：无法获得USB设备参数，需安装设备及驱动.");
}

// Seven calls: one from the beep button and six from the write. All of them go to qxusbapi with
// lock code 30, despite the COM1 port and the cabinet row.
TEST_F(TMifareTab, SerialPortOrCabinetRowStillUsesUsbAndLockCodeThirty) {
    ChoosePort("COM1");
    ChooseLockType(7);
    Click("Button7");
    Click("Button5");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 7u);
    for (const auto& call : calls)
        EXPECT_EQ(call.Library, "qxusbapi") << call.Function;
    EXPECT_EQ(calls[0].Arguments, (std::vector<std::string>{"30"}));
    EXPECT_EQ(calls[1].Arg(0), "30");
    EXPECT_EQ(calls[5].Arg(0), "30");
    EXPECT_EQ(GCabinetLockCode, 0); // the MIFARE tests copy no lock code
}

// Four digits are filled with 28 zeros to a 32-digit block, then get the same 18 zeros as every
// write, 50 characters in all.
TEST_F(TMifareTab, ShortDataIsFilledUpToThirtyTwo) {
    SetText("edVipNo", "12AB");
    Click("Button5");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[4].Arg(3), "12AB" + std::string(28, '0') + std::string(18, '0'));
}

// Result 241 from st_wrcard ends the sequence after the write, so the call list has five entries
// and no beep.
TEST_F(TMifareTab, FailedWriteSkipsTheBeep) {
    Encoder("fail st_wrcard 241");
    Click("Button5");
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[4].Function, "st_wrcard");
    EXPECT_EQ(Panel(1), "操作状态：写失败!");
}

TEST_F(TMifareTab, BeepShowsSuccess) {
    Click("Button7");
    EXPECT_EQ(Panel(1), "操作状态：操作成功.");
}

// The arrows keep the block within 1..63. Stepping up from 63 stays at 63, stepping down from 1
// stays at 1, stepping down from 70 gives 63, and text that is no number steps up to 1.
TEST_F(TMifareTab, ArrowsStepWithinOneToSixtyThree) {
    auto* upDown = Find<TUpDown>("UpDown1");
    struct Case {
        const char* text;
        int steps;
        const char* result;
    } cases[] = {{"1", 1, "2"}, {"63", 1, "63"}, {"1", -1, "1"}, {"70", -1, "63"}, {"abc", 1, "1"}};
    for (const auto& c : cases) {
        Block(c.text);
        upDown->stepBy(c.steps);
        EXPECT_EQ(Text("edLdz"), c.result) << c.text << " " << c.steps;
    }
}
