/*
 * Turns the server's interface kind into a newly allocated handler that the caller owns; each call
 * builds a fresh object, so handlers share no state through this factory.
 */
#include "DoorlockMessageHandlerUnit.h"
#include "MemberMessageHandlerUnit.h"
#include "MessageHandlerUnit.h"
#include "PoliceMessageHandlerUnit.h"

std::unique_ptr<TMessageHandler> CreateMessageHandler(int32_t kind) {
    switch (kind) {
    case 1:
        return std::make_unique<TDoorlockMessageHandler>();
    case 2:
        return std::make_unique<TPoliceMessageHandler>();
    case 3:
        return std::make_unique<TMemberMessageHandler>();
    default:
        return nullptr;
    }
}
