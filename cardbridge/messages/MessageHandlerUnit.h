#pragma once
// What the request server asks of a handler: one decoded request, at most one reply.
#include "ConnectionUnit.h"

#include <cstdint>
#include <memory>
#include <string>

class TMessageHandler {
public:
    virtual ~TMessageHandler() = default;
    // `request` is the decoded UTF-8 request text. Errors escape: the server then closes without a reply.
    virtual void HandleMessage(TConnection& connection, const std::string& request) = 0;
};

// The handler for an interface kind: 1 door lock, 2 police, 3 member card; nullptr for any other kind.
std::unique_ptr<TMessageHandler> CreateMessageHandler(int32_t kind);

// Reply framing shared by every handler: UTF-8 reply bytes and one NUL in one write; write errors are
// swallowed.
void WriteReply(TConnection& connection, const std::string& replyUtf8);
