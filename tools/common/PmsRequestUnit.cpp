/*
 * Builds the XML member-card requests, reads the ResultCode out of a reply, and runs one blocking
 * TCP request/reply exchange. Both request builders go through Element, which escapes each value
 * with XmlEscape. The builders do not add the terminating NUL, so callers append it before passing
 * the bytes to ExchangeRequest. ExchangeRequest resolves the host, connects, sends every byte,
 * then reads until a NUL ends the reply, and reports each outcome as a TExchange. ReplyResultCode
 * then takes the status out of the reply text.
 */
#include "PmsRequestUnit.h"

#include "FileSystemUnit.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// Works in one pass with no check for existing entities, so already escaped text is escaped again;
// "a&amp;b" becomes "a&amp;amp;b". The reserve is only a lower bound, since each special character
// grows the output.
std::string XmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

namespace {
// An empty value gives a self-closing tag such as "<Extra1/>", so an omitted extra still appears
// as an element. Only the value is escaped, not the name.
std::string Element(const std::string& name, const std::string& value) {
    if (value.empty())
        return "<" + name + "/>";
    return "<" + name + ">" + XmlEscape(value) + "</" + name + ">";
}
} // namespace

std::string WriteMemberCardRequest(const std::string& cardNo, const std::string& extra1,
                                   const std::string& extra2, const std::string& extra3,
                                   std::optional<int32_t> channel) {
    // Elements always come in the order CardNo, Extra1, Extra2, Extra3, and Channel follows only
    // when one is given. Id is always the literal 0001.
    std::string xml = "<Request type=\"WriteMemberCard\"><Id>0001</Id>" + Element("CardNo", cardNo) +
                      Element("Extra1", extra1) + Element("Extra2", extra2) + Element("Extra3", extra3);
    if (channel)
        xml += Element("Channel", std::to_string(*channel));
    return xml + "</Request>";
}

// ReadFlag is written in decimal, so readFlag -1 gives "<ReadFlag>-1</ReadFlag>".
std::string ReadMemberCardRequest(int32_t readFlag, std::optional<int32_t> channel) {
    std::string xml =
        "<Request type=\"ReadMemberCard\"><Id>0001</Id>" + Element("ReadFlag", std::to_string(readFlag));
    if (channel)
        xml += Element("Channel", std::to_string(*channel));
    return xml + "</Request>";
}

// Uses a plain substring search, not an XML parse. It takes the first opening tag and the first
// closing tag after it, so "<Reply><ResultCode>200</ResultCode></Reply>" gives "200". A missing
// tag on either side gives "", and escaped text comes back still escaped.
std::string ReplyResultCode(const std::string& reply) {
    const std::string open = "<ResultCode>", close = "</ResultCode>";
    size_t begin = reply.find(open);
    if (begin == std::string::npos)
        return "";
    begin += open.size();
    size_t end = reply.find(close, begin);
    return end == std::string::npos ? "" : reply.substr(begin, end - begin);
}

TExchange ExchangeRequest(const std::string& host, uint16_t port, const std::string& bytes,
                          int timeoutSeconds) {
    TExchange exchange;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    // Resolution is limited to IPv4, and only the first address in the list is tried.
    if (int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
        exchange.Result = TExchangeResult::ConnectFailed;
        exchange.Message = "cannot resolve " + host + ": " + ::gai_strerror(rc);
        return exchange;
    }
    // If socket() fails, the descriptor is negative and connect then fails as well, so both cases
    // end up in the single check below.
    TFileDescriptor socket(::socket(found->ai_family, found->ai_socktype, found->ai_protocol));
    // These timeouts bound each send and recv call on its own, not the whole exchange. A server
    // that keeps sending bytes slowly can therefore hold the exchange longer than timeoutSeconds.
    timeval timeout{timeoutSeconds, 0};
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int connected = ::connect(socket.Get(), found->ai_addr, found->ai_addrlen);
    // errno is saved here because freeaddrinfo runs before the error is reported.
    const int connectError = errno;
    ::freeaddrinfo(found);
    if (socket.Get() < 0 || connected != 0) {
        exchange.Result = TExchangeResult::ConnectFailed;
        exchange.Message = "cannot connect to " + where + ": " + std::strerror(connectError);
        return exchange;
    }
    size_t sent = 0;
    // send can write only part of the buffer, so the loop resends the rest. MSG_NOSIGNAL makes a
    // peer that has closed return an error instead of raising SIGPIPE.
    while (sent < bytes.size()) {
        ssize_t n = ::send(socket.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break; // the server may have closed early; whatever it answered is still read below
        sent += static_cast<size_t>(n);
    }
    std::string received;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        // An expired receive timeout shows up as EAGAIN or EWOULDBLOCK and is reported as NoReply,
        // kept separate from a close by the server.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            exchange.Result = TExchangeResult::NoReply;
            exchange.Message = "no reply from " + where + " within " + std::to_string(timeoutSeconds) + " s";
            return exchange;
        }
        // A return of 0 (orderly close) and any other recv error both leave the loop.
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
        // The whole buffer is searched after every chunk, so a NUL split across reads is still
        // found. Any bytes after the NUL are dropped.
        size_t nul = received.find('\0');
        if (nul != std::string::npos) {
            exchange.Result = TExchangeResult::Replied;
            exchange.Reply = received.substr(0, nul);
            return exchange;
        }
    }
    // The loop ended without a NUL; the message tells whether any partial reply arrived first.
    exchange.Result = TExchangeResult::NoReply;
    exchange.Message = received.empty() ? "no reply: " + where + " closed the connection"
                                        : "no reply: " + where + " closed the connection inside a reply";
    return exchange;
}
