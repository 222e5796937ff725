/*
 * Runs the doorlock message handler behind a request server on loopback and checks its XML
 * replies, log lines, calls to the lock device and rows in the client database. ReadCard and
 * EraseCard go straight to the device. IssueCard takes its eleven children by position and shifts
 * or replaces the check-in and check-out times according to the DelayMinutes options. When the
 * options turn them on, it also keeps a room's start time in T_Room and an issue record in
 * T_IssueCardRecord. The clock is fixed through SetClock so that start times derived from now are
 * predictable, and TTestDoorlock records each issue together with whether the device lock was
 * held.
 */
#include "DoorlockMessageHandlerUnit.h"

#include "BaseDoorlockUnit.h"
#include "ClientDatabase.h"
#include "DoorlockIssueUnit.h"
#include "DoorlockRecordManagerUnit.h"
#include "HandlerTestSupport.h"
#include "InterfaceKindUnit.h"
#include "LogFileUnit.h"
#include "RequestServerUnit.h"
#include "ServerTestSupport.h"
#include "SysOptionUnit.h"
#include "TempDir.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Millisecond text makes any rounding of the day number show up in comparisons.
std::string Text(TDateTime value) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value);
}
TDateTime At(int year, int month, int day, int hour, int minute, int second = 0) {
    return EncodeDateTime({year, month, day, hour, minute, second});
}
// A day number as SQL text without losing a bit.
std::string Sql(TDateTime value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// One IssueCard call as the device saw it, with the times already formatted by Text; LockHeld
// records whether the device lock was held during the call.
struct TIssueCall {
    std::string RegisterId, BuildingCode, FloorCode, RoomNo, GuestName;
    std::string StartTime, StartTime2, EndTime, EndTime2;
    bool IsCopy = false;
    bool LockHeld = false;
};

// A lock system's device as the handler sees it: answers as told and keeps every IssueCard call.
class TTestDoorlock : public TBaseDoorlock {
public:
    // What every device call returns.
    bool Result = true;
    int64_t CardNoToSet = 0; // 0: the device leaves the number alone
    // Runs inside IssueCard after the call is recorded, letting a test look at the store or stall
    // the device while the handler waits.
    std::function<void()> DuringIssue;

    void ShowOptions() override {}
    void Open() override {}
    void Beep() override {}
    void Close() override {}
    bool IssueCard(const std::string& RegisterId, const std::string& BuildingCode,
                   const std::string& FloorCode, const std::string& RoomNo, const std::string& GuestName,
                   TDateTime StartTime, TDateTime StartTime2, TDateTime EndTime, TDateTime EndTime2,
                   bool IsCopy, int64_t& CardNo) override {
        {
            // The call is recorded under FLock because two handler threads can issue at once.
            // DuringIssue runs after the lock is released, so a sleeping hook does not block
            // Calls().
            std::lock_guard<std::mutex> lock(FLock);
            FCalls.push_back({RegisterId, BuildingCode, FloorCode, RoomNo, GuestName, Text(StartTime),
                              Text(StartTime2), Text(EndTime), Text(EndTime2), IsCopy, DeviceLockHeld()});
        }
        if (DuringIssue)
            DuringIssue();
        if (CardNoToSet != 0)
            CardNo = CardNoToSet;
        return Result;
    }
    // Read and erase note only whether the device lock was held. A set CardNoToSet is written even
    // when Result is false, so the tests can see whether the handler reports it.
    bool ReadCard(int64_t& CardNo) override {
        LockHeldInRead = DeviceLockHeld();
        if (CardNoToSet != 0)
            CardNo = CardNoToSet;
        return Result;
    }
    bool EraseCard() override {
        LockHeldInErase = DeviceLockHeld();
        return Result;
    }

    // Returns a copy taken under the lock, so a caller can index it while other threads keep
    // issuing.
    std::vector<TIssueCall> Calls() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FCalls;
    }
    bool LockHeldInRead = false, LockHeldInErase = false;

private:
    mutable std::mutex FLock;
    std::vector<TIssueCall> FCalls;
};

