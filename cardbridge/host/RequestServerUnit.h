#pragma once
// The host's TCP request server: one NUL-framed UTF-8 request per connection, handled off the I/O thread.
#include "ConnectionUnit.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// At most this many request bytes before the NUL.
constexpr size_t MaxRequestBytes = 16384;

enum class TFrameState { Incomplete, Complete, TooLong };

// Adds bytes that arrived on a connection to `request`, up to the first NUL (consumed; later bytes are
// dropped). TooLong once more than MaxRequestBytes have arrived without a NUL.
TFrameState AppendRequestBytes(std::string& request, std::string_view bytes);

// One framed request from decoding to reply: the handler of GInterfaceKind answers on `connection` at
// most once. Errors escape; a kind without a handler answers nothing.
void ServeRequest(TConnection& connection, std::string_view request);

class TRequestServer {
public:
    TRequestServer();
    ~TRequestServer();
    TRequestServer(const TRequestServer&) = delete;
    TRequestServer& operator=(const TRequestServer&) = delete;

    // Listens on `port` of `address` (all local IPv4 addresses by default; port 0 picks a free one).
    // Throws std::runtime_error with the system's message when the port cannot be bound.
    void Start(int32_t port, const std::string& address = "0.0.0.0");
    // Stops listening, closes every open connection and waits at most 5 s for running handlers.
    void Stop();
    bool Active() const { return FState != nullptr; }
    // The port listened on; 0 when stopped.
    uint16_t Port() const;

private:
    struct TState;
    std::shared_ptr<TState> FState;
};
