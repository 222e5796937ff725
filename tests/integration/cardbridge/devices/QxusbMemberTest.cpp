// The MIFARE member device on the virtual encoder, through the libraries as the host binds them.
#include "QxusbMemberUnit.h"

#include "CodePageUnit.h"
#include "LogFileUnit.h"
#include "OptionUnit.h"
#include "VirtualEncoderTestSupport.h"

#include <climits>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// Fills text with zero bytes up to size, 16 by default, the width of one MIFARE block; text must
// not be longer than size.
std::string Bytes(const std::string& text, size_t size = 16) {
    return text + std::string(size - text.size(), '\0');
}

// Turns each byte into two upper-case hex digits, high nibble first. For example '1' (0x31)
// becomes 31, so a 16-byte block becomes the 32-digit text that the library calls are journaled
// with.
std::string UpperHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes)
        hex += std::string{digits[b >> 4], digits[b & 15]};
    return hex;
}

} // namespace

class QxusbMemberTest : public TVirtualEncoderTest {
protected:
    // Each test starts with options set to USB, a fresh log file, and a blank card with UID
    // 11223344 on the virtual encoder. Calls() drops the journal entries that this setup produced.
    void SetUp() override {
        TVirtualEncoderTest::SetUp();
        GOption = std::make_unique<TOption>(Dir.File("Option.ini"));
        GOption->PortName = "USB";
        GLogFile = std::make_unique<TLogFile>(Dir.File("20260101.LOG"));
        Ve({"place", "--blank", "--uid", "11223344"});
        Calls();
    }
    // The globals are cleared so that the next test's SetUp starts without this test's options,
    // log or dialog hook.
    void TearDown() override {
        GLogFile.reset();
        GOption.reset();
        GShowMemberOptionForm = nullptr;
        TVirtualEncoderTest::TearDown();
    }

    // The log's entries without their time stamps, as UTF-8; emptied.
    std::vector<std::string> LogLines() {
        std::string text = Cp936ToUtf8(Dir.Read("20260101.LOG"));
        Dir.Write("20260101.LOG", "");
        std::vector<std::string> lines;
        size_t start = 0, end;
        while ((end = text.find("\r\n", start)) != std::string::npos) {
            // Each entry ends in CRLF and begins with a 20-character time stamp, which is cut off;
            // any text after the last CRLF is dropped.
            lines.push_back(text.substr(start + 20, end - start - 20));
            start = end + 2;
        }
        return lines;
    }

    // Reads with false first and -1 last. The member device fills only the card number, so the
    // other outputs must stay empty.
    bool Read(std::string& cardNo) {
        std::string password, expireDate, guestName, score;
        bool ok = Device.ReadCard(false, cardNo, password, expireDate, guestName, score, -1);
        EXPECT_EQ(password + expireDate + guestName + score, "");
        return ok;
    }

    TQxusbMember Device;
};

// With no Sector set here the block is 16, and authentication names trailer 19. The extra write
// arguments x, y, z and 11 leave no trace on the card. The twelve calls are the six-step write and
// the six-step read, each ending with a beep. The block text in both is 3132333435363738, the
// ASCII of 12345678, followed by 16 zeros for the eight padding bytes.
TEST_F(QxusbMemberTest, WritesTheCardNumberIntoBlock16AndReadsItBack) {
    Ve({"place", "--blank"});
    Calls();
    ASSERT_TRUE(Device.WriteCard("12345678", "x", "y", "z", 11));
    EXPECT_EQ(Block(16), std::string("12345678") + std::string(8, '\0'));
    std::string cardNo;
    ASSERT_TRUE(Read(cardNo));
    EXPECT_EQ(cardNo, "12345678");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"写卡成功,卡号为:12345678", "读卡成功,卡号为:12345678"}));

    auto calls = Calls();
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[0], "qxusbapi st_loadkey(30, 0, \"FFFFFFFFFFFF" + std::string(36, '0') + "\") = 0");
    EXPECT_EQ(calls[1].rfind("qxusbapi m1_halt() = ", 0), 0u);
    EXPECT_EQ(calls[2].rfind("qxusbapi m1_hiselect(82, ", 0), 0u);
    EXPECT_EQ(calls[3].rfind("qxusbapi m1_authkey(96, ", 0), 0u);
    EXPECT_NE(calls[3].find(", 19) = 0"), std::string::npos) << calls[3];
    EXPECT_EQ(calls[4],
              "qxusbapi st_wrcard(30, 16, 16, \"3132333435363738" + std::string(16, '0') + "\") = 0");
    EXPECT_EQ(calls[5], "qxusbapi dev_openbuzz(30) = 0");
    EXPECT_EQ(calls[10],
              "qxusbapi st_rdcard(30, 16, 16, \"3132333435363738" + std::string(16, '0') + "\") = 0");
    EXPECT_EQ(calls[11], "qxusbapi dev_openbuzz(30) = 0");
}