// An IssueCard request with its children in their positions; Children cuts it short.
struct TIssueRequest {
    // The defaults form a valid new-card request for building 00, floor 01, room 01, checking in
    // at 14:00 and out at 12:00.
    std::string Type = "IssueCard";
    std::string RegisterId = "R001", Building = "00", Floor = "01", Room = "01", Guest = "张三";
    std::string InDate = "2008-05-03", InTime = "14:00:00", OutDate = "2008-05-05", OutTime = "12:00:00";
    std::string Copy = "0";
    size_t Children = 11;

    std::string Xml() const {
        const std::pair<const char*, std::string> child[] = {{"RequestID", "1"},
                                                             {"RegisterId", RegisterId},
                                                             {"BuildingCode", Building},
                                                             {"FloorCode", Floor},
                                                             {"RoomNo", Room},
                                                             {"GuestName", Guest},
                                                             {"InDate", InDate},
                                                             {"InTime", InTime},
                                                             {"OutDate", OutDate},
                                                             {"OutTime", OutTime},
                                                             {"IsCopy", Copy}};
        std::string xml = "<Request type=\"" + Type + "\">";
        for (size_t i = 0; i < Children && i < std::size(child); ++i)
            xml += std::string("<") + child[i].first + ">" + child[i].second + "</" + child[i].first + ">";
        return xml + "</Request>";
    }
};

// The expected reply bytes: an empty RequestID whatever the request carried, and a trailing zero
// byte.
std::string Reply(const std::string& code, const std::string& message, int64_t cardNo) {
    return "<DoorResponse><RequestID></RequestID><ResultCode>" + code + "</ResultCode><ResultMessage>" +
           message + "</ResultMessage><CardNo>" + std::to_string(cardNo) + "</CardNo></DoorResponse>" +
           std::string(1, '\0');
}

class DoorlockHandlerTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TTestDoorlock Device;
    // The handler reads this time through SetClock. It is atomic because the concurrency test
    // moves it while a handler thread may be reading it.
    std::atomic<TDateTime> Clock{At(2024, 3, 5, 9, 0)};
    std::optional<TClientDatabase> Db;
    TRequestServer Server;

    // The server starts last, once the device and the store it uses are in place; port 0 lets the
    // system pick a free port.
    void SetUp() override {
        SetClock([this] { return Clock.load(); });
        GLogFile = std::make_unique<TLogFile>(Dir.File("test.LOG"));
        GSysOption = std::make_unique<TSysOption>(Dir.File("Option.ini"));
        Db.emplace(Dir.File("Client.mdb"));
        ConnectDoorlockRecordStore(Dir.Path());
        GDoorlockDevice = &Device;
        GInterfaceKind = 1;
        Server.Start(0, "127.0.0.1");
    }
    // Teardown runs in reverse, stopping the server before the device pointer and the store it
    // uses go away.
    void TearDown() override {
        Server.Stop();
        GDoorlockDevice = nullptr;
        FreeDoorlockRecordStore();
        GSysOption.reset();
        GLogFile.reset();
        SetClock({});
    }

    // One request as the PMS sends it, over loopback; the reply bytes, "" when the connection closed
    // without one.
    std::string Send(const std::string& request) { return Exchange(Server.Port(), Framed(request)); }

    std::vector<std::string> Log() const { return LogEntries(Dir.File("test.LOG")); }
    void ClearLog() const { std::filesystem::remove(Dir.File("test.LOG")); }
    std::vector<TDbRow> Rooms() const {
        return Db->Rows("select RoomNo, LastCheckInTime from T_Room order by rowid");
    }
    // Every column of every issue record in insertion order; the tests index the columns by
    // position.
    std::vector<TDbRow> Records() const { return Db->Rows("select * from T_IssueCardRecord order by rowid"); }
};

