#pragma once
// The member-card device as the host sees it; the base class answers failure everywhere.
#include <cstdint>
#include <string>

class TBaseMember {
public:
    virtual ~TBaseMember() = default;

    virtual void ShowOptions() {}
    virtual bool Open() { return false; }
    virtual bool Close() { return false; }
    virtual bool IsReady() { return false; }
    virtual void Beep() {}
    virtual bool WriteCard(const std::string& CardNo, const std::string& Extra1, const std::string& Extra2,
                           const std::string& Extra3, int32_t Channel) {
        (void)CardNo, (void)Extra1, (void)Extra2, (void)Extra3, (void)Channel;
        return false;
    }
    // The five texts are outputs; the caller passes them empty and keeps what the device sets.
    virtual bool ReadCard(bool ReadFlag, std::string& CardNo, std::string& Password, std::string& ExpireDate,
                          std::string& GuestName, std::string& Score, int32_t Channel) {
        (void)ReadFlag, (void)CardNo, (void)Password, (void)ExpireDate, (void)GuestName, (void)Score,
            (void)Channel;
        return false;
    }
};

// The member-card device in use; not owned. Read and changed only under GDeviceLock.
extern TBaseMember* GMemberDevice;
