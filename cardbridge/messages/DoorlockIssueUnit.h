#pragma once
// Issuing a door-lock card with the room's start time: shared by the door-lock handler and the test dialog.
#include "DateTimeUnit.h"

#include <cstdint>
#include <string>

struct TIssueCardInput {
    std::string RegisterId; // empty from the test dialog
    std::string BuildingCode;
    std::string FloorCode;
    std::string RoomNo;
    std::string GuestName; // "Test" from the test dialog
    // As the caller wants it recorded: the handler has moved it DelayMinutes earlier, the dialog has not.
    TDateTime CheckInTime = 0;
    // The card's end time.
    TDateTime CheckOutTime = 0;
    bool IsCopy = false;
};

// The room key of the record store: building code, floor code and room number without a separator.
std::string RoomKey(const TIssueCardInput& input);

// Chooses the start time (the check-in time, or with UseNativeDoorlockDb the room's stored time for a copy
// and now less DelayMinutes otherwise), issues on GDoorlockDevice (false when there is none), records a
// new card's start time for the room and, with SaveDoorlockRecord, the issue. `cardNo` is set to 0 first
// and then holds whatever the device left in it. Takes GDeviceLock for the whole issue: the caller must
// not hold it.
bool IssueDoorlockCard(const TIssueCardInput& input, int64_t& cardNo);
