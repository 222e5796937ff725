// The chip's rules, the status codes and the journal, through the real libraries as the programs bind them.
#include "VirtualEncoderTestSupport.h"

#include "FileSystemUnit.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// 32 zero digits are one 16-byte block written as hex.
const std::string kZeros32(32, '0');

// Sector trailer bytes as hex: Key A, access bits with user byte, Key B.
std::string Trailer(const std::string& keyA, const std::string& access, const std::string& keyB) {
    // 12 + 8 + 12 hex digits give 32 digits, one 16-byte block.
    return keyA + access + keyB;
}

std::string Bytes(const std::string& hex) {
    // Converts each pair of hex digits to one byte; "A1B2C3D4" gives 4 bytes. A trailing odd digit
    // is dropped because the loop needs i + 1 < size.
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace

class VirtualEncoderLibraryTest : public TVirtualEncoderTest {
protected:
    void SetUp() override {
        TVirtualEncoderTest::SetUp();
        // Every test starts with a blank card of UID A1B2C3D4; the dump test shows it is a 1K card
        // of 64 blocks.
        Ve({"place", "--blank", "--uid", "A1B2C3D4"});
    }

    // Places a copy of the current card whose block `block` holds `hex`.
    void PlaceWithBlock(int block, const std::string& hex) {
        std::string image = CardImage();
        // Block n starts at byte n * 16; block 7, for example, covers bytes 112 to 127.
        image.replace(static_cast<size_t>(block) * 16, 16, Bytes(hex));
        Dir.Write("image.mfd", image);
        Ve({"place", Dir.File("image.mfd")});
    }
};

TEST_F(VirtualEncoderLibraryTest, WritesAndReadsBlocksAsHexText) {
    ASSERT_EQ(Prepare(7), 0);
    // 50 digits are passed, but only the first 32 land in the block. Lowercase hex is accepted and
    // read back in uppercase.
    EXPECT_EQ(WriteHex(5, "00112233445566778899aabbccddeeff" + std::string(18, '0')), 0);
    EXPECT_EQ(Block(5), Bytes("00112233445566778899AABBCCDDEEFF"));
    std::string hex;
    EXPECT_EQ(ReadHex(5, hex), 0);
    EXPECT_EQ(hex, "00112233445566778899AABBCCDDEEFF");
    // The serial number is the UID as text; the authentication names the trailer.
    auto calls = Calls();
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[2], "qxusbapi m1_hiselect(82, \"A1B2C3D4\") = 0");
    EXPECT_EQ(calls[3], "qxusbapi m1_authkey(96, \"A1B2C3D4\", 7) = 0");
    // calls[4] is the write. The read journals the hex it returned in the buffer.
    EXPECT_EQ(calls[5], "qxusbapi st_rdcard(30, 5, 16, \"00112233445566778899AABBCCDDEEFF\") = 0");
}

TEST_F(VirtualEncoderLibraryTest, RefusesBadBlockCallsWithTheirStatus) {
    struct Case {
        const char* name;
        int32_t lockCode, block, length;
        std::string data;
        int32_t status;
    } cases[] = {
        {"too few digits", 30, 5, 16, "0011", 7},
        {"non-hex digit", 30, 5, 16, "0G" + std::string(30, '0'), 7},
        {"length too large", 30, 5, 17, std::string(34, '0'), 6},
        {"length zero", 30, 5, 0, kZeros32, 6},
        {"block past the card", 30, 64, 16, kZeros32, 5},
        {"negative block", 30, -1, 16, kZeros32, 5},
        {"not a MIFARE lock code", 7, 5, 16, kZeros32, 9},
        {"manufacturer block", 30, 0, 16, kZeros32, 241},
    };
    // On a 64-block card, block 64 is past the end. Length 17 needs 34 digits, but a block holds
    // only 16 bytes. After all the cases, block 5 and the UID in block 0 must be unchanged.
    for (const auto& c : cases) {
        // Block 0 is in sector 0, so it authenticates with trailer 3; the other cases use trailer
        // 7.
        ASSERT_EQ(Prepare(c.block == 0 ? 3 : 7), 0) << c.name;
        std::array<char, 51> buffer{};
        // snprintf cuts the data to at most 50 characters plus its terminator, as the 51-byte
        // buffers elsewhere do.
        std::snprintf(buffer.data(), buffer.size(), "%s", c.data.c_str());
        EXPECT_EQ(GQxusbApi.st_wrcard(c.lockCode, c.block, c.length, buffer.data()), c.status) << c.name;
    }
    EXPECT_EQ(Block(5), std::string(16, '\0'));
    EXPECT_EQ(Block(0).substr(0, 4), Bytes("A1B2C3D4"));
}