// Each request type runs with a passing device, a failing device and no device. Only a successful
// read reports the card number, and every failure answers 500 with card 0. The erase replies carry
// a trailing blank that their log lines lack. Both device calls run with the device lock held.
TEST_F(DoorlockHandlerTest, ReadAndEraseAnswerWithTheirRowsAndLogLines) {
    struct TCase {
        const char* Type;
        bool Device, Result;
        std::string Reply, Line;
    };
    const TCase cases[] = {
        {"ReadCard", true, true, Reply("200", "读卡成功", 123456789012), "读卡成功，卡号为：123456789012"},
        {"ReadCard", true, false, Reply("500", "读卡失败", 0), "读卡失败"},
        {"ReadCard", false, true, Reply("500", "读卡失败", 0), "读卡失败"},
        {"EraseCard", true, true, Reply("200", "注销卡成功 ", 0), "注销卡成功"},
        {"EraseCard", true, false, Reply("500", "注销卡失败 ", 0), "注销卡失败"},
        {"EraseCard", false, true, Reply("500", "注销卡失败 ", 0), "注销卡失败"},
    };
    Device.CardNoToSet = 123456789012; // a failed read still must not report what the device left
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + (c.Device ? " device " : " no device ") +
                     (c.Result ? "ok" : "fails"));
        ClearLog();
        GDoorlockDevice = c.Device ? &Device : nullptr;
        Device.Result = c.Result;
        const std::string request = "<DoorRequest type=\"" + std::string(c.Type) + "\"/>";
        EXPECT_EQ(Send(request), c.Reply);
        EXPECT_THAT(Log(), ElementsAre("收到消息: \r\n" + request, "执行操作->", c.Line, "完成一次操作"));
    }
    EXPECT_TRUE(Device.LockHeldInRead);
    EXPECT_TRUE(Device.LockHeldInErase);
}

// Type matching is exact. A lower-case, empty, missing or space-split type gets no reply but still
// produces the three log lines of a handled message. Text that does not parse as XML, including
// empty text and an unclosed element, ends the handling after the received line. No case reaches
// the device.
TEST_F(DoorlockHandlerTest, UnknownTypesGetNoReplyAndBadXmlEndsTheHandling) {
    for (const std::string request : {"<Request type=\"issuecard\"/>", "<Request type=\"\"/>", "<Request/>",
                                      "<Request type=\"Issue Card\"/>"}) {
        SCOPED_TRACE(request);
        ClearLog();
        EXPECT_EQ(Send(request), "");
        EXPECT_THAT(Log(), ElementsAre("收到消息: \r\n" + request, "执行操作->", "完成一次操作"));
    }
    for (const std::string request : {"", "not xml", "<Request type=\"ReadCard\">"}) {
        SCOPED_TRACE(request);
        ClearLog();
        EXPECT_EQ(Send(request), "");
        EXPECT_THAT(Log(), ElementsAre("收到消息: \r\n" + request));
    }
    EXPECT_THAT(Device.Calls(), IsEmpty());
}

// Request text passes through the handler's code page. The Korean character cannot be held there
// and arrives as '?', while the Chinese one survives.
TEST_F(DoorlockHandlerTest, RequestTextTakesTheTripThroughTheCodePage) {
    TIssueRequest request;
    request.Guest = "한 王";
    request.Room = "한1";
    Send(request.Xml());
    ASSERT_EQ(Device.Calls().size(), 1u);
    EXPECT_EQ(Device.Calls()[0].GuestName, "? 王");
    EXPECT_EQ(Device.Calls()[0].RoomNo, "?1");
}

// The type is trimmed of blanks, tabs and line ends before matching. Without the native database
// the request times are shifted. Check-in 14:00 less DelayMinutes 10 gives 13:50 for both start
// times, and check-out 12:00 plus DelayMinutes2 30 gives 12:30 for both end times. Neither table
// is touched.
TEST_F(DoorlockHandlerTest, IssueWithoutNativeDbShiftsTheRequestTimes) {
    GSysOption->DelayMinutes = 10;
    GSysOption->DelayMinutes2 = 30;
    Device.CardNoToSet = 7001;
    TIssueRequest request;
    request.Type = " \tIssueCard \r\n";
    EXPECT_EQ(Send(request.Xml()), Reply("200", "发卡成功", 7001));

    ASSERT_EQ(Device.Calls().size(), 1u);
    const TIssueCall call = Device.Calls().at(0);
    EXPECT_EQ(call.RegisterId, "R001");
    EXPECT_EQ(call.BuildingCode, "00");
    EXPECT_EQ(call.FloorCode, "01");
    EXPECT_EQ(call.RoomNo, "01");
    EXPECT_EQ(call.GuestName, "张三");
    EXPECT_EQ(call.StartTime, "2008-05-03 13:50:00.000");
    EXPECT_EQ(call.StartTime2, "2008-05-03 13:50:00.000");
    EXPECT_EQ(call.EndTime, "2008-05-05 12:30:00.000");
    EXPECT_EQ(call.EndTime2, "2008-05-05 12:30:00.000");
    EXPECT_FALSE(call.IsCopy);
    EXPECT_TRUE(call.LockHeld);
    EXPECT_THAT(Rooms(), IsEmpty());
    EXPECT_THAT(Records(), IsEmpty()) << "SaveDoorlockRecord is off";
    EXPECT_THAT(Log(), ElementsAre("收到消息: \r\n" + request.Xml(), "执行操作->", "房间(01)发卡成功",
                                   "完成一次操作"));
}

