#pragma once
// The door-lock reply record and its reply text.
#include <cstdint>
#include <string>

struct TDoorlockResponse {
    std::string RequestID; // never set; always empty
    std::string ResultCode;
    std::string ResultMessage;
    int64_t CardNo = 0;
};

// "<DoorResponse>...</DoorResponse>" with the values inserted unchanged, through the code page to UTF-8.
std::string DoorlockResponseToXml(const TDoorlockResponse& response);
