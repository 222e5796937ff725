#pragma once
// The member-card interface: writes a member number onto the card on the encoder, or reads it back.
#include "MessageHandlerUnit.h"
#include "RequestEnvelopeUnit.h"

#include <cstdint>
#include <string>

// The member-card reply record; every field starts empty.
struct TMemberResponse {
    std::string RequestID; // never set; always empty
    std::string ResultCode;
    std::string ResultMessage;
    std::string CardNo;
    std::string Password;
    std::string ExpireDate;
    std::string GuestName;
    std::string Score;
};

// "<DoorResponse>...</DoorResponse>" with the values inserted unchanged, through the code page to UTF-8.
std::string ResponseToXml(const TMemberResponse& response);

class TMemberMessageHandler : public TMessageHandler {
public:
    void HandleMessage(TConnection& connection, const std::string& request) override;

    // Reads children 0 to 4 (and the channel at 5) and writes the card; false without a device.
    bool WriteMemberCard(const TRequestEnvelope& root);
    // Reads the card on the device; false, outputs untouched, without a device.
    bool ReadMemberCard(bool ReadFlag, int32_t Channel, std::string& CardNo, std::string& Password,
                        std::string& ExpireDate, std::string& GuestName, std::string& Score);
    void SendResponse(TConnection& connection, const TMemberResponse& response);
};
