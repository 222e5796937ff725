#pragma once
// Member-card requests as the PMS sends them, and one request/reply exchange over TCP.
#include <cstdint>
#include <optional>
#include <string>

// Text with the five XML special characters escaped.
std::string XmlEscape(const std::string& text);

// <Request type="WriteMemberCard"><Id>0001</Id><CardNo>..</CardNo><Extra1/>..[<Channel>N</Channel>]</Request>
std::string WriteMemberCardRequest(const std::string& cardNo, const std::string& extra1 = "",
                                   const std::string& extra2 = "", const std::string& extra3 = "",
                                   std::optional<int32_t> channel = std::nullopt);
// <Request type="ReadMemberCard"><Id>0001</Id><ReadFlag>N</ReadFlag>[<Channel>N</Channel>]</Request>
std::string ReadMemberCardRequest(int32_t readFlag = 1, std::optional<int32_t> channel = std::nullopt);

// The text of the reply's ResultCode element; "" when it has none.
std::string ReplyResultCode(const std::string& reply);

enum class TExchangeResult { Replied, NoReply, ConnectFailed, Failed };

struct TExchange {
    TExchangeResult Result = TExchangeResult::Failed;
    std::string Reply;   // the reply bytes before its NUL
    std::string Message; // what went wrong, one line
};

// Connects, sends `bytes` as they are, and reads until the reply's NUL or the server's close.
// `timeoutSeconds` bounds connecting and waiting for the reply.
TExchange ExchangeRequest(const std::string& host, uint16_t port, const std::string& bytes,
                          int timeoutSeconds);