// Negative delays reverse the shifts: 14:00 less -15 minutes is 14:15, and 12:00 plus -90 minutes
// is 10:30.
TEST_F(DoorlockHandlerTest, NegativeDelaysMoveTheOtherWay) {
    GSysOption->DelayMinutes = -15;
    GSysOption->DelayMinutes2 = -90;
    Send(TIssueRequest().Xml());
    ASSERT_EQ(Device.Calls().size(), 1u);
    EXPECT_EQ(Device.Calls()[0].StartTime, "2008-05-03 14:15:00.000");
    EXPECT_EQ(Device.Calls()[0].EndTime, "2008-05-05 10:30:00.000");
}

// The copy flag is true for any number other than zero, as 2, -1 and 0.5 show, and for true in any
// letter case. Every other text, 0.0 included, is false.
TEST_F(DoorlockHandlerTest, CopyFlagTexts) {
    const std::pair<std::string, bool> cases[] = {
        {"1", true},    {"true", true}, {"TRUE", true}, {"True", true},   {"2", true},
        {"-1", true},   {"0.5", true},  {"0", false},   {"false", false}, {"FALSE", false},
        {"yes", false}, {"", false},    {"0.0", false}, {"abc", false},   {"on", false},
    };
    for (const auto& [text, copy] : cases) {
        SCOPED_TRACE("copy flag \"" + text + "\"");
        TIssueRequest request;
        request.Copy = text;
        Send(request.Xml());
        ASSERT_FALSE(Device.Calls().empty());
        EXPECT_EQ(Device.Calls().back().IsCopy, copy);
    }
}

// With the native database a new card starts at the clock less DelayMinutes, 09:00 - 5 = 08:55.
// The room key joins building, floor and room, 00 + 01 + 01 = 000101, and its row is inserted only
// after a successful issue. A failed issue still replies with the number the device set.
TEST_F(DoorlockHandlerTest, NewCardWithNativeDbStartsNowAndRecordsTheRoomOnlyWhenIssued) {
    GSysOption->UseNativeDoorlockDb = true;
    GSysOption->DelayMinutes = 5;
    const std::string startTime = "2024-03-05 08:55:00.000";

    Device.Result = false;
    Device.CardNoToSet = 55;
    EXPECT_EQ(Send(TIssueRequest().Xml()), Reply("500", "发卡失败", 55));
    ASSERT_EQ(Device.Calls().size(), 1u);
    EXPECT_EQ(Device.Calls()[0].StartTime, startTime) << "now less DelayMinutes, not the request's check-in";
    EXPECT_THAT(Rooms(), IsEmpty()) << "a failed issue leaves T_Room alone";

    ClearLog();
    Device.Result = true;
    EXPECT_EQ(Send(TIssueRequest().Xml()), Reply("200", "发卡成功", 55));
    ASSERT_EQ(Rooms().size(), 1u);
    EXPECT_EQ(std::get<std::string>(Rooms()[0][0]), "000101");
    EXPECT_EQ(Text(std::get<double>(Rooms()[0][1])), startTime);
    EXPECT_THAT(Log(), ElementsAre("收到消息: \r\n" + TIssueRequest().Xml(), "执行操作->", "新建房间000101",
                                   "房间(01)发卡成功", "完成一次操作"));

    // The next new card moves the room's time on without another row.
    Clock = At(2024, 3, 5, 11, 30);
    // At 11:30 less 5 the start becomes 11:25, written over the existing row.
    Send(TIssueRequest().Xml());
    ASSERT_EQ(Rooms().size(), 1u);
    EXPECT_EQ(Text(std::get<double>(Rooms()[0][1])), "2024-03-05 11:25:00.000");
}