// Numbers longer than 16 bytes are cut to 16, and shorter ones are padded with zero bytes. The
// Chinese text is stored in code page 936, 8 + 2 = 10 bytes, and read back as UTF-8. Blanks and
// tabs are kept in the block but trimmed from the number that is read, while the log lines carry
// the text as written and as read.
TEST_F(QxusbMemberTest, CardNumbersOfEveryLengthAndCodePage) {
    const std::string chinese = "会员卡号12"; // eight code page 936 bytes and two digits
    struct Case {
        std::string written, block, read;
    } cases[] = {
        {"", Bytes(""), ""},
        {"1234567890ABCDEF", "1234567890ABCDEF", "1234567890ABCDEF"},
        {"1234567890ABCDEFG", "1234567890ABCDEF", "1234567890ABCDEF"},
        {"1234567890ABCDEFGHIJ", "1234567890ABCDEF", "1234567890ABCDEF"},
        {chinese, Bytes(Utf8ToCp936(chinese)), chinese},
        {"  12 34\t", Bytes("  12 34\t"), "12 34"},
    };
    for (const auto& c : cases) {
        Calls();
        ASSERT_TRUE(Device.WriteCard(c.written, "", "", "", -1)) << c.written;
        EXPECT_EQ(Block(16), c.block) << c.written;
        auto calls = Calls();
        ASSERT_GE(calls.size(), 5u);
        EXPECT_EQ(calls[4], "qxusbapi st_wrcard(30, 16, 16, \"" + UpperHex(c.block) + "\") = 0");
        std::string cardNo;
        ASSERT_TRUE(Read(cardNo)) << c.written;
        EXPECT_EQ(cardNo, c.read);
        EXPECT_EQ(LogLines(),
                  (std::vector<std::string>{"写卡成功,卡号为:" + c.written, "读卡成功,卡号为:" + c.read}));
    }
}

// The block holds hex 31 32 00 33. The zero byte after 1 and 2 ends the number, so the 3 behind it
// is ignored.
TEST_F(QxusbMemberTest, ReadStopsAtAZeroInsideTheBlock) {
    ASSERT_EQ(Prepare(19), 0);
    ASSERT_EQ(WriteHex(16, "31320033" + std::string(24, '0')), 0);
    std::string cardNo;
    ASSERT_TRUE(Read(cardNo));
    EXPECT_EQ(cardNo, "12");
}

// Sector 0 maps to block 0 and trailer 3. Block 0 holds the UID, here the ASCII bytes 1234, and
// the card refuses to write it.
TEST_F(QxusbMemberTest, SectorZeroReadsTheManufacturerBlockAndCannotWriteIt) {
    GOption->Sector = 0;
    Ve({"place", "--blank", "--uid", "31323334"});
    Calls();
    std::string cardNo;
    ASSERT_TRUE(Read(cardNo));
    EXPECT_EQ(cardNo, "1234") << "UID bytes, then BCC, SAK and ATQA below 33";
    EXPECT_FALSE(Device.WriteCard("9", "", "", "", -1));
    EXPECT_EQ(LogLines().back(), "写卡失败:操作状态：写失败!");
    auto calls = Calls();
    EXPECT_NE(calls[3].find(", 3) = 0"), std::string::npos) << calls[3];
    EXPECT_EQ(calls[4].rfind("qxusbapi st_rdcard(30, 0, 16, ", 0), 0u) << calls[4];
}

