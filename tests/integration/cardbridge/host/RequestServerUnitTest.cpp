/*
 * Tests of the request server on the ServerTest fixture, which supplies a port, a log file and a
 * Device that tests can hold inside a card operation and then release. The tests cover framing by
 * NUL and the MaxRequestBytes limit, UTF-8 decoding, hostile XML, handling other connections while
 * a card operation blocks, clients that leave early, Stop and restart, a handler blocked on
 * GDeviceLock past Stop, a port conflict and an interface kind with no handler. Most cases send
 * one request and then compare both the reply and the exact log text it leaves.
 */
#include "ServerTestSupport.h"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {
// This serves as the follow-up after each case; its reply and its three log lines are the baseline
// the cases are measured against.
const std::string WriteM123 = "<Request type=\"WriteMemberCard\"><Id>0001</Id><CardNo>M123</CardNo>"
                              "<Extra1/><Extra2/><Extra3/></Request>";

// Pads a write request with a comment inside the root up to `size` bytes.
std::string WriteOfSize(size_t size) {
    const std::string head = "<Request type=\"WriteMemberCard\"><!--";
    const std::string tail = "--><CardNo>M7</CardNo><a/><b/><c/><d/></Request>";
    // The padding length is size minus the head and tail lengths, so the result is exactly size
    // bytes.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}
} // namespace

TEST_F(ServerTest, FramingAndDecodingOfTheRequest) {
    // The comment takes position 0, so M7 is the card number of the padded requests.
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Reply;
        std::string Log;
    };
    const std::string okM123 = MemberReply("200", "写卡成功", "M123");
    // An empty Reply means the server closed without answering. Invalid UTF-8 still logs the
    // received line, but with an empty request text. Over-limit input and a close before the NUL
    // log nothing.
    const std::vector<TCase> cases = {
        {"request and nul", Framed(WriteM123), okM123,
         "收到消息: \r\n" + WriteM123 + "\r\n写卡成功,卡号为:M123\r\n"},
        {"bytes after the nul are ignored", Framed(WriteM123) + "<more/>" + std::string(1, '\0') + "junk",
         okM123, "收到消息: \r\n" + WriteM123 + "\r\n写卡成功,卡号为:M123\r\n"},
        {"exactly 16384 bytes", Framed(WriteOfSize(16384)), MemberReply("200", "写卡成功", "M7"),
         "收到消息: \r\n" + WriteOfSize(16384) + "\r\n写卡成功,卡号为:M7\r\n"},
        {"16385 bytes", Framed(WriteOfSize(16385)), "", ""},
        {"C3 28 inside",
         Framed("<Request type=\"WriteMemberCard\"><Id>\xC3\x28</Id><CardNo>M1</CardNo><a/><b/><c/>"
                "</Request>"),
         "", "收到消息: \r\n\r\n"},
        {"lone E4 at the end", Framed(WriteM123 + "\xE4"), "", "收到消息: \r\n\r\n"},
        {"four-byte sequence",
         Framed("<Request type=\"WriteMemberCard\"><Id/><CardNo>\xF0\x9F\x98\x80</CardNo>"
                "<a/><b/><c/></Request>"),
         "", "收到消息: \r\n\r\n"},
        {"chinese as three-byte sequences",
         Framed("<Request type=\"WriteMemberCard\"><Id/><CardNo>\xE5\x86\x99\xE5\x8D\xA1</CardNo><a/><b/><c/>"
                "</Request>"),
         MemberReply("200", "写卡成功", "写卡"),
         "收到消息: \r\n<Request "
         "type=\"WriteMemberCard\"><Id/><CardNo>写卡</CardNo><a/><b/><c/></Request>\r\n"
         "写卡成功,卡号为:写卡\r\n"},
        {"empty request", Framed(""), "", "收到消息: \r\n\r\n"},
        {"closed before the nul", WriteM123, "", ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(Dir.File("test.LOG"));
        std::string received;
        {
            TClientSocket client(Port());
            client.Send(c.Bytes);
            // Without a NUL and within the limit, the server would keep waiting, so the client
            // leaves; otherwise it reads until the server closes.
            if (c.Bytes.find('\0') == std::string::npos && c.Bytes.size() <= MaxRequestBytes)
                client.Close(); // a client that leaves before its NUL
            else
                received = client.ReceiveAll();
        }
        EXPECT_EQ(received, c.Reply) << c.Name;
        // The server goes on after every case.
        EXPECT_EQ(Exchange(Port(), Framed(WriteM123)), okM123) << c.Name;
        std::string log = LogText();
        const std::string follow = "收到消息: \r\n" + WriteM123 + "\r\n写卡成功,卡号为:M123\r\n";
        ASSERT_TRUE(log.ends_with(follow)) << c.Name << "\n" << log;
        // Removing the follow-up's lines leaves exactly what this case itself logged.
        EXPECT_EQ(log.substr(0, log.size() - follow.size()), c.Log) << c.Name;
    }
    // The follow-up WriteM123 is the last write made, so the device ends on M123.
    EXPECT_EQ(Device.LastCardNo, "M123");
}

