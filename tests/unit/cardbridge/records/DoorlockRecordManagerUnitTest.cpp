/*
 * Drives the door lock record store through its global instance. ConnectDoorlockRecordStore opens
 * Client.mdb in a directory and sets GDoorlockRecordManager. The operations then read and write
 * T_Room and T_IssueCardRecord, and failures go to the global GLogFile as entries instead of
 * exceptions. The fixture fixes the clock and points the log at a temporary file. After each test
 * it frees the store, then the log, then clears the clock. TClientDatabase lays down the schema
 * and reads the tables back on its own connections.
 */
#include "DoorlockRecordManagerUnit.h"

#include "ClientDatabase.h"
#include "LogFileUnit.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class RecordStoreTest : public ::testing::Test {
protected:
    TTempDir Dir;
    // The one instant the injected clock returns for the whole test.
    const TDateTime Clock = EncodeDateTime({2024, 3, 5, 9, 0, 0});

    void SetUp() override {
        SetClock([this] { return Clock; });
        // The store writes its entries here; Log() reads them back without stamps.
        GLogFile = std::make_unique<TLogFile>(Dir.File("test.LOG"));
    }
    void TearDown() override {
        FreeDoorlockRecordStore();
        GLogFile.reset();
        SetClock({});
    }

    std::vector<std::string> Log() const { return LogEntries(Dir.File("test.LOG")); }
    std::string DbFile() const { return Dir.File("Client.mdb"); }
    // Valid only after ConnectDoorlockRecordStore has set the global.
    TDoorlockRecordManager& Store() { return *GDoorlockRecordManager; }
};

// GetLastCheckInTime matches the room number as exact text. A NULL column, a missing row and a
// wildcard pattern all give 0.0, and none of them is logged.
TEST_F(RecordStoreTest, RoomStartTimesAreFoundByTheExactKey) {
    TClientDatabase db(DbFile());
    db.Exec("insert into T_Room values ('000101', 45000.25), ('000102', NULL)");
    ConnectDoorlockRecordStore(Dir.Path());
    ASSERT_TRUE(Store().Connected());

    EXPECT_EQ(Store().GetLastCheckInTime("000101"), 45000.25);
    EXPECT_EQ(Store().GetLastCheckInTime("000102"), 0.0) << "an empty column reads as no time";
    EXPECT_EQ(Store().GetLastCheckInTime("000103"), 0.0) << "no row reads as no time";
    EXPECT_EQ(Store().GetLastCheckInTime("0001%"), 0.0) << "the key is no pattern";
    EXPECT_THAT(Log(), IsEmpty());
}

// Room numbers with quotes, wildcards, semicolons and Chinese are stored and found as plain text.
// Each row comes back byte for byte, and each insert logs 新建房间 followed by its key.
TEST_F(RecordStoreTest, KeysWithPunctuationAndChineseAreStoredAndFoundAsText) {
    TClientDatabase db(DbFile());
    ConnectDoorlockRecordStore(Dir.Path());
    const std::string keys[] = {"00'01",    "00\"01\"",   "0%1_", "01;drop table T_Room;--",
                                "东楼0101", "' or '1'='1"};
    // `value +=` runs before each call, so the first key gets 45000 + 1/24 and each later key one
    // hour (1/24 day) more; the second loop rebuilds the same sequence to compare.
    TDateTime value = 45000.0;
    for (const std::string& key : keys)
        Store().InsertRoom(key, value += 1.0 / 24);

    value = 45000.0;
    std::vector<TDbRow> expected;
    for (const std::string& key : keys) {
        value += 1.0 / 24;
        EXPECT_EQ(Store().GetLastCheckInTime(key), value) << key;
        expected.push_back({key, value});
    }
    EXPECT_EQ(db.Rows("select RoomNo, LastCheckInTime from T_Room order by rowid"), expected);
    EXPECT_EQ(Log(), (std::vector<std::string>{"新建房间00'01", "新建房间00\"01\"", "新建房间0%1_",
                                               "新建房间01;drop table T_Room;--", "新建房间东楼0101",
                                               "新建房间' or '1'='1"}));
}

