#pragma once
// The police device a reporting system supplies, and the guest record it hands out.
#include <string>

struct TGuest {
    std::string RoomNo;
    std::string EnterTime;
    std::string IdCardNo;
    std::string Name;
    std::string Nationality;
    std::string GenderID;
    std::string CountryCode;
    std::string ProvinceCode;
    std::string Address;
    std::string Birthday;
};

class TBasePolice {
public:
    virtual ~TBasePolice() = default;

    virtual void ShowOptions() = 0;
    // The current guest, owned by the device; nullptr when there is none.
    virtual const TGuest* ReadGuest() = 0;
};

// The police device in use; not owned, empty unless a reporting system supplies one.
extern TBasePolice* GPoliceDevice;