TEST_F(ServerTest, NoReplyAndTheServerGoesOnForHostileRequests) {
    // 5000 nested elements that are never closed.
    std::string deep = "<Request type=\"ReadMemberCard\">";
    for (int i = 0; i < 5000; ++i)
        deep += "<d>";
    const std::string bomb =
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<Request type=\"&d;\"><a/><b>1</b></Request>";
    std::string hugeAttribute = "<Request type=\"ReadMemberCard\" x=\"";
    // The 3 leaves room for the closing quote and "/>", so the request is exactly MaxRequestBytes,
    // as asserted below.
    hugeAttribute += std::string(MaxRequestBytes - hugeAttribute.size() - 3, 'y') + "\"/>";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not xml", "GET / HTTP/1.0\r\n\r\n"},
        {"unclosed root", "<Request type=\"ReadMemberCard\"><a/><b>1</b>"},
        {"nested deeper than the limit allows to close", deep},
        {"entity bomb in the type", bomb},
        {"one attribute of 16384 bytes", hugeAttribute},
        {"no type", "<Request><a/><b>1</b></Request>"},
        {"type in lower case", "<Request type=\"readmembercard\"><a/><b>1</b></Request>"},
        {"other type", "<Request type=\"IssueCard\"><a/><b>1</b></Request>"},
    };
    ASSERT_EQ(hugeAttribute.size(), MaxRequestBytes);
    for (const auto& [name, request] : cases) {
        std::filesystem::remove(Dir.File("test.LOG"));
        // Each hostile request is logged verbatim but gets no reply, and none reaches the device,
        // as the Calls check confirms.
        EXPECT_EQ(Exchange(Port(), Framed(request)), "") << name;
        EXPECT_EQ(LogText(), "收到消息: \r\n" + request + "\r\n") << name;
    }
    EXPECT_EQ(Device.Calls, 0);

    // A 100,000-level document fits no request; it is cut off at the limit.
    std::string deeper;
    for (int i = 0; i < 100000; ++i)
        deeper += "<d>";
    EXPECT_EQ(Exchange(Port(), Framed(deeper)), "");

    // An external entity is never fetched: its reference stays as text.
    const std::string external =
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<Request type=\"WriteMemberCard\"><Id/><CardNo>&x;</CardNo><a/><b/><c/></Request>";
    // The reply and LastCardNo both carry the literal "&x;", so the entity was not expanded.
    EXPECT_EQ(Exchange(Port(), Framed(external)), MemberReply("200", "写卡成功", "&x;"));
    EXPECT_EQ(Device.LastCardNo, "&x;");
}

TEST_F(ServerTest, ASlowCardOperationHoldsUpNoOtherConnection) {
    // Once AwaitEntered returns, the slow write is blocked inside the device until Release.
    Device.Hold();
    TClientSocket slow(Port());
    slow.Send(Framed(WriteM123));
    Device.AwaitEntered();

    // While the device is busy, idle, half-sent and other requests are still accepted, read and handled.
    TClientSocket idle(Port());
    TClientSocket partial(Port());
    partial.Send("<Request type=\"ReadMemberCard\">");
    // These requests never need the device, so they are answered, by closing, while the device is
    // still held.
    EXPECT_EQ(Exchange(Port(), Framed("<Request type=\"Other\"/>")), "");
    EXPECT_EQ(Exchange(Port(), Framed("no xml")), "");

    Device.Release();
    EXPECT_EQ(slow.ReceiveAll(), MemberReply("200", "写卡成功", "M123"));
    // Completing the half-sent read returns M123, which the slow write stored once it was
    // released.
    partial.Send(std::string("<a/><b>1</b></Request>") + '\0');
    EXPECT_EQ(partial.ReceiveAll(), MemberReply("200", "读卡成功", "M123"));
}