// A copy ignores both the clock (12:00) and the request's check-in date; its start time comes from
// the row stored for room 000101.
TEST_F(DoorlockHandlerTest, CopyCardTakesTheRoomsStoredStartTime) {
    GSysOption->UseNativeDoorlockDb = true;
    GSysOption->DelayMinutes = 5;
    // Sql keeps the day number exact, so the stored time reads back as 08:55 to the millisecond.
    Db->Exec("insert into T_Room values ('000101', " + Sql(At(2024, 3, 5, 8, 55)) + ")");
    const std::vector<TDbRow> before = Rooms();

    Clock = At(2024, 3, 5, 12, 0);
    TIssueRequest copy;
    copy.Copy = "1";
    copy.InDate = "2030-01-01";
    EXPECT_EQ(Send(copy.Xml()), Reply("200", "发卡成功", 0));
    ASSERT_EQ(Device.Calls().size(), 1u);
    EXPECT_EQ(Device.Calls()[0].StartTime, "2024-03-05 08:55:00.000");
    EXPECT_TRUE(Device.Calls()[0].IsCopy);
    EXPECT_EQ(Rooms(), before) << "a copy never updates the room";
}

// Room 020101 has no row, so the copy stores the clock less DelayMinutes, 08:55. It stores it
// before the device is called, as DuringIssue already sees the row, and the failed issue does not
// take it back.
TEST_F(DoorlockHandlerTest, CopyForARoomWithoutTimeStoresNowBeforeTheDeviceIsAsked) {
    GSysOption->UseNativeDoorlockDb = true;
    GSysOption->DelayMinutes = 5;
    std::vector<TDbRow> roomsDuringIssue;
    Device.DuringIssue = [&] { roomsDuringIssue = Rooms(); };
    Device.Result = false;
    TIssueRequest copy;
    copy.Copy = "true";
    copy.Building = "02";
    EXPECT_EQ(Send(copy.Xml()), Reply("500", "发卡失败", 0));

    ASSERT_EQ(roomsDuringIssue.size(), 1u);
    EXPECT_EQ(std::get<std::string>(roomsDuringIssue[0][0]), "020101");
    EXPECT_EQ(Text(std::get<double>(roomsDuringIssue[0][1])), "2024-03-05 08:55:00.000");
    EXPECT_EQ(Rooms(), roomsDuringIssue) << "kept whatever the device answered";
    ASSERT_EQ(Device.Calls().size(), 1u);
    EXPECT_EQ(Device.Calls()[0].StartTime, "2024-03-05 08:55:00.000");
    EXPECT_THAT(Log(), ElementsAre("收到消息: \r\n" + copy.Xml(), "执行操作->", "新建房间020101",
                                   "房间(01)发卡失败", "完成一次操作"));
}

