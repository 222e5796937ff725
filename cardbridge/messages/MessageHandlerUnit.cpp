#include "MessageHandlerUnit.h"

#include <stdexcept>

void WriteReply(TConnection& connection, const std::string& replyUtf8) {
    std::string bytes;
    bytes.reserve(replyUtf8.size() + 1);
    bytes += replyUtf8;
    bytes.push_back('\0');
    try {
        connection.Write(bytes);
    } catch (const std::exception&) {
        // The client is gone: it learns nothing either way, and the handler goes on as if sent.
    }
}
