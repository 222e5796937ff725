#pragma once
// Loopback port helpers for tests that start servers of their own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// True when something accepts TCP connections on 127.0.0.1:port.
inline bool Accepts(unsigned short port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A port held by a listening socket on all local addresses for as long as the object lives.
class TBusyPort {
public:
    TBusyPort() {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(FFd, 1);
        socklen_t len = sizeof addr;
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
        Port = ntohs(addr.sin_port);
    }
    ~TBusyPort() { ::close(FFd); }
    TBusyPort(const TBusyPort&) = delete;
    TBusyPort& operator=(const TBusyPort&) = delete;

    unsigned short Port = 0;

private:
    int FFd = -1;
};

// A port nobody listens on right now.
inline unsigned short FreePort() {
    TBusyPort probe;
    return probe.Port;
}
