// pms-load: C concurrent PMS clients send N member-card requests to a running server and report
// requests per second and latency percentiles; --idle K holds K silent connections open meanwhile.
#include "PmsRequestUnit.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const Usage =
    "usage: pms-load [--host H] [--port P] [-c CLIENTS] [-n REQUESTS] [--mode read|write|mix] [--idle K]\n"
    "                [--timeout S] [--hold S]\n"
    "Defaults: host 127.0.0.1, port 8883, 16 clients, 2000 requests, mode read, no idle connections.\n"
    "--hold S keeps the idle connections open S seconds after the run (to time a server's stop).\n"
    "Exit status: 0 when every request got a 200 reply, 1 otherwise, 2 on bad arguments.\n";

[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "pms-load: " << message << "\n" << Usage;
    std::exit(2);
}

// Uses strtol with an end-pointer check, which rejects "" and "5x". An overflowing input clamps to
// LONG_MAX or LONG_MIN and then fails the range test.
long Number(const std::string& option, const char* text, long low, long high) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        Fail(option + " must be a number from " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

// Silent connections that the server must keep without a thread each. Connected side by side, so the
// SYN retries that a backlog of 15 provokes overlap instead of adding up.
std::vector<int> OpenIdle(const std::string& host, uint16_t port, long count) {
    // The host is not resolved here, which is why --idle needs a numeric address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        Fail("--idle needs a numeric IPv4 --host");
    std::vector<pollfd> pending;
    std::vector<int> fds;
    for (long i = 0; i < count; ++i) {
        // Non-blocking sockets let all the connects proceed at the same time.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            std::perror("pms-load: idle connection");
            break;
        }
        // An immediate success is kept at once, and EINPROGRESS is polled below. Any other error
        // closes the socket and skips it, so fewer than count descriptors may come back.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            fds.push_back(fd);
        else if (errno == EINPROGRESS)
            pending.push_back({fd, POLLOUT, 0});
        else
            ::close(fd);
    }
    // A fixed 60-second bound on the pending connects, independent of --timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pending.empty() && std::chrono::steady_clock::now() < deadline) {
        // The one-second poll timeout makes the deadline get rechecked at least once a second even
        // when nothing completes.
        if (::poll(pending.data(), pending.size(), 1000) < 0)
            break;
        std::vector<pollfd> still;
        for (const pollfd& p : pending) {
            // Sockets without events are carried over with revents cleared for the next poll.
            if (p.revents == 0) {
                still.push_back({p.fd, POLLOUT, 0});
                continue;
            }
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                fds.push_back(p.fd);
            else
                ::close(p.fd);
        }
        pending.swap(still);
    }
    // Connections still unfinished at the deadline are closed and not counted.
    for (const pollfd& p : pending)
        ::close(p.fd);
    return fds;
}

// Rounds p*(n-1) to the nearest index. With n=2000 and p=0.5, 999.5+0.5 gives index 1000; with
// n=101 and p=0.99, 99+0.5 truncates to 99. An empty list gives 0.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return 0;
    size_t index = static_cast<size_t>(p * (sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

} // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", mode = "read";
    long port = 8883, clients = 16, requests = 2000, idle = 0, timeout = 30, hold = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--host")
            host = value();
        else if (arg == "--port")
            port = Number(arg, value(), 1, 65535);
        else if (arg == "-c")
            clients = Number(arg, value(), 1, 1000);
        else if (arg == "-n")
            requests = Number(arg, value(), 1, 10000000);
        else if (arg == "--idle")
            idle = Number(arg, value(), 0, 100000);
        else if (arg == "--timeout")
            timeout = Number(arg, value(), 1, 3600);
        else if (arg == "--hold")
            hold = Number(arg, value(), 0, 600);
        else if (arg == "--mode")
            mode = value();
        else if (arg == "-h" || arg == "--help") {
            std::cout << Usage;
            return 0;
        } else
            Fail("unknown argument " + arg);
    }
    if (mode != "read" && mode != "write" && mode != "mix")
        Fail("--mode must be read, write or mix");

    // Raises the soft descriptor limit to the hard limit to make room for the idle sockets plus
    // one socket per client. A failure is ignored, and OpenIdle then opens fewer connections.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<int> idleFds = OpenIdle(host, static_cast<uint16_t>(port), idle);
    if (static_cast<long>(idleFds.size()) < idle)
        std::fprintf(stderr, "pms-load: only %zu of %ld idle connections opened\n", idleFds.size(), idle);

    // Each thread takes the next unique index from next until it reaches requests. Exactly
    // requests exchanges run in total, however unevenly the threads progress.
    std::atomic<long> next{0};
    std::atomic<long> failures{0};
    std::mutex firstFailureLock;
    std::string firstFailure;
    // Each client has its own latency list, so no two threads ever push to the same vector.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (long c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (long i; (i = next++) < requests;) {
                // In mix mode, even indices write and odd indices read.
                const bool write = mode == "write" || (mode == "mix" && i % 2 == 0);
                const std::string bytes =
                    (write ? WriteMemberCardRequest("L" + std::to_string(i)) : ReadMemberCardRequest()) +
                    '\0';
                const auto begin = std::chrono::steady_clock::now();
                TExchange exchange = ExchangeRequest(host, static_cast<uint16_t>(port), bytes, timeout);
                const auto end = std::chrono::steady_clock::now();
                latencies[static_cast<size_t>(c)].push_back(
                    std::chrono::duration<double, std::milli>(end - begin).count());
                if (exchange.Result != TExchangeResult::Replied || ReplyResultCode(exchange.Reply) != "200") {
                    // The post-increment returns 0 to exactly one thread, so only the first
                    // failure counted is recorded. For a non-200 reply the reply text is stored;
                    // otherwise the exchange message is stored.
                    if (failures++ == 0) {
                        std::lock_guard<std::mutex> lock(firstFailureLock);
                        firstFailure =
                            exchange.Result == TExchangeResult::Replied ? exchange.Reply : exchange.Message;
                    }
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Wall time from thread creation to the last join. The rate below counts every request, failed
    // ones included.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<double> all;
    for (const auto& list : latencies)
        all.insert(all.end(), list.begin(), list.end());
    // The per-thread lists are merged and sorted so that Percentile can index directly and back()
    // is the maximum.
    std::sort(all.begin(), all.end());
    std::printf("mode %s  clients %ld  idle %zu  requests %ld  failed %ld\n", mode.c_str(), clients,
                idleFds.size(), requests, failures.load());
    std::printf("%.0f requests/s  p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%.2f s)\n", requests / seconds,
                Percentile(all, 0.50), Percentile(all, 0.99), all.empty() ? 0.0 : all.back(), seconds);
    if (failures > 0)
        std::printf("first failure: %s\n", firstFailure.c_str());
    std::fflush(stdout);

    // After the hold, each idle socket is probed without blocking. Only a recv returning 0, an
    // orderly close, counts as closed by the server; a reset or pending data does not.
    if (hold > 0 && !idleFds.empty()) {
        std::this_thread::sleep_for(std::chrono::seconds(hold));
        char probe;
        size_t closedByServer = 0;
        for (int fd : idleFds)
            if (::recv(fd, &probe, 1, MSG_DONTWAIT) == 0)
                ++closedByServer;
        std::printf("after %ld s: %zu of %zu idle connections closed by the server\n", hold, closedByServer,
                    idleFds.size());
    }
    for (int fd : idleFds)
        ::close(fd);
    // Exit status 1 for any failure, including a reply other than 200, even though every request
    // was sent.
    return failures == 0 ? 0 : 1;
}