// Each case first restores a plugged encoder with a blank card, then spoils it: the card removed,
// the encoder unplugged, or sector 4's trailer given another key A. A failed write and a failed
// read each log their own line with the same status text, and the failed read leaves the card
// number empty.
TEST_F(QxusbMemberTest, FailuresAreLoggedWithTheirStatusText) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> setup;
        std::string statusText;
    } cases[] = {
        {"no card", {{"remove"}}, "操作状态：无卡!"},
        {"encoder unplugged", {{"unplug"}}, "操作状态：无法获得USB设备参数，需安装设备及驱动."},
        // The failed authentication leaves the card unauthenticated for the block call.
        {"sector with another key", {}, "操作状态：未验证密码!"},
    };
    for (const auto& c : cases) {
        Ve({"plug"});
        Ve({"place", "--blank", "--uid", "11223344"});
        if (std::string(c.name) == "sector with another key") {
            ASSERT_EQ(Prepare(19), 0);
            ASSERT_EQ(WriteHex(19, "A0A1A2A3A4A5FF078069FFFFFFFFFFFF"), 0);
        }
        for (const auto& arguments : c.setup)
            Ve(arguments);
        LogLines();
        EXPECT_FALSE(Device.WriteCard("12345678", "", "", "", -1)) << c.name;
        std::string cardNo;
        EXPECT_FALSE(Read(cardNo)) << c.name;
        EXPECT_EQ(cardNo, "") << c.name;
        EXPECT_EQ(LogLines(),
                  (std::vector<std::string>{"写卡失败:" + c.statusText, "读卡失败:" + c.statusText}))
            << c.name;
    }
}

// Setting GOption->Key to the trailer's key A lets both the write and the read through.
TEST_F(QxusbMemberTest, TheOwnKeyOfTheOptionsOpensASectorWithAnotherKey) {
    ASSERT_EQ(Prepare(19), 0);
    ASSERT_EQ(WriteHex(19, "A0A1A2A3A4A5FF078069FFFFFFFFFFFF"), 0);
    GOption->Key = "A0A1A2A3A4A5";
    ASSERT_TRUE(Device.WriteCard("777", "", "", "", -1));
    std::string cardNo;
    ASSERT_TRUE(Read(cardNo));
    EXPECT_EQ(cardNo, "777");
}

// The card is selected with 0x26 and then halted. The write still succeeds, so the device's own
// opening sequence reaches a halted card.
TEST_F(QxusbMemberTest, AHaltedCardIsWokenUp) {
    std::array<char, 51> serial{};
    std::snprintf(serial.data(), serial.size(), "%s", std::string(50, '0').c_str());
    ASSERT_EQ(GQxusbApi.m1_hiselect(0x26, serial.data()), 0);
    ASSERT_EQ(GQxusbApi.m1_halt(), 0);
    EXPECT_TRUE(Device.WriteCard("42", "", "", "", -1));
    EXPECT_EQ(Block(16), Bytes("42"));
}

// In each case st_rdcard returns 0 with the given buffer. The buffer is decoded two digits at a
// time, and the logged message names the first pair that is not hex. So 31323334 runs out after
// four bytes and names an empty pair, 3132G4 names G4, and the odd-length 313 names its lone 3.
TEST_F(QxusbMemberTest, BlockTextsThatAreNotHexFailTheRead) {
    struct Case {
        const char* buffer;
        std::string logLine;
    } cases[] = {
        {"31323334", "'' is not a valid hexadecimal number"},
        {"3132G4", "'G4' is not a valid hexadecimal number"},
        {"313", "'3' is not a valid hexadecimal number"},
    };
    for (const auto& c : cases) {
        Ve({"fail", "st_rdcard", "0", c.buffer});
        std::string cardNo;
        EXPECT_FALSE(Read(cardNo)) << c.buffer;
        EXPECT_EQ(cardNo, "");
        EXPECT_EQ(LogLines(), std::vector<std::string>{c.logLine});
    }
}

// Only result & 0xFFFF decides the outcome. 65536 is 0x10000, whose low half is 0, so the read
// succeeds. In the table, 0xFFFF and -1 (low half 0xFFFF) give the other-error text, and
// 0x7FFF0001 (low half 1) gives the failure text.
TEST_F(QxusbMemberTest, OnlyTheLow16BitsOfAResultCount) {
    Ve({"fail", "st_rdcard", "65536", "3132" + std::string(28, '0')});
    std::string cardNo;
    EXPECT_TRUE(Read(cardNo));
    EXPECT_EQ(cardNo, "12");
    Ve({"fail", "st_wrcard", "65791"}); // 0x100FF: no card in the low half
    EXPECT_FALSE(Device.WriteCard("1", "", "", "", -1));
    EXPECT_EQ(LogLines().back(), "写卡失败:操作状态：无卡!");

    struct Case {
        int32_t result;
        const char* text;
    } cases[] = {{0x000100FF, "操作状态：无卡!"},
                 {0x0000FFFF, "操作状态：其他错误!"},
                 {0x00010000, "操作状态：操作成功."},
                 {-1, "操作状态：其他错误!"},
                 {0x7FFF0001, "操作状态：失败."}};
    for (const auto& c : cases)
        EXPECT_EQ(TQxusbMember::StatusText(c.result), c.text) << c.result;
}

