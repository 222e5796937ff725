/*
 * Stress test of the request server: 64 client threads each send 200 framed requests over TCP,
 * alternating between writing and reading a member card number, to one server whose device sits on
 * a virtual encoder holding a blank card. The fixture keeps the encoder's state in a /dev/shm
 * temporary folder when it can. It publishes the device through GMemberDevice under GDeviceLock
 * before Start and undoes this in reverse order in TearDown. The test checks every reply byte for
 * byte, checks that any number read back or left on the card is one some client wrote, and checks
 * that the log holds exactly four untorn lines per request.
 */
#include "OptionUnit.h"
#include "QxusbMemberUnit.h"
#include "ServerTestSupport.h"
#include "VirtualEncoderTestSupport.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace {
// Together with RequestsPerClient this gives 12800 requests, so the log check expects 51200 lines.
constexpr int Clients = 64;
constexpr int RequestsPerClient = 200;

// Client 3, request 10 gives "C3N10"; the written lambda parses numbers back in this form to
// verify them.
std::string CardNoOf(int client, int request) {
    return "C" + std::to_string(client) + "N" + std::to_string(request);
}
} // namespace

// The server with the MIFARE device on a virtual encoder with a blank card.
class ServerOnVirtualEncoderTest : public TVirtualEncoderTest {
protected:
    TQxusbMember Device;
    TRequestServer Server;

    void SetUp() override {
        TVirtualEncoderTest::SetUp();
        // Memory-backed state folder: the card's atomic file replacement costs no disk flushes here.
        std::string pattern = "/dev/shm/cardbridge-load-XXXXXX";
        // If /dev/shm is absent or mkdtemp fails, ShmFolder stays empty and the encoder keeps the
        // default Folder; CardBlock and TearDown both test for this.
        if (std::filesystem::is_directory("/dev/shm") && ::mkdtemp(pattern.data()) != nullptr) {
            ShmFolder = pattern + "/";
            ::setenv("QX_VIRTUAL_ENCODER_DIR", ShmFolder.c_str(), 1);
        }
        // The options, the log and the interface kind are globals the server's handlers read, so
        // they are all set before Start.
        GOption = std::make_unique<TOption>(Dir.File("Option.ini"));
        GOption->PortName = "USB";
        Ve({"place", "--blank"});
        ASSERT_TRUE(Device.Open());
        GLogFile = std::make_unique<TLogFile>(Dir.File("test.LOG"));
        GInterfaceKind = 3;
        {
            // Handlers reach the device through GMemberDevice under this lock, so it is published
            // under the lock too.
            std::lock_guard<std::mutex> lock(GDeviceLock);
            GMemberDevice = &Device;
        }
        // Port 0 lets the system pick a free port; Port() reports the one chosen.
        Server.Start(0, "127.0.0.1");
    }
    void TearDown() override {
        // Stopping first means no handler is still using the device when it is cleared and closed.
        Server.Stop();
        {
            std::lock_guard<std::mutex> lock(GDeviceLock);
            GMemberDevice = nullptr;
            Device.Close();
        }
        GLogFile.reset();
        GOption.reset();
        if (!ShmFolder.empty())
            std::filesystem::remove_all(ShmFolder);
        TVirtualEncoderTest::TearDown();
    }
    std::string CardBlock(int block) const {
        std::ifstream in((ShmFolder.empty() ? Folder : ShmFolder) + "card.mfd", std::ios::binary);
        std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Returns the 16-byte block; block 4 needs an image of at least 80 bytes and yields bytes
        // 64 to 79, and a shorter image yields an empty string.
        return image.size() >= size_t(block + 1) * 16 ? image.substr(size_t(block) * 16, 16) : std::string();
    }
    std::string ShmFolder;
    uint16_t Port() const { return Server.Port(); }
};