TEST_F(VirtualEncoderLibraryTest, OneAuthenticationCoversOneSectorAndAStrayCallDropsIt) {
    ASSERT_EQ(Prepare(7), 0);
    std::string hex;
    EXPECT_EQ(ReadHex(4, hex), 0);
    // Block 8 lies outside the sector of trailer 7. The refusal also clears the authentication, so
    // even block 4 then answers 246.
    EXPECT_EQ(ReadHex(8, hex), 246) << "block of another sector";
    EXPECT_EQ(ReadHex(4, hex), 246) << "the authentication is gone";
    std::array<char, 51> serial{};
    std::snprintf(serial.data(), serial.size(), "A1B2C3D4");
    // m1_authkey without a fresh select answers 252. Prepare(11) selects again and authenticates
    // sector 2, after which block 8 reads.
    EXPECT_EQ(GQxusbApi.m1_authkey(0x60, serial.data(), 7), 252) << "the card must be selected again";
    ASSERT_EQ(Prepare(11), 0);
    EXPECT_EQ(ReadHex(8, hex), 0);
}

TEST_F(VirtualEncoderLibraryTest, AWrongKeyFailsAndTheCardMustBeSelectedAgain) {
    PlaceWithBlock(7, Trailer("A0A1A2A3A4A5", "FF078069", "FFFFFFFFFFFF"));
    // The trailer now holds another Key A, so Prepare with its default key fails with 247. Block 4
    // then answers 246 until Prepare is given the new key.
    EXPECT_EQ(Prepare(7), 247);
    std::string hex;
    EXPECT_EQ(ReadHex(4, hex), 246);
    EXPECT_EQ(Prepare(7, "a0a1a2a3a4a5"), 0) << "key text in either case";
    EXPECT_EQ(ReadHex(4, hex), 0);
    EXPECT_EQ(Prepare(3), 0) << "other sectors keep the transport key";
}

TEST_F(VirtualEncoderLibraryTest, KeyAReadsBackAsZerosAndKeyBOnlyWhenReadable) {
    ASSERT_EQ(Prepare(7), 0);
    std::string hex;
    ASSERT_EQ(ReadHex(7, hex), 0);
    // Key A always reads back as zeros. Key B reads back as stored under FF078069 but as zeros
    // under 7F078869.
    EXPECT_EQ(hex, "000000000000FF078069FFFFFFFFFFFF");
    PlaceWithBlock(7, Trailer("FFFFFFFFFFFF", "7F078869", "B0B1B2B3B4B5"));
    ASSERT_EQ(Prepare(7), 0);
    ASSERT_EQ(ReadHex(7, hex), 0);
    EXPECT_EQ(hex, "0000000000007F078869000000000000");
}