// Records are written for failed issues too. Each row holds the register id with its quote intact
// and the card number as text, 0 when the device set none. It also holds room key 123 from
// building 1, floor 2 and room 3, both start times shifted to 13:50, the end time 12:30, the copy
// flag as 0 or 1, the guest, and the clock time in the last column.
TEST_F(DoorlockHandlerTest, IssueRecordIsWrittenWhateverTheDeviceAnswers) {
    GSysOption->SaveDoorlockRecord = true;
    GSysOption->DelayMinutes = 10;
    GSysOption->DelayMinutes2 = 30;
    Device.Result = false;
    TIssueRequest request;
    request.RegisterId = "REG'9";
    request.Building = "1";
    request.Floor = "2";
    request.Room = "3";
    EXPECT_EQ(Send(request.Xml()), Reply("500", "发卡失败", 0));
    Device.CardNoToSet = -42;
    request.Copy = "1";
    EXPECT_EQ(Send(request.Xml()), Reply("500", "发卡失败", -42));

    const std::vector<TDbRow> records = Records();
    ASSERT_EQ(records.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TDbRow& row = records[i];
        ASSERT_EQ(row.size(), 10u);
        EXPECT_EQ(row[0], TDbValue("REG'9"));
        EXPECT_EQ(row[1], TDbValue(i == 0 ? "0" : "-42"));
        EXPECT_EQ(row[2], TDbValue("123")) << "the room key, also without the native database";
        EXPECT_EQ(row[3], TDbValue(int64_t{1}));
        EXPECT_EQ(Text(std::get<double>(row[4])), "2008-05-03 13:50:00.000");
        EXPECT_EQ(Text(std::get<double>(row[5])), "2008-05-03 13:50:00.000");
        EXPECT_EQ(Text(std::get<double>(row[6])), "2008-05-05 12:30:00.000");
        EXPECT_EQ(row[7], TDbValue(int64_t{i == 0 ? 0 : 1}));
        EXPECT_EQ(row[8], TDbValue("张三"));
        EXPECT_EQ(Text(std::get<double>(row[9])), "2024-03-05 09:00:00.000");
    }
    EXPECT_THAT(Rooms(), IsEmpty());
}

// With the native database the record keeps the two times apart. Column 4 holds the start sent to
// the device, now less 5 (08:55), and column 5 the request's check-in less 5, 14:00 - 5 = 13:55.
TEST_F(DoorlockHandlerTest, IssueRecordWithNativeDbKeepsStartAndCheckInApart) {
    GSysOption->SaveDoorlockRecord = true;
    GSysOption->UseNativeDoorlockDb = true;
    GSysOption->DelayMinutes = 5;
    Device.CardNoToSet = 9;
    Send(TIssueRequest().Xml());
    const std::vector<TDbRow> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Text(std::get<double>(records[0][4])), "2024-03-05 08:55:00.000");
    EXPECT_EQ(Text(std::get<double>(records[0][5])), "2008-05-03 13:55:00.000");
    EXPECT_EQ(records[0][1], TDbValue("9"));
}

// A missing device fails the issue with card 0, yet the copy's room row and the issue record are
// still written.
TEST_F(DoorlockHandlerTest, WithoutADeviceTheIssueFailsButTheStoreIsStillKept) {
    GDoorlockDevice = nullptr;
    GSysOption->UseNativeDoorlockDb = true;
    GSysOption->SaveDoorlockRecord = true;
    TIssueRequest copy;
    copy.Copy = "1";
    EXPECT_EQ(Send(copy.Xml()), Reply("500", "发卡失败", 0));
    EXPECT_EQ(Rooms().size(), 1u) << "the copy's room time is stored before the device would be asked";
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0][1], TDbValue("0"));
    EXPECT_THAT(Log(), ElementsAre("收到消息: \r\n" + copy.Xml(), "执行操作->", "新建房间000101",
                                   "房间(01)发卡失败", "完成一次操作"));
}

