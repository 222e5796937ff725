/*
 * Runs the built pms-client against the server started by the ServerTest fixture. It checks the
 * printed reply, exit status and stderr, together with what the fake Device and the log received.
 * RunPmsClient hands the arguments to a shell, collecting stdout through a pipe and stderr through
 * a file in the test folder. Text turns a framed reply into the line the client prints. Exit
 * status 0 goes with success, 1 with a failure reply, and 2 with no reply, no connection or an
 * unknown command.
 */
#include "ServerTestSupport.h"

#include <cstdio>
#include <sys/wait.h>

namespace {
struct TRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs the built pms-client with `arguments` (shell words) and collects what it printed.
TRun RunPmsClient(const TTempDir& dir, const std::string& arguments) {
    // Arguments are pasted in unquoted, so the shell splits and unquotes them exactly as the tests
    // write them.
    const std::string command =
        std::string(CB_BIN_DIR) + "/pms-client " + arguments + " 2>" + dir.File("stderr.txt");
    TRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.Out.append(buffer, n);
    int status = ::pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after pclose, once the client has ended and stopped writing.
    run.Err = dir.Read("stderr.txt");
    return run;
}

// The framed reply minus its last byte, plus a newline.
std::string Text(const std::string& framedReply) {
    return framedReply.substr(0, framedReply.size() - 1) + "\n";
}
} // namespace

class PmsClientTest : public ServerTest {
protected:
    std::string PortArg() const { return "--port " + std::to_string(Port()) + " "; }
};

TEST_F(PmsClientTest, WriteGivesTheReplyTextByteForByte) {
    TRun run = RunPmsClient(Dir, PortArg() + "write M123");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, Text(MemberReply("200", "写卡成功", "M123")));
    EXPECT_EQ(Device.LastCardNo, "M123");
    // The channel is -1 when no --channel is given.
    EXPECT_EQ(Device.LastChannel, -1);
    EXPECT_EQ(LogText(), "收到消息: \r\n<Request type=\"WriteMemberCard\"><Id>0001</Id><CardNo>M123</CardNo>"
                         "<Extra1/><Extra2/><Extra3/></Request>\r\n写卡成功,卡号为:M123\r\n");
}

TEST_F(PmsClientTest, ArgumentsReachTheDeviceEscapedAndUnchanged) {
    // Quote characters, markup characters and leading spaces reach the Device exactly as typed.
    TRun run = RunPmsClient(Dir, PortArg() + "write 'A&<写>' ' e1' '\"q\"' \"'\" --channel 11");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(Device.LastCardNo, "A&<写>");
    EXPECT_EQ(Device.LastExtra1, " e1");
    EXPECT_EQ(Device.LastExtra2, "\"q\"");
    EXPECT_EQ(Device.LastExtra3, "'");
    EXPECT_EQ(Device.LastChannel, 11);

    Device.Card = "12-34";
    run = RunPmsClient(Dir, PortArg() + "read --flag 0 --channel 11");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The card "12-34" is answered as "1234".
    EXPECT_EQ(run.Out, Text(MemberReply("200", "读卡成功", "1234")));
    EXPECT_FALSE(Device.LastReadFlag);
    EXPECT_EQ(Device.LastChannel, 11);
}

TEST_F(PmsClientTest, ExitStatusTellsFailureNoReplyAndConnectionErrors) {
    Device.Result = false;
    TRun run = RunPmsClient(Dir, PortArg() + "read");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, Text(MemberReply("500", "读卡失败", "")));
    EXPECT_TRUE(Device.LastReadFlag);

    // The server gives this request no reply: exit 2, empty stdout and a single error line.
    Dir.Write("bad.xml", "<Request type=\"ReadMemberCard\"><a/><b>x</b></Request>");
    run = RunPmsClient(Dir, PortArg() + "raw " + Dir.File("bad.xml"));
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("no reply"), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;

    // The request is read from stdin with --no-nul; Device.Result is still false, so the reply is
    // the failure one and the exit status is 1.
    Dir.Write("good.xml", std::string("<R type=\"ReadMemberCard\"><a/><b>1</b></R>") + '\0' + "after");
    run = RunPmsClient(Dir, PortArg() + "raw --no-nul - < " + Dir.File("good.xml"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, Text(MemberReply("500", "读卡失败", "")));

    // The port is taken before the server stops.
    const std::string port = PortArg();
    Server.Stop();
    run = RunPmsClient(Dir, port + "read");
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("cannot connect"), std::string::npos) << run.Err;

    // An unknown command fails with 2, with no port given.
    run = RunPmsClient(Dir, "frobnicate");
    EXPECT_EQ(run.ExitCode, 2);
}
