#pragma once
// The door-lock interface: IssueCard, ReadCard and EraseCard requests on GDoorlockDevice.
#include "DoorlockResponseUnit.h"
#include "MessageHandlerUnit.h"
#include "RequestEnvelopeUnit.h"

#include <cstdint>
#include <string>

class TDoorlockMessageHandler : public TMessageHandler {
public:
    void HandleMessage(TConnection& connection, const std::string& request) override;

    // Reads child positions 1 to 10 and issues the card. Throws when a position is missing or a time
    // does not parse; nothing is stored and the device is not asked by then.
    bool IssueCard(const TRequestEnvelope& root, int64_t& cardNo);
    bool ReadCard(int64_t& cardNo);
    bool EraseCard();

    void SendResponse(TConnection& connection, const TDoorlockResponse& response);
};

// The copy flag of a request: a decimal number other than 0, or "True" in any letter case.
bool ReadCopyFlag(const std::string& text);
