#pragma once
// The police interface: every request is answered with the guest the police device holds now.
#include "BasePoliceUnit.h"
#include "MessageHandlerUnit.h"

#include <string>

class TPoliceMessageHandler : public TMessageHandler {
public:
    // The request is logged, never parsed. Throws when the guest's GenderID is not an integer.
    void HandleMessage(TConnection& connection, const std::string& request) override;
    // `guest` may be nullptr: no device, or a device without a guest.
    void SendPoliceResponse(TConnection& connection, const TGuest* guest);
};

// The guest's "<Guest>...</Guest>" element with every member inserted unchanged. Throws EConvertError
// ("'<GenderID>' is not a valid integer value") when GenderID is not an integer.
std::string BuildGuestXml(const TGuest& guest);