// Fewer than eleven children, or a date or time that does not parse, stops the issue after the
// second log line. There is then no reply, no device call and nothing stored.
TEST_F(DoorlockHandlerTest, IncompleteOrUnparsableIssueIsNotAnsweredAndStoresNothing) {
    GSysOption->UseNativeDoorlockDb = true;
    GSysOption->SaveDoorlockRecord = true;
    struct TCase {
        const char* Name;
        std::function<void(TIssueRequest&)> Spoil;
    };
    const TCase cases[] = {
        {"ten children", [](TIssueRequest& r) { r.Children = 10; }},
        {"two children", [](TIssueRequest& r) { r.Children = 2; }},
        {"check-in not a date", [](TIssueRequest& r) { r.InDate = "tomorrow"; }},
        {"impossible check-in", [](TIssueRequest& r) { r.InDate = "2008-13-40", r.InTime = "10:00:00"; }},
        {"check-in time not a time", [](TIssueRequest& r) { r.InTime = "25:00:00"; }},
        {"check-out not a date", [](TIssueRequest& r) { r.OutDate = "05/05/2008"; }},
        {"empty check-out", [](TIssueRequest& r) { r.OutDate = "", r.OutTime = ""; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLog();
        TIssueRequest request;
        request.Copy = "1"; // a copy would store the room at once if anything ran early
        c.Spoil(request);
        EXPECT_EQ(Send(request.Xml()), "");
        EXPECT_THAT(Log(), ElementsAre("收到消息: \r\n" + request.Xml(), "执行操作->"));
    }
    EXPECT_THAT(Device.Calls(), IsEmpty());
    EXPECT_THAT(Rooms(), IsEmpty());
    EXPECT_THAT(Records(), IsEmpty());
}

// Children are taken by position, not by name, and a comment counts as one. Here the comment is
// the third child and fills BuildingCode, while k and l, past the eleventh child, are ignored.
TEST_F(DoorlockHandlerTest, ExtraChildrenAreIgnoredAndCommentsTakePositions) {
    Send("<R type=\"IssueCard\"><a/><b>R1</b><!-- moved --><c>01</c><d>02</d><e>G</e><f>2008-05-03</f>"
         "<g>14:00:00</g><h>2008-05-05</h><i>12:00:00</i><j>0</j><k>x</k><l>y</l></R>");
    ASSERT_EQ(Device.Calls().size(), 1u);
    const TIssueCall call = Device.Calls().at(0);
    EXPECT_EQ(call.BuildingCode, " moved ");
    EXPECT_EQ(call.FloorCode, "01");
    EXPECT_EQ(call.RoomNo, "02");
    EXPECT_EQ(call.GuestName, "G");
    EXPECT_EQ(call.StartTime, "2008-05-03 14:00:00.000");
    EXPECT_FALSE(call.IsCopy);
}

// Mode 0444 around a reconnect makes the database read-only, so look-ups work and writes fail.
// Each failed write is logged, yet the device is still asked and the reply still reports success.
TEST_F(DoorlockHandlerTest, StoreFaultsAreLoggedAndTheRequestIsStillAnswered) {
    GSysOption->UseNativeDoorlockDb = true;
    GSysOption->SaveDoorlockRecord = true;
    Device.CardNoToSet = 31;
    TIssueRequest copy;
    copy.Copy = "1";

    // Write bits all clear: the store opens it read-only, even for root.
    FreeDoorlockRecordStore();
    ASSERT_EQ(::chmod(Dir.File("Client.mdb").c_str(), 0444), 0);
    ConnectDoorlockRecordStore(Dir.Path());
    ClearLog();
    EXPECT_EQ(Send(copy.Xml()), Reply("200", "发卡成功", 31));
    EXPECT_EQ(Send(TIssueRequest().Xml()), Reply("200", "发卡成功", 31));
    const std::string readOnly = "attempt to write a readonly database";
    EXPECT_THAT(Log(),
                ElementsAre("收到消息: \r\n" + copy.Xml(), "执行操作->", readOnly, readOnly,
                            "房间(01)发卡成功", "完成一次操作", "收到消息: \r\n" + TIssueRequest().Xml(),
                            "执行操作->", readOnly, readOnly, "房间(01)发卡成功", "完成一次操作"))
        << "insert room, then the issue record; the update's failure is not followed by an insert";
    // The mode is put back before the tables are read, so the queries can open the file.
    ASSERT_EQ(::chmod(Dir.File("Client.mdb").c_str(), 0644), 0);
    EXPECT_THAT(Rooms(), IsEmpty());
    EXPECT_THAT(Records(), IsEmpty());

    // Missing file: one line at start-up, then one per store operation.
    FreeDoorlockRecordStore();
    // After the file is removed, the store logs one open failure when it connects, then one line
    // for each store operation, and the file is not created again.
    std::filesystem::remove(Dir.File("Client.mdb"));
    ClearLog();
    ConnectDoorlockRecordStore(Dir.Path());
    const std::string missing = "unable to open database file: " + Dir.File("Client.mdb");
    EXPECT_THAT(Log(), ElementsAre(missing));
    EXPECT_EQ(Send(copy.Xml()), Reply("200", "发卡成功", 31));
    EXPECT_THAT(Log(), ElementsAre(missing, "收到消息: \r\n" + copy.Xml(), "执行操作->", missing, missing,
                                   missing, "房间(01)发卡成功", "完成一次操作"))
        << "look-up, room insert and issue record each log their own failure";
    EXPECT_FALSE(Dir.Exists("Client.mdb"));
}

// IssueDoorlockCard passes the input times to the device unshifted despite both delays and sends
// an empty register id. It still writes an issue record with room key 000101 when
// SaveDoorlockRecord is on.
TEST_F(DoorlockHandlerTest, TheTestDialogsIssueKeepsItsTimesUnshifted) {
    GSysOption->DelayMinutes = 10;
    GSysOption->DelayMinutes2 = 30;
    GSysOption->SaveDoorlockRecord = true;
    Device.CardNoToSet = 5;
    TIssueCardInput input;
    input.BuildingCode = "00";
    input.FloorCode = "01";
    input.RoomNo = "01";
    input.GuestName = "Test";
    input.CheckInTime = At(2008, 5, 3, 13, 7, 9);
    input.CheckOutTime = At(2008, 5, 5, 14, 7, 9);
    int64_t cardNo = -1;
    EXPECT_TRUE(IssueDoorlockCard(input, cardNo));
    EXPECT_EQ(cardNo, 5);

    const std::vector<TIssueCall> calls = Device.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].RegisterId, "");
    EXPECT_EQ(calls[0].StartTime, "2008-05-03 13:07:09.000");
    EXPECT_EQ(calls[0].EndTime, "2008-05-05 14:07:09.000");
    EXPECT_TRUE(calls[0].LockHeld);
    const std::vector<TDbRow> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][0], TDbValue(""));
    EXPECT_EQ(records[0][2], TDbValue("000101"));
    EXPECT_EQ(Text(std::get<double>(records[0][5])), "2008-05-03 13:07:09.000");
    EXPECT_EQ(records[0][8], TDbValue("Test"));
}

