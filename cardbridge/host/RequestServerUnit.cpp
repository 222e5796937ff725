/*
 * Runs a TCP server that reads NUL-terminated requests and answers each on its own connection. One
 * I/O thread accepts sockets and reads them without blocking until a NUL arrives. It then moves
 * the session into a queue that four worker threads take from. Each worker runs the message
 * handler for GInterfaceKind, with the socket in blocking mode, and then closes the connection.
 * Stop closes the listener and the half-read connections on the I/O thread, waits up to five
 * seconds for running handlers, and detaches any workers still busy.
 */
#include "RequestServerUnit.h"

#include "InterfaceKindUnit.h"
#include "MessageHandlerUnit.h"
#include "RequestDecoderUnit.h"

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unordered_set>
#include <vector>

using asio::ip::tcp;

// Only bytes before the first NUL are kept; anything after it in the same chunk is dropped. The
// length is checked before appending, so Request never grows past MaxRequestBytes. With 10 bytes
// stored and the chunk "ab\0cd", two bytes are taken, Request becomes 12 bytes long, and the
// result is Complete.
TFrameState AppendRequestBytes(std::string& request, std::string_view bytes) {
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    const size_t take = nul ? static_cast<const char*>(nul) - bytes.data() : bytes.size();
    if (request.size() + take > MaxRequestBytes)
        return TFrameState::TooLong;
    request.append(bytes.data(), take);
    return nul ? TFrameState::Complete : TFrameState::Incomplete;
}

void ServeRequest(TConnection& connection, std::string_view request) {
    // A new handler is made for each request. For a kind with no handler, the connection ends with
    // no reply.
    std::unique_ptr<TMessageHandler> handler = CreateMessageHandler(GInterfaceKind.load());
    if (!handler)
        return;
    handler->HandleMessage(connection, DecodeRequest(request));
}

namespace {

constexpr int Backlog = 15;
constexpr int WorkerCount = 4;
constexpr auto StopPollInterval = std::chrono::milliseconds(250);
// 20 waits of 250 ms give running handlers up to 5 seconds.
constexpr int StopPollCount = 20; // 5 s

// Many idle PMS connections must not run out of descriptors before the machine does.
void RaiseOpenFileLimit() {
    rlimit limit{};
    // Only the soft limit is raised, up to the hard limit; a failure leaves the limit as it was
    // and is not reported.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Keeps a reference to the session's socket, so it must not outlive the TSession. A failed write
// throws, and Serve catches the exception.
class TSocketConnection : public TConnection {
public:
    explicit TSocketConnection(tcp::socket& socket) : FSocket(socket) {}
    void Write(const std::string& bytes) override {
        asio::error_code ec;
        asio::write(FSocket, asio::buffer(bytes), ec);
        if (ec)
            throw std::runtime_error("reply not written: " + ec.message());
    }

private:
    tcp::socket& FSocket;
};

} // namespace

struct TSession;

struct TRequestServer::TState : std::enable_shared_from_this<TRequestServer::TState> {
    asio::io_context Io;
    tcp::acceptor Acceptor{Io};
    asio::steady_timer AcceptRetry{Io};
    std::thread IoThread;
    // One byte more than the limit, so a single read of MaxRequestBytes + 1 bytes with no NUL is
    // enough to make AppendRequestBytes report TooLong. It is shared by all sessions because only
    // the I/O thread reads.
    char ReadBuffer[MaxRequestBytes + 1];
    // Connections still reading; touched only on the I/O thread.
    std::unordered_set<std::shared_ptr<TSession>> Reading;

    std::mutex Lock;
    // Workers wait for Work; Stop waits for Drained. Apart, so a request wakes one worker, not all of them.
    std::condition_variable Work;
    std::condition_variable Drained;
    std::deque<std::shared_ptr<TSession>> Queue;
    // Raw pointers to sessions being served, kept so that Stop can shut down their sockets; the
    // queue and the worker's local shared_ptr own them.
    std::unordered_set<TSession*> Handling;
    // Stop's drain wait and the workers' Drained signal both depend on Busy reaching 0.
    int Busy = 0; // queued plus running requests
    bool Quit = false;
    // Set by Stop when handlers are still running after the wait; queued requests are then skipped
    // and no further sessions are added to Handling.
    bool Abandoned = false;
    std::vector<std::thread> Workers;