TEST_F(VirtualEncoderLibraryTest, ATrailerWriteWithInconsistentAccessBitsIsRefused) {
    ASSERT_EQ(Prepare(7), 0);
    // A refused trailer write answers 241 and leaves the trailer as it was. The accepted one takes
    // effect at once, so the old key is refused afterwards.
    EXPECT_EQ(WriteHex(7, Trailer("FFFFFFFFFFFF", "FF078169", "FFFFFFFFFFFF")), 241);
    EXPECT_EQ(Block(7), Bytes("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));
    EXPECT_EQ(WriteHex(7, Trailer("112233445566", "7F078869", "B0B1B2B3B4B5")), 0);
    EXPECT_EQ(Block(7), Bytes("1122334455667F078869B0B1B2B3B4B5"));
    EXPECT_EQ(Prepare(7), 247) << "the new Key A is in force";
    EXPECT_EQ(Prepare(7, "112233445566"), 0);
    EXPECT_EQ(WriteHex(5, "AB" + std::string(30, '0')), 0) << "data blocks stay 000";
}

TEST_F(VirtualEncoderLibraryTest, AHaltedCardAnswersOnlyTheWakeUpRequest) {
    std::array<char, 51> serial{};
    std::snprintf(serial.data(), serial.size(), "%s", std::string(50, '0').c_str());
    // The 50-digit buffer shows that the select writes the UID followed by its terminator:
    // EXPECT_STREQ finds exactly "A1B2C3D4".
    ASSERT_EQ(GQxusbApi.m1_hiselect(0x26, serial.data()), 0);
    EXPECT_EQ(GQxusbApi.m1_halt(), 0);
    // After m1_halt, request mode 0x26 answers 255 and only 0x52 selects the card; after that
    // select, 0x26 works again.
    EXPECT_EQ(GQxusbApi.m1_hiselect(0x26, serial.data()), 255);
    EXPECT_EQ(GQxusbApi.m1_hiselect(0x52, serial.data()), 0);
    EXPECT_STREQ(serial.data(), "A1B2C3D4");
    EXPECT_EQ(GQxusbApi.m1_hiselect(0x26, serial.data()), 0) << "selected again, no longer halted";
    EXPECT_EQ(GQxusbApi.m1_hiselect(0x40, serial.data()), 1) << "unknown request mode";
}

TEST_F(VirtualEncoderLibraryTest, NoCardAndForeignCardImagesAnswerNoCard) {
    Ve({"remove"});
    EXPECT_EQ(Prepare(7), 255);
    std::string hex;
    EXPECT_EQ(ReadHex(4, hex), 255);

    // A 1000-byte card.mfd is not taken for a card: the library answers 255, and the status
    // command reports the refusal.
    Dir.Write("encoder/card.mfd", std::string(1000, '\0'));
    EXPECT_EQ(Prepare(7), 255);
    TCommandResult status = RunVirtualEncoder({"status"});
    EXPECT_NE(status.Output.find("card.mfd has 1000 bytes: refused as no card"), std::string::npos)
        << status.Output;

    Ve({"place", "--blank", "--4k", "--uid", "01020304"});
    // On the 4K card, trailer 143 covers block 142, in the sector the message names.
    ASSERT_EQ(Prepare(143), 0) << "4K sector 32";
    EXPECT_EQ(WriteHex(142, "CD" + std::string(30, '0')), 0);
    EXPECT_EQ(Block(142)[0], '\xCD');
}

TEST_F(VirtualEncoderLibraryTest, ACardTakenAwayAfterTheAuthenticationIsNotWritten) {
    ASSERT_EQ(Prepare(7), 0);
    Ve({"remove"});
    EXPECT_EQ(WriteHex(4, "11" + std::string(30, '0')), 255);
    Ve({"place", "--blank", "--uid", "A1B2C3D4"});
    // Even the same UID laid down again needs a new select and authentication; block 4 stays zero.
    EXPECT_EQ(WriteHex(4, "11" + std::string(30, '0')), 246) << "a card laid down again is not selected";
    EXPECT_EQ(Block(4), std::string(16, '\0'));
}

TEST_F(VirtualEncoderLibraryTest, USBLibraryAnswersOnlyWhilePlugged) {
    Ve({"unplug"});
    // While unplugged, the USB library answers 12 and the serial dev_opencom answers 1.
    EXPECT_EQ(GQxusbApi.dev_openbuzz(30), 12);
    EXPECT_EQ(Prepare(7), 12);
    EXPECT_EQ(GTamrexApi.dev_opencom(1, 9600), 1);
    Ve({"plug"});
    EXPECT_EQ(Prepare(7), 0);
    EXPECT_EQ(GQxusbApi.dev_openbuzz(30), 0);
}

TEST_F(VirtualEncoderLibraryTest, SerialLibraryNeedsAnOpenPortOnAnAnsweringPort) {
    std::array<char, 51> buffer{};
    // With no port open, serial calls answer 4, while closing with none open still answers 0.
    EXPECT_EQ(GTamrexApi.dev_openbuzz(7), 4);
    EXPECT_EQ(GTamrexApi.st_rdkeycard(7, buffer.data()), 4);
    EXPECT_EQ(GTamrexApi.dev_closecom(), 0) << "closing with none open";
    // Ports -1 and 9 and a baud rate of 4800 are refused. After "ports 1,3", port 2 is refused and
    // port 3 opens.
    EXPECT_EQ(GTamrexApi.dev_opencom(-1, 9600), 1);
    EXPECT_EQ(GTamrexApi.dev_opencom(9, 9600), 1);
    EXPECT_EQ(GTamrexApi.dev_opencom(2, 4800), 1);
    Ve({"ports", "1,3"});
    EXPECT_EQ(GTamrexApi.dev_opencom(2, 9600), 1);
    EXPECT_EQ(GTamrexApi.dev_opencom(3, 9600), 0);
    EXPECT_EQ(GTamrexApi.dev_openbuzz(7), 0);
    Ve({"unplug"});
    EXPECT_EQ(GTamrexApi.dev_openbuzz(7), 4);
    Ve({"plug"});
    EXPECT_EQ(GTamrexApi.dev_closecom(), 0);
    // After plugging in again, closing the port makes dev_openbuzz answer 4 once more.
    EXPECT_EQ(GTamrexApi.dev_openbuzz(7), 4);
}

TEST_F(VirtualEncoderLibraryTest, AFaultAnswersTheNextCallOnlyAndMayLeaveABufferText) {
    // The fault answers only the next st_wrcard, and the write it refuses leaves block 4 zero; the
    // following write succeeds.
    Ve({"fail", "st_wrcard", "241"});
    ASSERT_EQ(Prepare(7), 0);
    EXPECT_EQ(WriteHex(4, "11" + std::string(30, '0')), 241);
    EXPECT_EQ(Block(4), std::string(16, '\0'));
    EXPECT_EQ(WriteHex(4, "11" + std::string(30, '0')), 0);

    // A fault may answer 0 and put its text in the buffer as is: "31G2" comes back even though it
    // is not hex.
    Ve({"fail", "st_rdcard", "0", "31G2"});
    std::string hex;
    EXPECT_EQ(ReadHex(4, hex), 0);
    EXPECT_EQ(hex, "31G2");

    // An unknown function name or a non-numeric status makes the command exit with 2.
    EXPECT_EQ(RunVirtualEncoder({"fail", "st_nothing", "1"}).ExitCode, 2);
    EXPECT_EQ(RunVirtualEncoder({"fail", "st_wrcard", "x"}).ExitCode, 2);
}

TEST_F(VirtualEncoderLibraryTest, HotelKeyCardsAreKeptPerLockCodeAndFitTheCallersBuffer) {
    char text[] = "A40725836010101050102120005010212001000010000000000000000000000000000000000";
    EXPECT_EQ(GQxusbApi.st_wrkeycard(7, text), 0);
    // A hotel card for lock code 7 is kept as text in encoder/hotel-7.txt rather than on the card.
    EXPECT_EQ(Dir.Read("encoder/hotel-7.txt"), text);

    std::string password = "40725836";
    std::string readBuffer = password + "0000000010" + std::string(81, '0');
    EXPECT_EQ(GQxusbApi.st_rdkeycard(7, readBuffer.data()), 0);
    EXPECT_STREQ(readBuffer.c_str(), text);

    // A buffer shorter than the card text gets as much as it holds, never more.
    char small[12] = "0000000000";
    small[11] = 'X';
    EXPECT_EQ(GQxusbApi.st_rdkeycard(7, small), 0);
    EXPECT_STREQ(small, "A407258360");
    EXPECT_EQ(small[11], 'X');

    std::array<char, 51> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%s", std::string(50, '0').c_str());
    // Reading a lock code with nothing stored answers 52. Writing a hotel card under cabinet lock
    // code 23 answers 9.
    EXPECT_EQ(GQxusbApi.st_rdkeycard(20, buffer.data()), 52) << "nothing stored for lock code 20";
    EXPECT_EQ(GQxusbApi.st_wrkeycard(23, text), 9) << "23 is a cabinet lock code";
    // After st_cancelkey, both the read and the command's "hotel 7" show "CANCEL" in place of the
    // card text.
    EXPECT_EQ(GQxusbApi.st_cancelkey(7), 0);
    EXPECT_EQ(GQxusbApi.st_rdkeycard(7, buffer.data()), 0);
    EXPECT_STREQ(buffer.data(), "CANCEL");
    EXPECT_EQ(Ve({"hotel", "7"}), "CANCEL\n");
}

TEST_F(VirtualEncoderLibraryTest, MifareHotelCardsGoOntoTheCardUnderTheTransportKey) {
    char text[] = "B40725836010101050102120005010212001000010000000000000000000000000000000000";
    EXPECT_EQ(GQxusbApi.st_wrkeycard(30, text), 0);
    // The 75-character text fills blocks 4, 5 and 6 (48 bytes), skips trailer 7, fills block 8 (16
    // bytes) and the first 11 bytes of block 9.
    EXPECT_EQ(Block(4) + Block(5) + Block(6) + Block(8) + Block(9).substr(0, 11), std::string(text));
    EXPECT_EQ(Ve({"hotel", "30"}), std::string(text) + "\n");
    std::string buffer = "40725836" + std::string(91, '0');
    EXPECT_EQ(GQxusbApi.st_rdkeycard(30, buffer.data()), 0);
    EXPECT_STREQ(buffer.c_str(), text);

    PlaceWithBlock(11, Trailer("A0A1A2A3A4A5", "FF078069", "FFFFFFFFFFFF"));
    // The write also reaches sector 2, so a changed key in trailer 11 makes it answer 247.
    EXPECT_EQ(GQxusbApi.st_wrkeycard(30, text), 247) << "sector 2 has another key";
    Ve({"remove"});
    EXPECT_EQ(GQxusbApi.st_cancelkey(30), 255);
}

TEST_F(VirtualEncoderLibraryTest, CabinetCardsNeedTheirChecksum) {
    char good[] = "C10000000000000000000000000000C1";
    char bad[] = "C10000000000000000000000000000C2";
    char option[51] = "";
    // A wrong last pair answers 10 and stores nothing. A 10-character text answers 6, and hotel
    // lock code 7 answers 9.
    EXPECT_EQ(GQxusbApi.qx50x_wrcard(23, bad, option), 10);
    EXPECT_FALSE(Dir.Exists("encoder/cabinet-23.txt"));
    EXPECT_EQ(GQxusbApi.qx50x_wrcard(23, good, option), 0);
    char shortText[] = "C1000000C1";
    EXPECT_EQ(GQxusbApi.qx50x_wrcard(23, shortText, option), 6);
    EXPECT_EQ(GQxusbApi.qx50x_wrcard(7, good, option), 9) << "7 is a hotel lock code";
    EXPECT_EQ(Ve({"cabinet", "23"}), std::string(good) + "\n");

    char buffer[51] = "40725836";
    std::snprintf(option, sizeof option, "FF");
    // The read puts the card text in buffer and overwrites the option buffer with "000000000000".
    // Lock code 10, with nothing stored, answers 52.
    EXPECT_EQ(GQxusbApi.qx50x_rdcard(23, buffer, option), 0);
    EXPECT_STREQ(buffer, good);
    EXPECT_STREQ(option, "000000000000");
    EXPECT_EQ(GQxusbApi.qx50x_rdcard(10, buffer, option), 52);

    // The serial library answers 4 until a port is open; port 0 opens without any "ports" command.
    EXPECT_EQ(GTamrexApi.qx50x_wrcard(23, good, option), 4) << "serial library without an open port";
    ASSERT_EQ(GTamrexApi.dev_opencom(0, 9600), 0);
    EXPECT_EQ(GTamrexApi.qx50x_rdcard(23, buffer, option), 0);
}

TEST_F(VirtualEncoderLibraryTest, TheEchoReaderAnswersItsStoredData) {
    char buffer[51] = {};
    // The reader answers 255 until "reader 22 <data>" stores its data. A bad lock code makes the
    // command exit with 2.
    EXPECT_EQ(GQxusbApi.st_rdcard(22, 1, 8, buffer), 255);
    Ve({"reader", "22", "0012345678"});
    EXPECT_EQ(GQxusbApi.st_rdcard(22, 1, 8, buffer), 0);
    EXPECT_STREQ(buffer, "0012345678");
    EXPECT_EQ(RunVirtualEncoder({"reader", "7", "x"}).ExitCode, 2);
}

TEST_F(VirtualEncoderLibraryTest, TheJournalQuotesBuffersAndKeepsEightBitText) {
    // This first call empties the journal, so only the two calls below are compared.
    Calls();
    char text[] = "A\"\\\xC4\xFA\x01";
    GQxusbApi.st_wrkeycard(7, text);
    GQxusbApi.m1_halt();
    // Quotes and backslashes are escaped, byte 0x01 is written as \x01, and the bytes 0xC4 and
    // 0xFA are kept raw.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"qxusbapi st_wrkeycard(7, \"A\\\"\\\\\xC4\xFA\\x01\") = 0",
                                                 "qxusbapi m1_halt() = 0"}));
    EXPECT_EQ(Calls(), std::vector<std::string>{}) << "calls empties the journal";
}

