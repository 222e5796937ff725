// pms-client: sends one member-card request as the PMS would and prints the reply.
#include "PmsRequestUnit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Printed to stdout for --help and to stderr after every Fail message.
const char* const Usage =
    "usage: pms-client [--host H] [--port P] [--timeout S] COMMAND\n"
    "  write CARDNO [EXTRA1 EXTRA2 EXTRA3] [--channel N]   write a member card\n"
    "  read [--flag N] [--channel N]                       read the member card (flag 1 by default)\n"
    "  raw FILE|- [--no-nul]                               send a file's bytes as they are, NUL added\n"
    "Defaults: host 127.0.0.1, port 8883, timeout 60 s.\n"
    "Exit status: 0 reply with ResultCode 200, 1 any other reply, 2 no reply or connection error.\n";

// Exit status 2 is shared with connection failures, so the status alone cannot tell bad arguments
// from an unreachable server.
[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "pms-client: " << message << "\n" << Usage;
    std::exit(2);
}

// Accepts only text that std::stol consumes completely and that fits in int32_t. "12x" stops with
// used at 2 and fails. An empty string or a value beyond long range throws, and the catch falls
// through to Fail.
int32_t IntegerArgument(const std::string& option, const std::string& text) {
    try {
        size_t used = 0;
        long value = std::stol(text, &used, 10);
        if (used == text.size() && value >= INT32_MIN && value <= INT32_MAX)
            return static_cast<int32_t>(value);
    } catch (const std::exception&) {
    }
    Fail(option + " needs an integer, got '" + text + "'");
}

// "-" reads standard input; a file is opened in binary mode so its bytes pass through unchanged.
std::string ReadInput(const std::string& name) {
    std::ostringstream content;
    if (name == "-") {
        content << std::cin.rdbuf();
        return content.str();
    }
    std::ifstream file(name, std::ios::binary);
    if (!file)
        Fail("cannot open " + name);
    content << file.rdbuf();
    return content.str();
}

} // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int32_t port = 8883;
    int32_t timeout = 60;
    std::optional<int32_t> channel;
    int32_t flag = 1;
    bool addNul = true;
    std::vector<std::string> words;
    // Options and words may be mixed in any order. Anything that is not a known option or a "--"
    // prefix longer than two characters becomes a positional word, so "-" and "--" count as words.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the consumed value so the loop does not parse it again as an argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--host")
            host = value();
        else if (arg == "--port")
            port = IntegerArgument(arg, value());
        else if (arg == "--timeout")
            timeout = IntegerArgument(arg, value());
        else if (arg == "--channel")
            channel = IntegerArgument(arg, value());
        else if (arg == "--flag")
            flag = IntegerArgument(arg, value());
        else if (arg == "--no-nul")
            addNul = false;
        else if (arg == "-h" || arg == "--help") {
            std::cout << Usage;
            return 0;
        } else if (arg.size() > 2 && arg.starts_with("--"))
            Fail("unknown option " + arg);
        else
            words.push_back(arg);
    }
    // Checked after the whole parse, so the last value given wins. The range check also makes the
    // uint16_t cast below exact.
    if (port < 1 || port > 65535)
        Fail("--port must be 1 to 65535");
    if (timeout < 1)
        Fail("--timeout must be at least 1");
    if (words.empty())
        Fail("no command");

    std::string bytes;
    const std::string& command = words[0];
    if (command == "write") {
        // Either the card number alone or all three extras. Giving one or two extras is rejected
        // so that the positions cannot shift.
        if (words.size() != 2 && words.size() != 5)
            Fail("write takes CARDNO and optionally EXTRA1 EXTRA2 EXTRA3");
        bytes = words.size() == 5 ? WriteMemberCardRequest(words[1], words[2], words[3], words[4], channel)
                                  : WriteMemberCardRequest(words[1], "", "", "", channel);
    } else if (command == "read") {
        if (words.size() != 1)
            Fail("read takes no further words");
        bytes = ReadMemberCardRequest(flag, channel);
    } else if (command == "raw") {
        if (words.size() != 2)
            Fail("raw takes one FILE or -");
        bytes = ReadInput(words[1]);
    } else {
        Fail("unknown command " + command);
    }
    // Generated requests always end with a NUL. A raw file gets one too unless --no-nul is given,
    // in which case the file must already carry whatever terminator the server expects.
    if (command != "raw" || addNul)
        bytes.push_back('\0');

    TExchange exchange = ExchangeRequest(host, static_cast<uint16_t>(port), bytes, timeout);
    if (exchange.Result != TExchangeResult::Replied) {
        std::cerr << "pms-client: " << exchange.Message << "\n";
        return 2;
    }
    std::cout << exchange.Reply << "\n";
    // Compares the exact text, so a ResultCode of " 200" exits with 1.
    return ReplyResultCode(exchange.Reply) == "200" ? 0 : 1;
}