    void Accept();
    void Read(const std::shared_ptr<TSession>& session);
    void WorkerLoop();
    void Serve(const std::shared_ptr<TSession>& session);
};

struct TSession {
    explicit TSession(asio::io_context& io) : Socket(io) {}
    tcp::socket Socket;
    std::string Request;
};

namespace {

// Ends a connection without resetting it: bytes the client sent after its NUL are drained first.
void CloseSession(TSession& session) {
    asio::error_code ec;
    // The send side is closed first, so the client sees the end of the reply before the socket
    // goes away.
    session.Socket.shutdown(tcp::socket::shutdown_send, ec);
    session.Socket.non_blocking(true, ec);
    char sink[4096];
    // Reads at most 16 chunks of 4096 bytes and stops at the first error, which includes
    // would_block once nothing is pending.
    for (int i = 0; i < 16 && !ec; ++i)
        session.Socket.read_some(asio::buffer(sink), ec);
    session.Socket.close(ec);
}

} // namespace

void TRequestServer::TState::Accept() {
    auto session = std::make_shared<TSession>(Io);
    // The lambda holds a shared_ptr to the session, which keeps it alive until the accept
    // completes. `this` stays valid because Stop joins the I/O thread before the state can be
    // freed.
    Acceptor.async_accept(session->Socket, [this, session](const asio::error_code& ec) {
        // The acceptor was closed by Stop, so no new accept is started.
        if (ec == asio::error::operation_aborted || !Acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors or a similar passing fault: try again shortly instead of spinning.
            AcceptRetry.expires_after(std::chrono::milliseconds(100));
            AcceptRetry.async_wait([this](const asio::error_code& e) {
                if (!e)
                    Accept();
            });
            return;
        }
        asio::error_code ignored;
        // Non-blocking, so Read can drain everything available and return to async_wait on
        // would_block.
        session->Socket.non_blocking(true, ignored);
        Reading.insert(session);
        Read(session);
        // The next accept is started only after this one succeeded; the error path re-arms through
        // the timer instead.
        Accept();
    });
}

void TRequestServer::TState::Read(const std::shared_ptr<TSession>& session) {
    // Waits for readiness and then reads synchronously into the shared ReadBuffer, so no
    // per-session buffer is needed.
    session->Socket.async_wait(tcp::socket::wait_read, [this, session](const asio::error_code& ec) {
        if (ec == asio::error::operation_aborted)
            return; // closed by Stop, which already forgot it
        for (;;) {
            asio::error_code readError = ec;
            size_t n = 0;
            if (!readError)
                n = session->Socket.read_some(asio::buffer(ReadBuffer, sizeof ReadBuffer), readError);
            // Nothing more to read yet: wait again, keeping what was gathered so far in Request.
            if (readError == asio::error::would_block || readError == asio::error::try_again) {
                Read(session);
                return;
            }
            // A client gone before its NUL, or a read error, ends the connection like an oversized request.
            TFrameState state = readError
                                    ? TFrameState::TooLong
                                    : AppendRequestBytes(session->Request, std::string_view(ReadBuffer, n));
            if (state == TFrameState::Incomplete)
                continue;
            // Leaves Reading before it is queued, so Stop's cleanup on the I/O thread does not
            // close a connection that a worker will serve.
            Reading.erase(session);
            if (state == TFrameState::TooLong) {
                asio::error_code ignored;
                session->Socket.close(ignored);
                return;
            }
            {
                std::lock_guard<std::mutex> lock(Lock);
                Queue.push_back(session);
                // Busy rises under the same lock as the push, so Stop never sees a queued request
                // that is not counted.
                ++Busy;
            }
            Work.notify_one();
            return;
        }
    });
}

void TRequestServer::TState::WorkerLoop() {
    for (;;) {
        std::shared_ptr<TSession> session;
        {
            std::unique_lock<std::mutex> lock(Lock);
            // After Quit, a worker keeps taking queued sessions until the queue is empty; each one
            // is skipped by Serve once Abandoned is set.
            Work.wait(lock, [this] { return Quit || !Queue.empty(); });
            if (Queue.empty())
                return;
            session = std::move(Queue.front());
            Queue.pop_front();
            if (!Abandoned)
                Handling.insert(session.get());
        }
        // Runs outside the lock, so other workers and Stop can proceed while a handler blocks.
        Serve(session);
        bool drained = false;
        {
            std::lock_guard<std::mutex> lock(Lock);
            Handling.erase(session.get());
            drained = --Busy == 0;
        }
        // Closed after the bookkeeping and outside the lock, because the drain in CloseSession may
        // wait on the network.
        CloseSession(*session);
        if (drained)
            Drained.notify_all();
    }
}

// Checks Abandoned under the lock; a request that was still queued when Stop gave up is closed
// without a reply.
void TRequestServer::TState::Serve(const std::shared_ptr<TSession>& session) {
    {
        std::lock_guard<std::mutex> lock(Lock);
        if (Abandoned)
            return; // the server stopped before this request's turn came
    }
    asio::error_code ec;
    // Blocking again, so the handler's replies are written in full by asio::write.
    session->Socket.non_blocking(false, ec);
    TSocketConnection connection(session->Socket);
    try {
        ServeRequest(connection, session->Request);
    } catch (...) {
        // Whatever went wrong, the connection ends without a reply and the server goes on.
    }
}

TRequestServer::TRequestServer() = default;

TRequestServer::~TRequestServer() {
    // Stops the server, so destroying it also stops listening and lets running handlers drain.
    Stop();
}

uint16_t TRequestServer::Port() const {
    if (!FState)
        return 0;
    asio::error_code ec;
    tcp::endpoint endpoint = FState->Acceptor.local_endpoint(ec);
    // 0 when the server is stopped or the endpoint cannot be read.
    return ec ? 0 : endpoint.port();
}

// A server that is already running is stopped first, so Start also restarts.
void TRequestServer::Start(int32_t port, const std::string& address) {
    // Ports outside 0 to 65535 are refused before any socket is opened; 0 lets the system choose a
    // port, which Port then reports.
    if (FState)
        Stop();
    if (port < 0 || port > 65535)
        throw std::runtime_error("invalid port " + std::to_string(port));
    RaiseOpenFileLimit();
    auto state = std::make_shared<TState>();
    try {
        asio::ip::address bindAddress = asio::ip::make_address_v4(address);
        tcp::endpoint endpoint(bindAddress, static_cast<uint16_t>(port));
        state->Acceptor.open(endpoint.protocol());
        state->Acceptor.set_option(tcp::acceptor::reuse_address(true));
        state->Acceptor.bind(endpoint);
        state->Acceptor.listen(Backlog);
    } catch (const std::system_error& e) {
        // Bind, listen and address errors come back as runtime_error with the same text, which
        // RunShowingErrors shows in its box.
        throw std::runtime_error(e.what());
    }
    state->Accept();
    state->IoThread = std::thread([s = state.get()] {
        // The work guard keeps run from returning while there are moments with no pending
        // operation; only Io.stop in Stop ends it.
        auto guard = asio::make_work_guard(s->Io);
        s->Io.run();
    });
    for (int i = 0; i < WorkerCount; ++i)
        state->Workers.emplace_back([state] { state->WorkerLoop(); });
    // Assigned last; when binding throws, FState stays empty and no thread has been started.
    FState = std::move(state);
}

void TRequestServer::Stop() {
    if (!FState)
        return;
    // Moved out first, so Port returns 0 from here on and a repeated Stop returns at once.
    std::shared_ptr<TState> state = std::move(FState);

    // Stop listening and end every connection still waiting for its request.
    std::promise<void> closed;
    // Acceptor and Reading are touched only on the I/O thread, so the cleanup is posted there. The
    // references captured stay valid because the future below is waited on.
    asio::post(state->Io, [&state, &closed] {
        asio::error_code ec;
        state->Acceptor.close(ec);
        state->AcceptRetry.cancel();
        for (const auto& session : state->Reading)
            session->Socket.close(ec);
        state->Reading.clear();
        closed.set_value();
    });
    closed.get_future().wait();

    // Give running handlers their time to answer.
    std::unique_lock<std::mutex> lock(state->Lock);
    // At most StopPollCount waits of StopPollInterval each, ending early when Busy reaches 0.
    for (int i = 0; i < StopPollCount && state->Busy > 0; ++i)
        state->Drained.wait_for(lock, StopPollInterval, [&state] { return state->Busy == 0; });
    const bool idle = state->Busy == 0;
    state->Quit = true;
    if (!idle) {
        // Late handlers find the device slot emptied by the caller; their clients see the connection end.
        state->Abandoned = true;
        // Shutting down both directions makes the blocked reads and writes of running handlers
        // fail, so they return sooner.
        for (TSession* session : state->Handling) {
            ::shutdown(session->Socket.native_handle(), SHUT_RDWR);
        }
    }
    lock.unlock();
    // Wakes every worker, so idle ones see Quit with an empty queue and return.
    state->Work.notify_all();

    state->Io.stop();
    state->IoThread.join();
    for (std::thread& worker : state->Workers) {
        // Joined only when nothing was running; otherwise the workers are detached, because
        // joining would wait on handlers that were not answering.
        if (idle)
            worker.join();
        else
            worker.detach(); // each holds the state until its handler returns
    }
    state->Workers.clear();
}