TEST_F(VirtualEncoderLibraryTest, TheCommandRefusesBadArguments) {
    // Each bad argument list exits with 2 and a "virtual-encoder: " message. The file of the wrong
    // size below exits with 1 instead.
    for (std::vector<std::string> arguments : {std::vector<std::string>{},
                                               {"nonsense"},
                                               {"place"},
                                               {"place", "--blank", "--uid", "12"},
                                               {"place", "--blank", "--8k"},
                                               {"ports", "a,b"},
                                               {"delay", "-5"},
                                               {"status", "extra"},
                                               {"fail"}}) {
        TCommandResult result = RunVirtualEncoder(arguments);
        EXPECT_EQ(result.ExitCode, 2) << result.Output;
        EXPECT_NE(result.Output.find("virtual-encoder: "), std::string::npos) << result.Output;
    }
    Dir.Write("odd.mfd", std::string(100, 'x'));
    TCommandResult result = RunVirtualEncoder({"place", Dir.File("odd.mfd")});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Output.find("has 100 bytes"), std::string::npos) << result.Output;
}

TEST_F(VirtualEncoderLibraryTest, DumpShowsKeysAndDecodedAccessConditions) {
    // The dump must print the trailer's keys and access bits, and the conditions decoded from
    // 78778869 for both the data blocks and the trailer.
    PlaceWithBlock(7, Trailer("A0A1A2A3A4A5", "78778869", "B0B1B2B3B4B5"));
    std::string dump = Ve({"dump"});
    EXPECT_NE(dump.find("1K card, UID A1B2C3D4"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Key A A0A1A2A3A4A5  access bits 78778869  Key B B0B1B2B3B4B5"), std::string::npos);
    EXPECT_NE(dump.find("block 4: C1C2C3 100, read A|B, write B"), std::string::npos) << dump;
    EXPECT_NE(dump.find("trailer: C1C2C3 011, Key A read never, write B; access bits read A|B, write B; "
                        "Key B read never, write B"),
              std::string::npos)
        << dump;
}

class VirtualEncoderDefaultFolderTest : public TVirtualEncoderTest {};

TEST_F(VirtualEncoderDefaultFolderTest, LibrariesAndCommandShareTheFolderBesideThem) {
    ::unsetenv("QX_VIRTUAL_ENCODER_DIR");
    // With the environment variable unset, the command names the folder virtual-encoder.d inside
    // CB_BIN_DIR.
    const std::string folder = std::string(CB_BIN_DIR) + "/virtual-encoder.d/";
    TCommandResult status = RunVirtualEncoder({"status"});
    EXPECT_EQ(status.ExitCode, 0) << status.Output;
    EXPECT_NE(status.Output.find("folder: " + folder + "\n"), std::string::npos) << status.Output;
    // Beside the command of the same name, the libraries must still find a folder they can use.
    EXPECT_EQ(GQxusbApi.dev_openbuzz(30), 0);
    // value_or("") turns a missing calls.log into a failed find rather than an exception.
    EXPECT_NE(ReadWholeFile(folder + "calls.log").value_or("").find("qxusbapi dev_openbuzz(30) = 0"),
              std::string::npos);
}
