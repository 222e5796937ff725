#pragma once
// The door-lock device a lock system supplies; the host holds none of its own.
#include "DateTimeUnit.h"

#include <cstdint>
#include <string>

class TBaseDoorlock {
public:
    virtual ~TBaseDoorlock() = default;

    virtual void ShowOptions() = 0;
    virtual void Open() = 0;
    virtual void Beep() = 0;
    virtual void Close() = 0;
    virtual bool IssueCard(const std::string& RegisterId, const std::string& BuildingCode,
                           const std::string& FloorCode, const std::string& RoomNo,
                           const std::string& GuestName, TDateTime StartTime, TDateTime StartTime2,
                           TDateTime EndTime, TDateTime EndTime2, bool IsCopy, int64_t& CardNo) = 0;
    virtual bool ReadCard(int64_t& CardNo) = 0;
    virtual bool EraseCard() = 0;
};

// The door-lock device in use; not owned, empty unless a lock system supplies one.
extern TBaseDoorlock* GDoorlockDevice;