// The connection's write fails. The handler tries it once, does not throw, and still logs its
// closing line.
TEST_F(DoorlockHandlerTest, AReplyThatCannotBeWrittenDoesNotStopTheHandler) {
    TBrokenConnection connection;
    TDoorlockMessageHandler handler;
    EXPECT_NO_THROW(handler.HandleMessage(connection, "<Request type=\"EraseCard\"/>"));
    EXPECT_EQ(connection.Writes, 1);
    EXPECT_EQ(Log().back(), "完成一次操作");
}

// A new card for room 000101 stays in the device for 300 ms. Meanwhile the clock moves to 09:30
// and a copy for the same room is sent. The copy waits and then takes the 08:55 start that the new
// card stored, instead of storing 09:25 itself, so the room keeps one row.
TEST_F(DoorlockHandlerTest, ACopyDuringANewCardForTheSameRoomWaitsAndGetsItsStartTime) {
    GSysOption->UseNativeDoorlockDb = true;
    GSysOption->DelayMinutes = 5;
    std::atomic<bool> inDevice{false};
    Device.DuringIssue = [&] {
        inDevice = true;
        // Long enough for the copy to reach the store if nothing held it off.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    std::string newReply, copyReply;
    std::thread newCard([&] { newReply = Send(TIssueRequest().Xml()); });
    // Waits until the new card is inside the device, so that the copy is sent during the issue.
    while (!inDevice)
        std::this_thread::yield();
    Clock = At(2024, 3, 5, 9, 30);
    TIssueRequest copy;
    copy.Copy = "1";
    std::thread copyCard([&] { copyReply = Send(copy.Xml()); });
    newCard.join();
    copyCard.join();

    EXPECT_EQ(newReply, Reply("200", "发卡成功", 0));
    EXPECT_EQ(copyReply, Reply("200", "发卡成功", 0));
    const std::vector<TIssueCall> calls = Device.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].StartTime, "2024-03-05 08:55:00.000");
    EXPECT_EQ(calls[1].StartTime, "2024-03-05 08:55:00.000") << "the copy saw the new card's start time";
    ASSERT_EQ(Rooms().size(), 1u) << "no second row for the room";
    EXPECT_EQ(Text(std::get<double>(Rooms()[0][1])), "2024-03-05 08:55:00.000");
}

} // namespace
