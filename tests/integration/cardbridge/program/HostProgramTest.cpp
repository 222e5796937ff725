/*
 * Starts the built cardbridge program as a child process in a temporary folder and talks to it
 * over loopback with the pms-client tool or raw exchanges. The environment passes in the virtual
 * encoder directory and an offscreen Qt platform. Each test copies the program and its two
 * libraries into the folder and places a blank card first. The checks cover the default and
 * configured ports, the card image the encoder writes, the log the program leaves, and how it ends
 * on signals or a missing library.
 */
#include "ChildProcess.h"
#include "CodePageUnit.h"
#include "LoopbackSupport.h"
#include "ServerTestSupport.h"
#include "TempDir.h"

#include <filesystem>

namespace {

const std::string kBin = std::string(CB_BIN_DIR) + "/";

// Splits on CRLF; any text after the last CRLF is dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t eol; (eol = text.find("\r\n", pos)) != std::string::npos; pos = eol + 2)
        lines.push_back(text.substr(pos, eol - pos));
    return lines;
}

// The text of a log line without its "yyyy-mm-dd hh:nn:ss " stamp.
std::string Entry(const std::string& line) {
    // The stamp is 19 characters plus a space, so 20 are cut; shorter lines stay whole.
    return line.size() >= 20 ? line.substr(20) : line;
}

class HostProgramTest : public ::testing::Test {
protected:
    TTempDir Run;
    std::vector<std::string> Env;

    void SetUp() override {
        for (const char* file : {"cardbridge", "libqxusbapi.so", "libtamrexapi.so"})
            std::filesystem::copy_file(kBin + file, Run.File(file));
        std::filesystem::create_directory(Run.File("encoder"));
        Env = {"QT_QPA_PLATFORM=offscreen", "QX_VIRTUAL_ENCODER_DIR=" + Run.File("encoder")};
        // An ASSERT in SetUp stops the test if the blank card cannot be placed.
        ASSERT_EQ(Tool("virtual-encoder", {"place", "--blank"}), 0);
    }

    int Tool(const std::string& program, const std::vector<std::string>& args) {
        return RunToEnd(kBin + program, args, Run.File(program + ".out"), Run.File(program + ".err"), Env);
    }

    std::unique_ptr<TChildProcess> StartHost(const std::string& name = "host") {
        return std::make_unique<TChildProcess>(Run.File("cardbridge"), std::vector<std::string>{},
                                               Run.File(name + ".out"), Run.File(name + ".err"), Env);
    }

