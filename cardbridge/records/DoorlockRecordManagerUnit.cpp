/*
 * Keeps the door-lock records in SQLite through one program-wide TDoorlockRecordManager, which is
 * created and opened at start-up, used by request threads under GDeviceLock, and freed at program
 * end. Each operation builds a TQuery, binds named parameters and steps it. It catches every
 * exception itself, logs it as one line and falls back to a default, so callers never see an error
 * from the store. When start-up could not open the file, Connection tries to open it again on each
 * later operation.
 */
#include "DoorlockRecordManagerUnit.h"

#include "DeviceLockUnit.h"
#include "FileSystemUnit.h"
#include "LogFileUnit.h"

#include <mutex>
#include <sqlite3.h>

std::unique_ptr<TDoorlockRecordManager> GDoorlockRecordManager;

namespace {

// A log entry is one line, whatever the engine's message holds.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

void LogError(const std::exception& error) {
    WriteLog(OneLine(error.what()));
}

// One statement of the store, finalized when it goes out of scope (also after an error).
class TQuery {
public:
    // A prepare failure throws before FStatement is set, so nothing is finalized; sqlite3_errmsg
    // then reports the connection's last error.
    TQuery(sqlite3* db, const char* sql) : FDb(db) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr) != SQLITE_OK)
            Fail();
        FStatement.reset(statement);
    }

    void BindText(const char* name, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound string may be destroyed
        // before Step. The explicit length binds the whole value, including any embedded NUL.
        Check(sqlite3_bind_text(FStatement.get(), Index(name), value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
    }
    void BindInteger(const char* name, int32_t value) {
        Check(sqlite3_bind_int(FStatement.get(), Index(name), value));
    }
    void BindBoolean(const char* name, bool value) { BindInteger(name, value ? 1 : 0); }
    void BindDateTime(const char* name, TDateTime value) {
        // A time is stored as the TDateTime day-count double, so noon of day 45000 is stored as
        // 45000.5.
        Check(sqlite3_bind_double(FStatement.get(), Index(name), value));
    }

    // Steps once; true when a row is there to read.
    bool Step() {
        int rc = sqlite3_step(FStatement.get());
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            Fail();
        return false;
    }
    // Runs a statement that returns no rows; the number of rows it changed.
    int ExecSQL() {
        // Any rows a non-query produces are drained and discarded; an error on any step throws
        // from Step.
        while (Step()) {
        }
        // sqlite3_changes counts the connection's most recent insert, update or delete. That is
        // this statement only because callers never overlap.
        return sqlite3_changes(FDb);
    }
    // An empty column reads as 0, the store's "no time".
    TDateTime DateTimeColumn(int column) const {
        return sqlite3_column_type(FStatement.get(), column) == SQLITE_NULL
                   ? 0.0
                   : sqlite3_column_double(FStatement.get(), column);
    }

private:
    struct TFinalizer {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    sqlite3* FDb;
    std::unique_ptr<sqlite3_stmt, TFinalizer> FStatement;

    [[noreturn]] void Fail() const { throw ERecordStoreError(sqlite3_errmsg(FDb)); }
    void Check(int rc) const {
        if (rc != SQLITE_OK)
            Fail();
    }
    // Names include the colon, as in ":RoomNo". Index 0 means the SQL has no such parameter, and
    // this is raised as an error rather than left unbound.
    int Index(const char* name) const {
        int index = sqlite3_bind_parameter_index(FStatement.get(), name);
        if (index == 0)
            throw ERecordStoreError(std::string("Parameter ") + name + " not found");
        return index;
    }
};

} // namespace

void TDoorlockRecordManager::TConnectionCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

TDoorlockRecordManager::TDoorlockRecordManager() = default;
TDoorlockRecordManager::~TDoorlockRecordManager() = default;

void TDoorlockRecordManager::Open() {
    // The old connection is dropped first, so a failed reopen leaves the manager unconnected and
    // Connection tries again on its next call.
    FConnection.reset();
    // Never create the file; the full mutex lets request threads and the main thread use the
    // connection in turn (GDeviceLock keeps them from overlapping).
    int flags = SQLITE_OPEN_FULLMUTEX |
                (IsWriteProtected(DatabaseFile) ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(DatabaseFile.c_str(), &raw, flags, nullptr);
    // The handle is owned before the check because sqlite3_open_v2 can return one even on failure,
    // and it must be closed either way.
    std::unique_ptr<sqlite3, TConnectionCloser> db(raw);
    if (rc != SQLITE_OK)
        throw ERecordStoreError(std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)) + ": " +
                                DatabaseFile);
    // SQLite reads the header lazily; a file that is no database must fail here, as at the front desk.
    if (sqlite3_exec(raw, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ERecordStoreError(std::string(sqlite3_errmsg(raw)) + ": " + DatabaseFile);
    FConnection = std::move(db);
}

sqlite3* TDoorlockRecordManager::Connection() {
    if (!FConnection)
        Open();
    return FConnection.get();
}

TDateTime TDoorlockRecordManager::GetLastCheckInTime(const std::string& RoomNo) {
    try {
        TQuery query(Connection(), "select LastCheckInTime from T_Room where RoomNo=:RoomNo");
        query.BindText(":RoomNo", RoomNo);
        // Only the first matching row is read; when there is no row the result is 0, the store's
        // "no time".
        return query.Step() ? query.DateTimeColumn(0) : 0.0;
    } catch (const std::exception& error) {
        LogError(error);
        return 0.0;
    }
}

void TDoorlockRecordManager::UpdateLastCheckInTime(const std::string& RoomNo, TDateTime LastCheckInTime) {
    int changed = 0;
    try {
        TQuery query(Connection(), "update T_Room set LastCheckInTime=:LastCheckInTime where RoomNo=:RoomNo");
        query.BindDateTime(":LastCheckInTime", LastCheckInTime);
        query.BindText(":RoomNo", RoomNo);
        changed = query.ExecSQL();
    } catch (const std::exception& error) {
        LogError(error);
        return;
    }
    // Zero changed rows means the room is new, so a row is inserted for it. After a query error
    // nothing is inserted, because the catch returns first.
    if (changed == 0)
        InsertRoom(RoomNo, LastCheckInTime);
}

void TDoorlockRecordManager::InsertRoom(const std::string& RoomNo, TDateTime LastCheckInTime) {
    try {
        TQuery query(Connection(),
                     "insert into T_Room(RoomNo, LastCheckInTime) Values(:RoomNo, :LastCheckInTime)");
        query.BindText(":RoomNo", RoomNo);
        query.BindDateTime(":LastCheckInTime", LastCheckInTime);
        query.ExecSQL();
    } catch (const std::exception& error) {
        LogError(error);
        return;
    }
    // This line is logged only after the insert succeeds.
    WriteLog("新建房间" + RoomNo);
}

void TDoorlockRecordManager::InsertIssueCardRecord(const std::string& RegisterId, const std::string& CardNo,
                                                   const std::string& RoomNo, int32_t CardType,
                                                   TDateTime LastCheckInTime, TDateTime CheckInTime,
                                                   TDateTime CheckOutTime, bool IsCopy,
                                                   const std::string& GuestName, TDateTime OpratingTime) {
    try {
        TQuery query(Connection(),
                     "insert into T_IssueCardRecord(RegisterId, CardNo, RoomNo, CardType, LastCheckInTime, "
                     "CheckInTime, CheckOutTime, IsCopy, GuestName, OpratingTime)\n"
                     " Values(:RegisterId, :CardNo, :RoomNo, :CardType, :LastCheckInTime, :CheckInTime, "
                     ":CheckOutTime, :IsCopy, :GuestName, :OpratingTime)");
        query.BindText(":RegisterId", RegisterId);
        query.BindText(":CardNo", CardNo);
        query.BindText(":RoomNo", RoomNo);
        query.BindInteger(":CardType", CardType);
        query.BindDateTime(":LastCheckInTime", LastCheckInTime);
        query.BindDateTime(":CheckInTime", CheckInTime);
        query.BindDateTime(":CheckOutTime", CheckOutTime);
        query.BindBoolean(":IsCopy", IsCopy);
        query.BindText(":GuestName", GuestName);
        query.BindDateTime(":OpratingTime", OpratingTime);
        query.ExecSQL();
    } catch (const std::exception& error) {
        LogError(error);
    }
}

void ConnectDoorlockRecordStore(const std::string& programDirectory) {
    try {
        GDoorlockRecordManager = std::make_unique<TDoorlockRecordManager>();
        // DatabaseFile is a plain concatenation, so programDirectory must end with its separator:
        // "/opt/app/" gives "/opt/app/Client.mdb".
        GDoorlockRecordManager->DatabaseFile = programDirectory + "Client.mdb";
        GDoorlockRecordManager->Open();
    } catch (const std::exception& error) {
        LogError(error);
    }
}

void FreeDoorlockRecordStore() {
    // A request still finishing its issue must not lose the store under its feet.
    std::lock_guard<std::mutex> lock(GDeviceLock);
    GDoorlockRecordManager.reset();
}
