/*
 * Issues a door-lock card while holding GDeviceLock, choosing the start time from the request,
 * from the record store or from the clock, and then records the start time and the issue in the
 * store when one exists.
 */
#include "DoorlockIssueUnit.h"

#include "BaseDoorlockUnit.h"
#include "DeviceLockUnit.h"
#include "DoorlockRecordManagerUnit.h"
#include "SysOptionUnit.h"

#include <mutex>

// For example building "A", floor "03" and room "305" give "A03305".
std::string RoomKey(const TIssueCardInput& input) {
    return input.BuildingCode + input.FloorCode + input.RoomNo;
}

bool IssueDoorlockCard(const TIssueCardInput& input, int64_t& cardNo) {
    const TSysOption& options = *GSysOption;
    const std::string roomKey = RoomKey(input);
    // Reset before anything else, so a missing device leaves 0 for the reply and the record.
    cardNo = 0;

    // One holder from the room look-up to the issue record, so two issues for a room never interleave.
    std::lock_guard<std::mutex> lock(GDeviceLock);
    // The store may be absent; every store step below is skipped then.
    TDoorlockRecordManager* store = GDoorlockRecordManager.get();

    TDateTime startTime = input.CheckInTime;
    if (options.UseNativeDoorlockDb) {
        // With the native database the request's check-in time is not the start; 0 marks a start
        // not yet found.
        startTime = 0;
        if (input.IsCopy && store != nullptr)
            startTime = store->GetLastCheckInTime(roomKey);
        if (startTime == 0) {
            // With DelayMinutes 5 and now 14:00 the start is 13:55.
            startTime = IncMinutes(Now(), -options.DelayMinutes);
            // A copy for a room without a stored time fixes the room's time before the device is asked.
            if (input.IsCopy && store != nullptr)
                store->InsertRoom(roomKey, startTime);
        }
    }

    bool issued = false;
    if (GDoorlockDevice != nullptr)
        issued = GDoorlockDevice->IssueCard(input.RegisterId, input.BuildingCode, input.FloorCode,
                                            input.RoomNo, input.GuestName, startTime, startTime,
                                            input.CheckOutTime, input.CheckOutTime, input.IsCopy, cardNo);

    if (store != nullptr) {
        // Only a new card moves the room's stored time; a copy reuses it and leaves it unchanged.
        if (issued && options.UseNativeDoorlockDb && !input.IsCopy)
            store->UpdateLastCheckInTime(roomKey, startTime);
        // The issue is recorded whether or not the device succeeded, with card number 0 when it
        // left none.
        if (options.SaveDoorlockRecord)
            store->InsertIssueCardRecord(input.RegisterId, std::to_string(cardNo), roomKey, 1, startTime,
                                         input.CheckInTime, input.CheckOutTime, input.IsCopy, input.GuestName,
                                         Now());
    }
    return issued;
}