// An update sets every row with the key, duplicates included, and logs nothing. Only a key with no
// row is inserted, and that insert logs it as a new room.
TEST_F(RecordStoreTest, UpdateChangesEveryRowOfTheKeyOrInsertsOne) {
    TClientDatabase db(DbFile());
    db.Exec("insert into T_Room values ('000101', 1.0), ('000101', 2.0), ('000201', 3.0)");
    ConnectDoorlockRecordStore(Dir.Path());

    Store().UpdateLastCheckInTime("000101", 45000.5);
    EXPECT_EQ(db.Rows("select RoomNo, LastCheckInTime from T_Room order by rowid"),
              (std::vector<TDbRow>{{"000101", 45000.5}, {"000101", 45000.5}, {"000201", 3.0}}));
    EXPECT_THAT(Log(), IsEmpty()) << "a changed room is not new";

    Store().UpdateLastCheckInTime("000301", 45001.5);
    EXPECT_EQ(db.Rows("select RoomNo, LastCheckInTime from T_Room where RoomNo = '000301'"),
              (std::vector<TDbRow>{{"000301", 45001.5}}));
    EXPECT_THAT(Log(), ElementsAre("新建房间000301"));
}

// Each column keeps its type. CardNo stays text even at the int64 minimum, CardType and IsCopy
// come back as integers with true as 1, the times come back as REALs, and markup and quotes in the
// guest name are unchanged.
TEST_F(RecordStoreTest, IssueRecordsKeepEveryValueWithItsType) {
    TClientDatabase db(DbFile());
    ConnectDoorlockRecordStore(Dir.Path());
    Store().InsertIssueCardRecord("R-1", "-9223372036854775808", "000101", 1, 45000.25, 45000.125, 45002.5,
                                  true, "张三 & <O'Neil>", 45000.375);
    Store().InsertIssueCardRecord("", "0", "000101", 1, 0.0, 45000.0, 45001.0, false, "Test", 45000.5);

    EXPECT_EQ(
        db.Rows("select RegisterId, CardNo, RoomNo, CardType, LastCheckInTime, CheckInTime, CheckOutTime,"
                " IsCopy, GuestName, OpratingTime from T_IssueCardRecord order by rowid"),
        (std::vector<TDbRow>{
            {"R-1", "-9223372036854775808", "000101", int64_t{1}, 45000.25, 45000.125, 45002.5, int64_t{1},
             "张三 & <O'Neil>", 45000.375},
            {"", "0", "000101", int64_t{1}, 0.0, 45000.0, 45001.0, int64_t{0}, "Test", 45000.5}}));
    EXPECT_THAT(Log(), IsEmpty());
}

// Without Client.mdb, connecting still sets the global, records the expected path and logs the
// open error once. Every later operation tries to open the file again, logs the same error and
// returns.
TEST_F(RecordStoreTest, MissingFileLogsOnceAtStartUpThenOncePerOperation) {
    ConnectDoorlockRecordStore(Dir.Path());
    ASSERT_NE(GDoorlockRecordManager, nullptr) << "start-up goes on with an unconnected store";
    EXPECT_EQ(Store().DatabaseFile, DbFile());
    EXPECT_FALSE(Store().Connected());
    const std::string message = "unable to open database file: " + DbFile();
    EXPECT_THAT(Log(), ElementsAre(message));

    EXPECT_EQ(Store().GetLastCheckInTime("000101"), 0.0);
    Store().UpdateLastCheckInTime("000101", 45000.0); // a failed update is not followed by an insert
    Store().InsertRoom("000101", 45000.0);            // a failed insert writes no "新建房间"
    Store().InsertIssueCardRecord("", "0", "000101", 1, 0, 0, 0, false, "", 0);
    // One entry from start-up and one for each of the four operations gives five copies of the
    // message.
    EXPECT_THAT(Log(), ElementsAre(message, message, message, message, message));
    EXPECT_FALSE(Dir.Exists("Client.mdb")) << "the host never creates the database";

    // Each operation tries the file again, so one laid down later is used.
    TClientDatabase db(DbFile());
    Store().InsertRoom("000101", 45000.0);
    EXPECT_TRUE(Store().Connected());
    EXPECT_EQ(db.Rows("select RoomNo from T_Room"), (std::vector<TDbRow>{{"000101"}}));
}

