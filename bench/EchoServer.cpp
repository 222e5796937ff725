// echo-server: the loopback baseline for pms-load. Reads each connection up to its NUL, answers a fixed
// member-card reply of the real size and closes; one Asio thread, nothing else.
#include <asio.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>

using asio::ip::tcp;

namespace {

// Every connection gets this same reply, whatever it sent. The appended character makes a NUL the
// last byte sent, the same terminator the reader waits for.
const std::string Reply =
    std::string("<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode>"
                "<ResultMessage>\xE8\xAF\xBB\xE5\x8D\xA1\xE6\x88\x90\xE5\x8A\x9F"
                "</ResultMessage><CardNo>M123</CardNo><ExpireDate></ExpireDate><GuestName>"
                "</GuestName><Score></Score><Password></Password></DoorResponse>") +
    '\0';

// One connection. The shared pointer captured by each handler keeps the session alive until the
// write handler finishes; after that nothing holds it and it is freed.
struct TEchoSession : std::enable_shared_from_this<TEchoSession> {
    explicit TEchoSession(tcp::socket s) : Socket(std::move(s)) {}
    tcp::socket Socket;
    std::string Request;

    void Read() {
        // The dynamic buffer caps the request at 16385 bytes. A longer request with no NUL in it
        // ends with an error, and the session is dropped without a reply.
        asio::async_read_until(
            Socket, asio::dynamic_buffer(Request, 16385), '\0',
            [self = shared_from_this()](const asio::error_code& ec, size_t) {
                // On any read error, including end of file before a NUL, nothing is written. The
                // socket closes when the last handler releases the session.
                if (ec)
                    return;
                asio::async_write(self->Socket, asio::buffer(Reply), [self](const asio::error_code&, size_t) {
                    asio::error_code ignored;
                    self->Socket.shutdown(tcp::socket::shutdown_both, ignored);
                    self->Socket.close(ignored);
                });
            });
    }
};

// The handler re-arms the accept after every accept, failed or not, so the acceptor keeps
// listening until io.run returns.
void Accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([&acceptor](const asio::error_code& ec, tcp::socket socket) {
        if (!ec)
            std::make_shared<TEchoSession>(std::move(socket))->Read();
        Accept(acceptor);
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: echo-server PORT\n");
        return 2;
    }
    // Raises the open-file soft limit to the hard limit so that many simultaneous connections get
    // descriptors. If getrlimit fails, the limit is left as it was.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    asio::io_context io;
    tcp::acceptor acceptor(io);
    tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(std::atoi(argv[1])));
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(15);
    Accept(acceptor);
    // With port 0 the system picks a free port, and local_endpoint reports the one it chose.
    std::printf("echo-server listening on 127.0.0.1:%d\n", acceptor.local_endpoint().port());
    std::fflush(stdout);
    asio::signal_set signals(io, SIGINT, SIGTERM);
    // Stopping the io_context abandons pending accepts and sessions; io.run then returns and main
    // exits.
    signals.async_wait([&io](const asio::error_code&, int) { io.stop(); });
    io.run();
    return 0;
}