    // Waits until the host listens; false when it ended or never listened.
    static bool WaitUntilListening(TChildProcess& host, unsigned short port) {
        // 1200 polls 50 ms apart give the host up to about a minute to open its port.
        for (int i = 0; i < 1200; ++i) {
            if (Accepts(port))
                return true;
            if (!host.Running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string TheLog() {
        // The log file's name is not fixed, so the first file with a .LOG extension is taken.
        for (auto& entry : std::filesystem::directory_iterator(Run.Path()))
            if (entry.path().extension() == ".LOG")
                return Run.Read(entry.path().filename().string());
        return "";
    }
};

} // namespace

TEST_F(HostProgramTest, FreshFolderServesWritesAndReadsAndStopsCleanly) {
    // No Option.ini and no Client.mdb: every default, the store's error only logged.
    auto host = StartHost();
    // 8883 is the port the host listens on when there is no Option.ini.
    ASSERT_TRUE(WaitUntilListening(*host, 8883)) << Run.Read("host.err");

    EXPECT_EQ(Tool("pms-client", {"write", "M123"}), 0) << Run.Read("pms-client.err");
    EXPECT_EQ(Run.Read("pms-client.out"),
              "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode><ResultMessage>写卡成功"
              "</ResultMessage><CardNo>M123</CardNo><ExpireDate></ExpireDate><GuestName></GuestName><Score>"
              "</Score><Password></Password></DoorResponse>\n");

    const std::string read = "<Request type=\"ReadMemberCard\"><Id/><Flag>1</Flag></Request>";
    EXPECT_EQ(
        Exchange(8883, Framed(read)),
        std::string("<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode><ResultMessage>读卡成功"
                    "</ResultMessage><CardNo>M123</CardNo><ExpireDate></ExpireDate><GuestName></GuestName>"
                    "<Score></Score><Password></Password></DoorResponse>") +
            '\0');

    // The card holds the number in block 16 (sector 4).
    std::string card = Run.Read("encoder/card.mfd");
    // The card image is 64 blocks of 16 bytes; block 16 starts at byte 256 and holds the number
    // padded with zero bytes.
    ASSERT_EQ(card.size(), 1024u);
    EXPECT_EQ(card.substr(16 * 16, 16), std::string("M123") + std::string(12, '\0'));

    host->Signal(SIGTERM);
    EXPECT_EQ(host->Wait(), 0) << Run.Read("host.err");
    EXPECT_FALSE(Accepts(8883));
    // Stopping the host does not create Option.ini when none existed.
    EXPECT_FALSE(Run.Exists("Option.ini"));

    std::vector<std::string> log = Lines(Cp936ToUtf8(TheLog()));
    ASSERT_GE(log.size(), 6u) << TheLog();
    EXPECT_NE(Entry(log[0]).find("Client.mdb"), std::string::npos) << log[0]; // the store's one start-up line
    EXPECT_EQ(Entry(log[1]), "卡设备打开成功: COM1");
    EXPECT_EQ(Entry(log[2]), "收到消息: ");
    // The request text follows the received line on its own line without a stamp, so the check
    // only looks at how the line starts.
    EXPECT_EQ(log[3].rfind("<Request type=\"WriteMemberCard\">", 0), 0u) << log[3];
    EXPECT_EQ(Entry(log[4]), "写卡成功,卡号为:M123");
    EXPECT_EQ(Entry(log[5]), "写卡成功,卡号为:M123");
}

TEST_F(HostProgramTest, PortComesFromOptionIniAndASecondInstanceCannotTakeIt) {
    const unsigned short port = FreePort();
    Run.Write("Option.ini",
              "[SysOption]\r\nMemberPortNo=" + std::to_string(port) +
                  "\r\nDoorlockPortNo=1\r\nPolicePortNo=2\r\n[MemberOption]\r\nPortName=USB\r\n");
    auto first = StartHost("first");
    ASSERT_TRUE(WaitUntilListening(*first, port)) << Run.Read("first.err");

    auto second = StartHost("second");
    // The second instance reports the taken port in its error box and keeps its window open.
    std::string err;
    // Polls for up to about a minute until stderr reports the message box, and stops early if the
    // second instance exits.
    for (int i = 0; i < 1200 && err.find("message box") == std::string::npos && second->Running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        err = Run.Read("second.err");
    }
    EXPECT_NE(err.find("in use"), std::string::npos) << err;
    EXPECT_TRUE(second->Running());

    // The write goes to the first instance, which still owns the port.
    EXPECT_EQ(Tool("pms-client", {"--port", std::to_string(port), "write", "FIRST"}), 0);
    second->Signal(SIGTERM);
    EXPECT_EQ(second->Wait(), 0) << Run.Read("second.err");
    // After the second instance quits, the first one still answers, with the card number FIRST it
    // wrote.
    EXPECT_EQ(Tool("pms-client", {"--port", std::to_string(port), "read"}), 0);
    EXPECT_NE(Run.Read("pms-client.out").find("<CardNo>FIRST</CardNo>"), std::string::npos);
    // SIGINT ends the host with exit code 0, just as SIGTERM does.
    first->Signal(SIGINT);
    EXPECT_EQ(first->Wait(), 0) << Run.Read("first.err");
}

TEST_F(HostProgramTest, MissingLibraryStopsTheStartAndNamesIt) {
    std::filesystem::remove(Run.File("libtamrexapi.so"));
    auto host = StartHost();
    auto exit = host->Wait();
    ASSERT_TRUE(exit.has_value());
    EXPECT_NE(*exit, 0);
    EXPECT_NE(Run.Read("host.err").find("libtamrexapi.so"), std::string::npos) << Run.Read("host.err");
    // The start stops before any log text is written.
    EXPECT_TRUE(TheLog().empty());
}
