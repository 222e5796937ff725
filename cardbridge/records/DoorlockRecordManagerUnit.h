#pragma once
// The door-lock record store: room start times (T_Room) and card-issue records (T_IssueCardRecord)
// in the SQLite file Client.mdb of the program directory.
#include "DateTimeUnit.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

struct sqlite3;

class ERecordStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Not thread-safe by itself: every caller holds GDeviceLock, so statements never overlap.
// The operations never throw: each logs its error's message as one line and returns.
class TDoorlockRecordManager {
public:
    // Full path of the database file: the program directory followed by "Client.mdb".
    std::string DatabaseFile;

    TDoorlockRecordManager();
    ~TDoorlockRecordManager();
    TDoorlockRecordManager(const TDoorlockRecordManager&) = delete;
    TDoorlockRecordManager& operator=(const TDoorlockRecordManager&) = delete;

    // Opens DatabaseFile without ever creating it; read-only when the file's write bits are all clear.
    // Throws ERecordStoreError when it is missing or is not a database.
    void Open();
    bool Connected() const { return static_cast<bool>(FConnection); }

    // The room's stored start time; 0 when it has no row, the column is empty or the query fails.
    TDateTime GetLastCheckInTime(const std::string& RoomNo);
    // Changes every row of the room; inserts one when there is none.
    void UpdateLastCheckInTime(const std::string& RoomNo, TDateTime LastCheckInTime);
    void InsertRoom(const std::string& RoomNo, TDateTime LastCheckInTime);
    void InsertIssueCardRecord(const std::string& RegisterId, const std::string& CardNo,
                               const std::string& RoomNo, int32_t CardType, TDateTime LastCheckInTime,
                               TDateTime CheckInTime, TDateTime CheckOutTime, bool IsCopy,
                               const std::string& GuestName, TDateTime OpratingTime);

private:
    struct TConnectionCloser {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, TConnectionCloser> FConnection;

    // The connection, opened first when start-up could not open it.
    sqlite3* Connection();
};

// The one store of the program; empty before start-up connects it and after it is freed.
extern std::unique_ptr<TDoorlockRecordManager> GDoorlockRecordManager;

// Start-up step: creates GDoorlockRecordManager for `programDirectory` + "Client.mdb" and opens it.
// A failure is logged as one line with the error's message; the store stays, unconnected.
void ConnectDoorlockRecordStore(const std::string& programDirectory);

// Program end: frees the store. Takes GDeviceLock, so the caller must not hold it.
void FreeDoorlockRecordStore();