TEST_F(ServerOnVirtualEncoderTest, ManyClientsWritingAndReadingOneCard) {
    std::atomic<int> badReplies{0};
    std::vector<std::string> firstBad(Clients);
    std::vector<std::thread> clients;
    std::vector<std::set<std::string>> readBack(Clients);
    for (int client = 0; client < Clients; ++client) {
        clients.emplace_back([&, client] {
            for (int i = 0; i < RequestsPerClient; ++i) {
                // Writes happen when i + client is even: client 0 writes on even i and client 1 on
                // odd i, so at each step writes and reads are interleaved across clients.
                const bool write = (i + client) % 2 == 0;
                const std::string cardNo = CardNoOf(client, i);
                const std::string request = write
                                                ? "<Request type=\"WriteMemberCard\"><Id/><CardNo>" + cardNo +
                                                      "</CardNo><a/><b/><c/></Request>"
                                                : "<Request type=\"ReadMemberCard\"><Id/><F>1</F></Request>";
                const std::string reply = Exchange(Port(), Framed(request));
                const std::string head = "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode>";
                const std::string tail =
                    "</CardNo><ExpireDate></ExpireDate><GuestName></GuestName><Score></Score>"
                    "<Password></Password></DoorResponse>" +
                    std::string(1, '\0');
                bool good = false;
                if (write) {
                    // A write reply must echo exactly the number this client just sent.
                    good = reply == head + "<ResultMessage>写卡成功</ResultMessage><CardNo>" + cardNo + tail;
                } else if (reply.starts_with(head + "<ResultMessage>读卡成功</ResultMessage><CardNo>") &&
                           reply.ends_with(tail)) {
                    good = true;
                    // Adding 8 skips the "<CardNo>" tag; the number may be empty when the card has
                    // not been written yet.
                    const size_t begin = reply.find("<CardNo>") + 8;
                    readBack[client].insert(reply.substr(begin, reply.find("</CardNo>") - begin));
                }
                // Because of the post-increment, only the first bad reply across all threads
                // records its text, and each thread writes only its own slot.
                if (!good && badReplies++ == 0)
                    firstBad[client] = request + " -> " + reply;
            }
        });
    }
    for (auto& thread : clients)
        thread.join();
    EXPECT_EQ(badReplies.load(), 0) << [&] {
        std::string all;
        for (auto& s : firstBad)
            all += s;
        return all;
    }();

    // Every number read back, and the card at the end, is one that some client wrote.
    auto written = [](const std::string& cardNo) {
        // The round trip through CardNoOf rejects forms like "C03N1" or trailing text, and the
        // parity test admits only write requests: "C3N10" has 3 + 10 odd, so it was a read and
        // fails.
        int client = -1, request = -1;
        return std::sscanf(cardNo.c_str(), "C%dN%d", &client, &request) == 2 &&
               cardNo == CardNoOf(client, request) && client >= 0 && client < Clients && request >= 0 &&
               request < RequestsPerClient && (request + client) % 2 == 0;
    };
    for (const auto& numbers : readBack)
        for (const auto& cardNo : numbers)
            EXPECT_TRUE(written(cardNo) || cardNo.empty()) << cardNo; // empty: read before any write
    // The card number sits in the first block of the configured sector and is padded with NULs,
    // which are cut off before the check.
    const std::string onCard = CardBlock(GOption->Sector * 4);
    EXPECT_TRUE(written(onCard.substr(0, onCard.find('\0')))) << onCard;

    // Four whole lines per request: the stamped "收到消息: " line, the request, the device's and the
    // handler's outcome.
    const std::string log = Cp936ToUtf8(Dir.Read("test.LOG"));
    // A stamped line is the received marker, a write outcome, or a read outcome, with either ASCII
    // or full-width comma and colon and an optional number, which is absent when the read found a
    // blank card.
    const std::regex stamped(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (收到消息: |写卡成功,卡号为:C\d+N\d+|读卡成功(,|，)卡号为(:|：)(C\d+N\d+)?))");
    const std::regex request(R"re(<Request type="(WriteMemberCard|ReadMemberCard)">.*</Request>)re");
    size_t lines = 0, pos = 0, received = 0;
    // Each CRLF ends a line; if the log ends mid-line, pos stops short of log.size() and the check
    // after the loop fails.
    for (size_t eol; (eol = log.find("\r\n", pos)) != std::string::npos; pos = eol + 2, ++lines) {
        const std::string line = log.substr(pos, eol - pos);
        std::smatch m;
        if (std::regex_match(line, m, stamped)) {
            if (m.str(1) == "收到消息: ")
                ++received;
        } else {
            // Any line that is not stamped must be a whole request, so two writers interleaving
            // inside one line fail here.
            ASSERT_TRUE(std::regex_match(line, request)) << "torn line: " << line;
        }
    }
    EXPECT_EQ(pos, log.size());
    EXPECT_EQ(lines, size_t(4 * Clients * RequestsPerClient));
    EXPECT_EQ(received, size_t(Clients * RequestsPerClient));
}