// A file that is not SQLite gives the same error at start-up and on every operation. An empty file
// opens with nothing logged, but each operation then fails with "no such table" naming the table
// it uses.
TEST_F(RecordStoreTest, BrokenDatabasesMakeEveryOperationLogAndReturn) {
    struct TCase {
        const char* Name;
        std::function<void(const std::string&)> Make;
        std::vector<std::string> StartUpLog;
        std::string OperationError;
    };
    const std::string file = DbFile();
    const TCase cases[] = {
        {"not a database",
         [](const std::string& f) { std::ofstream(f) << std::string(4096, 'x'); },
         {"file is not a database: " + file},
         "file is not a database: " + file},
        {"no tables", [](const std::string& f) { std::ofstream{f}; }, {}, "no such table: T_Room"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with no database and no log, so the compared entries belong to that
        // case alone.
        std::filesystem::remove(file);
        std::filesystem::remove(Dir.File("test.LOG"));
        c.Make(file);
        ConnectDoorlockRecordStore(Dir.Path());
        EXPECT_EQ(Log(), c.StartUpLog);

        EXPECT_EQ(Store().GetLastCheckInTime("000101"), 0.0);
        Store().UpdateLastCheckInTime("000101", 45000.0);
        Store().InsertRoom("000101", 45000.0);
        std::vector<std::string> expected = c.StartUpLog;
        // Each of the three T_Room operations adds one error, because the failed update is not
        // followed by an insert.
        expected.insert(expected.end(), 3, c.OperationError);
        EXPECT_EQ(Log(), expected);

        Store().InsertIssueCardRecord("", "0", "000101", 1, 0, 0, 0, false, "", 0);
        // Only the newest entry is checked. It names T_IssueCardRecord for the empty file, and
        // repeats the open error for the file that is not a database.
        EXPECT_EQ(Log().back(), c.StartUpLog.empty() ? "no such table: T_IssueCardRecord" : c.OperationError);
        // Each case frees the store before the next case connects.
        FreeDoorlockRecordStore();
    }
}

// A file with no write bits opens and reads. Each write logs SQLite's read-only error, and the
// failed update of an unknown room is not followed by an insert. Afterwards both tables hold only
// what was there before.
TEST_F(RecordStoreTest, AWriteProtectedFileIsReadButNeverWritten) {
    TClientDatabase db(DbFile());
    db.Exec("insert into T_Room values ('000101', 45000.25)");
    // Write bits all clear: read-only for the store even when the tests run as root.
    ASSERT_EQ(::chmod(DbFile().c_str(), 0444), 0);
    ConnectDoorlockRecordStore(Dir.Path());
    ASSERT_TRUE(Store().Connected());
    EXPECT_THAT(Log(), IsEmpty());

    EXPECT_EQ(Store().GetLastCheckInTime("000101"), 45000.25);
    Store().UpdateLastCheckInTime("000101", 45001.0);
    Store().UpdateLastCheckInTime("000102", 45001.0);
    Store().InsertIssueCardRecord("", "0", "000101", 1, 0, 0, 0, false, "", 0);
    const std::string readOnly = "attempt to write a readonly database";
    EXPECT_THAT(Log(), ElementsAre(readOnly, readOnly, readOnly)) << "no insert after the failed update";

    ASSERT_EQ(::chmod(DbFile().c_str(), 0644), 0);
    EXPECT_EQ(db.Rows("select RoomNo, LastCheckInTime from T_Room"),
              (std::vector<TDbRow>{{"000101", 45000.25}}));
    EXPECT_THAT(db.Rows("select * from T_IssueCardRecord"), IsEmpty());
}

} // namespace