TEST_F(ServerTest, TwoClientsAtOnceEachGetTheirOwnReplyAndWholeLogLines) {
    Device.Hold();
    auto write = [this](const std::string& cardNo) {
        return Exchange(Port(), Framed("<Request type=\"WriteMemberCard\"><Id/><CardNo>" + cardNo +
                                       "</CardNo><a/><b/><c/></Request>"));
    };
    // Both writes are in flight before Release; each reply must carry its own number and not the
    // other client's.
    auto first = std::async(std::launch::async, write, "A1");
    auto second = std::async(std::launch::async, write, "B2");
    Device.AwaitEntered();
    Device.Release();
    EXPECT_EQ(first.get(), MemberReply("200", "写卡成功", "A1"));
    EXPECT_EQ(second.get(), MemberReply("200", "写卡成功", "B2"));
    std::string log = LogText();
    for (const char* cardNo : {"A1", "B2"}) {
        EXPECT_NE(log.find("\r\n写卡成功,卡号为:" + std::string(cardNo) + "\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("<CardNo>" + std::string(cardNo) + "</CardNo><a/><b/><c/></Request>\r\n"),
                  std::string::npos);
    }
}

TEST_F(ServerTest, AClientGoneBeforeTheReplyChangesNothing) {
    Device.Hold();
    {
        TClientSocket client(Port());
        client.Send(Framed(WriteM123));
        Device.AwaitEntered();
    }
    Device.Release();
    // The read returns M123 even with the root named R, which shows the abandoned write still
    // completed.
    EXPECT_EQ(Exchange(Port(), Framed("<R type=\"ReadMemberCard\"><a/><b>1</b></R>")),
              MemberReply("200", "读卡成功", "M123"));
    std::string log = LogText();
    EXPECT_NE(log.find("写卡成功,卡号为:M123\r\n"), std::string::npos) << log;
}

TEST_F(ServerTest, StopEndsWaitingConnectionsAndTheServerRestarts) {
    TClientSocket idle(Port());
    TClientSocket partial(Port());
    partial.Send("<Request type=");
    EXPECT_EQ(Exchange(Port(), Framed(WriteM123)), MemberReply("200", "写卡成功", "M123"));
    Server.Stop();
    EXPECT_FALSE(Server.Active());
    // Stop closed the idle and half-sent connections without a reply.
    EXPECT_EQ(idle.ReceiveAll(), "");
    EXPECT_EQ(partial.ReceiveAll(), "");

    // Port 0 again, so Port() now reports the newly bound port.
    Server.Start(0, "127.0.0.1");
    EXPECT_EQ(Exchange(Port(), Framed(WriteM123)), MemberReply("200", "写卡成功", "M123"));
}

TEST_F(ServerTest, StopLetsARunningHandlerAnswer) {
    Device.Hold();
    TClientSocket client(Port());
    client.Send(Framed(WriteM123));
    Device.AwaitEntered();
    // The release comes 300 ms into Stop, which must wait for the running handler so that its
    // client still gets the reply.
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Device.Release();
    });
    Server.Stop();
    release.join();
    EXPECT_EQ(client.ReceiveAll(), MemberReply("200", "写卡成功", "M123"));
}

TEST_F(ServerTest, AHandlerLaterThanStopFindsNoDevice) {
    // The device lock is busy (a test dialog, say) for longer than Stop waits.
    std::unique_lock<std::mutex> dialog(GDeviceLock);
    TClientSocket client(Port());
    client.Send(Framed(WriteM123));
    // Polls for up to 2 s until the received line appears, so the handler is known to be waiting
    // for the lock before Stop.
    for (int i = 0; i < 200 && LogText().find("收到消息") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Server.Stop();           // gives up on the handler waiting for the lock
    GMemberDevice = nullptr; // what the start-up does after Stop, under the lock it already holds
    dialog.unlock();
    // Stop gave up on this handler, so its client is closed without a reply.
    EXPECT_EQ(client.ReceiveAll(), "");
    // The handler now answers failure without touching the device.
    for (int i = 0; i < 100 && LogText().find("写卡失败") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(LogText().find("写卡失败,卡号为:M123\r\n"), std::string::npos) << LogText();
    EXPECT_EQ(Device.Calls, 0);
}

TEST_F(ServerTest, APortInUseIsRefusedWithTheSystemsMessage) {
    TRequestServer second;
    try {
        // Binding the fixture's own port must throw a runtime_error whose message contains "in
        // use", and the second server must stay inactive.
        second.Start(Port(), "127.0.0.1");
        FAIL() << "a taken port was bound";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second.Active());
    EXPECT_EQ(Exchange(Port(), Framed(WriteM123)), MemberReply("200", "写卡成功", "M123"));
}

TEST_F(ServerTest, AKindWithoutAHandlerClosesWithoutReply) {
    // With no handler for this kind, the connection closes unanswered and no log file is created,
    // so nothing is logged for it.
    GInterfaceKind = 4; // no such kind
    EXPECT_EQ(Exchange(Port(), Framed(WriteM123)), "");
    GInterfaceKind = 3;
    EXPECT_FALSE(Dir.Exists("test.LOG"));
}