// Each encoder call is delayed by 300 ms, and the write runs on its own thread. The journal is
// polled every 5 ms, up to 2000 times, until m1_authkey appears. The card file is then deleted
// while st_wrcard is still pending, so the write must fail with the no-card status and the card
// file stays gone.
TEST_F(QxusbMemberTest, ACardTakenAwayDuringTheWriteIsReportedAsNoCard) {
    Ve({"delay", "300"});
    bool written = true;
    std::thread writer([&] { written = Device.WriteCard("12345678", "", "", "", -1); });
    // The card leaves after the authentication, while the write waits for the encoder.
    std::string journal;
    for (int i = 0; i < 2000 && journal.find("m1_authkey") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        journal = Dir.Read("encoder/calls.log");
    }
    // Taken away at once, as a hand would: the command's start-up could outlast the encoder's delay.
    ::unlink(Dir.File("encoder/card.mfd").c_str());
    writer.join();
    EXPECT_NE(journal.find("m1_authkey(96, \"11223344\", 19) = 0"), std::string::npos) << journal;
    EXPECT_FALSE(written);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"写卡失败:操作状态：无卡!"});
    EXPECT_FALSE(Dir.Exists("encoder/card.mfd"));
}

// COM followed by a number opens that port, USB opens port 0, and lower-case com2 is not
// recognised and gives -1. Every open asks for 9600. COM1 fails because the encoder lists only
// ports 0 and 2, and a failure logs the port name followed by the status text.
TEST_F(QxusbMemberTest, OpenUsesThePortNumberOfThePortName) {
    struct Case {
        std::string portName, ports;
        bool opened;
        std::string openCall, logLine;
    } cases[] = {
        {"USB", "0", true, "tamrexapi dev_opencom(0, 9600) = 0", "卡设备打开成功: USB"},
        {"COM3", "3", true, "tamrexapi dev_opencom(3, 9600) = 0", "卡设备打开成功: COM3"},
        {"COM1", "0,2", false, "tamrexapi dev_opencom(1, 9600) = 1", "卡设备打开失败: COM1操作状态：失败."},
        {"com2", "0,1,2,3,4,5,6,7,8", false, "tamrexapi dev_opencom(-1, 9600) = 1",
         "卡设备打开失败: com2操作状态：失败."},
    };
    for (const auto& c : cases) {
        GOption->PortName = c.portName;
        Ve({"ports", c.ports});
        EXPECT_EQ(Device.Open(), c.opened) << c.portName;
        auto calls = Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], c.openCall);
        // A successful open sounds the encoder; a failed one does nothing more.
        EXPECT_EQ(calls.size(), c.opened ? 2u : 1u) << c.portName;
        if (c.opened) {
            EXPECT_EQ(calls[1], "qxusbapi dev_openbuzz(30) = 0");
        }
        EXPECT_EQ(LogLines(), std::vector<std::string>{c.logLine});
    }
}

// Close answers true again on a closed device, and IsReady answers true after the device is
// closed. Beep sounds with lock code 30, and ShowOptions calls GShowMemberOptionForm only when it
// is set.
TEST_F(QxusbMemberTest, CloseReadyBeepAndOptions) {
    ASSERT_TRUE(Device.Open());
    Calls();
    EXPECT_TRUE(Device.Close());
    EXPECT_TRUE(Device.Close()) << "closing twice still answers true";
    EXPECT_TRUE(Device.IsReady());
    Device.Beep();
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"tamrexapi dev_closecom() = 0", "tamrexapi dev_closecom() = 0",
                                        "qxusbapi dev_openbuzz(30) = 0"}));
    Device.ShowOptions(); // no dialog installed: nothing happens
    int shown = 0;
    GShowMemberOptionForm = [&] { ++shown; };
    Device.ShowOptions();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(LogLines().size(), 1u) << "only the open was logged";
}

// Sector 16 lies past the 16 sectors of a 1K card. The negative and huge sectors are tried as
// well, and each one gets the address-error status for both write and read.
TEST_F(QxusbMemberTest, SectorsOffTheCardAreRefusedByTheLibrary) {
    for (int32_t sector : {16, -1, 600000000, INT32_MIN}) {
        GOption->Sector = sector;
        EXPECT_FALSE(Device.WriteCard("1", "", "", "", -1)) << sector;
        std::string cardNo;
        EXPECT_FALSE(Read(cardNo)) << sector;
        EXPECT_EQ(LogLines(),
                  (std::vector<std::string>{"写卡失败:操作状态：地址错 .", "读卡失败:操作状态：地址错 ."}))
            << sector;
    }
}
