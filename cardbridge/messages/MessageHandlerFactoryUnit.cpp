#include "MemberMessageHandlerUnit.h"
#include "MessageHandlerUnit.h"

std::unique_ptr<TMessageHandler> CreateMessageHandler(int32_t kind) {
    switch (kind) {
    case 3:
        return std::make_unique<TMemberMessageHandler>();
    default:
        return nullptr;
    }
}
