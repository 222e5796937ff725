/*
 * Tests the door-lock test dialog with a TBaseDoorlock subclass that logs each call and keeps the
 * arguments of every issued card. Each of its calls also checks that the device lock is held. The
 * fixture pins the clock, sets a 10-minute delay in GSysOption and installs the device as
 * GDoorlockDevice. TearDown clears the device, the record manager, the options and the clock. The
 * tests cover the default times and room, how the typed times reach IssueCard and the issue record
 * in a SQLite file, date parse errors, and the plain device buttons.
 */
#include "DoorlockTestFormUnit.h"
#include "BaseDoorlockUnit.h"
#include "DeviceLockSupport.h"
#include "DoorlockRecordManagerUnit.h"
#include "FileSystemUnit.h"
#include "GuiTestSupport.h"
#include "SysOptionUnit.h"
#include "TempDir.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <sqlite3.h>

namespace {

// Holds one IssueCard call's arguments in parameter order, without the card number.
struct TIssue {
    std::string RegisterId, Building, Floor, Room, Guest;
    TDateTime Start, Start2, End, End2;
    bool IsCopy;
};

class TRecordingDoorlock : public TBaseDoorlock {
public:
    std::vector<std::string> Calls;
    std::vector<TIssue> Issues;
    // IssueCard always reports NumberToGive as the card number. ReadCard returns it only when it
    // is nonzero, so 0 makes a read fail.
    int64_t NumberToGive = 0;

    void Note(const std::string& call) {
        // Every override goes through Note, so any device call the form makes outside the device
        // lock fails the test.
        EXPECT_TRUE(DeviceLockHeld()) << call << " ran without the device lock";
        Calls.push_back(call);
    }
    void ShowOptions() override {}
    void Open() override { Note("Open"); }
    void Beep() override { Note("Beep"); }
    void Close() override { Note("Close"); }
    bool IssueCard(const std::string& registerId, const std::string& building, const std::string& floor,
                   const std::string& room, const std::string& guest, TDateTime start, TDateTime start2,
                   TDateTime end, TDateTime end2, bool isCopy, int64_t& cardNo) override {
        Note("IssueCard");
        Issues.push_back({registerId, building, floor, room, guest, start, start2, end, end2, isCopy});
        cardNo = NumberToGive;
        return true;
    }
    bool ReadCard(int64_t& cardNo) override {
        Note("ReadCard");
        // Zero means no card: cardNo is left untouched and the read fails.
        if (NumberToGive != 0)
            cardNo = NumberToGive;
        return NumberToGive != 0;
    }
    bool EraseCard() override {
        Note("EraseCard");
        return true;
    }
};

// Builds a TDateTime from calendar fields through EncodeDateTime.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return EncodeDateTime({y, mo, d, h, mi, s});
}

class DoorlockTestFormTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TMessageRecorder Boxes;
    TRecordingDoorlock Device;

    void SetUp() override {
        // The pinned time of 14:07:09 makes the form's default times predictable.
        SetClock([] { return At(2008, 5, 3, 14, 7, 9); });
        GSysOption = std::make_unique<TSysOption>(Dir.File("Option.ini"));
        // A nonzero delay lets the tests show that the issued and recorded times are not shifted
        // by it.
        GSysOption->DelayMinutes = 10;
        GDoorlockDevice = &Device;
    }
    void TearDown() override {
        GDoorlockDevice = nullptr;
        // One test creates a record store through ConnectDoorlockRecordStore, and resetting the
        // manager keeps that store out of later tests.
        GDoorlockRecordManager.reset();
        GSysOption.reset();
        SetClock({});
    }
};

} // namespace

TEST_F(DoorlockTestFormTest, OpensWithTheTimesAroundNowAndTheDefaultRoom) {
    TDoorlockTestForm form;
    EXPECT_EQ(form.windowTitle(), "测试");
    EXPECT_EQ(form.size(), QSize(599, 394));
    // Check-in defaults to one hour before the pinned 14:07:09, that is 13:07:09, and checkout to
    // 14:07:09 two days later.
    EXPECT_EQ(form.CheckInDateTimeTxt->text(), "2008-05-03 13:07:09");
    EXPECT_EQ(form.CheckOutDateTimeTxt->text(), "2008-05-05 14:07:09");
    // Building 00, floor 01 and room 01 join to 000101.
    EXPECT_EQ(form.RoomBuildingCodeTxt->text() + form.RoomFloorCodeTxt->text() + form.RoomNoTxt->text(),
              "000101");
    EXPECT_FALSE(form.IsCopyCheckBox->isChecked());
    EXPECT_EQ(form.IsCopyCheckBox->text(), "复制");
    struct Button {
        QPushButton* button;
        const char* caption;
    } buttons[] = {{form.OpenPortBtn, "打开串口"}, {form.ClosePortBtn, "关闭串口"},
                   {form.beepBtn, "Beep"},         {form.ReadCardBtn, "读卡"},
                   {form.WriteCardBtn, "写卡"},    {form.EraseCardBtn, "销卡"}};
    for (const auto& b : buttons)
        EXPECT_EQ(b.button->text(), b.caption);
}

TEST_F(DoorlockTestFormTest, IssueUsesTheTypedTimesUnshiftedAndTheFixedGuest) {
    TDoorlockTestForm form;
    form.IsCopyCheckBox->setChecked(true);
    form.WriteCardBtn->click();
    ASSERT_EQ(Device.Issues.size(), 1u);
    const TIssue& issue = Device.Issues[0];
    // The test dialog sends an empty register id and the fixed guest name Test.
    EXPECT_EQ(issue.RegisterId, "");
    EXPECT_EQ(issue.Building + "|" + issue.Floor + "|" + issue.Room, "00|01|01");
    EXPECT_EQ(issue.Guest, "Test");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", issue.Start), "2008-05-03 13:07:09");
    // Start2 and End2 repeat Start and End, and neither is moved by DelayMinutes.
    EXPECT_EQ(issue.Start2, issue.Start);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", issue.End), "2008-05-05 14:07:09");
    EXPECT_EQ(issue.End2, issue.End);
    EXPECT_TRUE(issue.IsCopy);
    EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(DoorlockTestFormTest, UnparsableTimeShowsTheErrorAndCallsNothing) {
    TDoorlockTestForm form;
    form.show();
    // One out-of-range date and one free text both fail to parse, and the message quotes the text
    // as it was typed.
    for (const char* text : {"2008-13-40 10:00:00", "tomorrow"}) {
        Boxes.Calls.clear();
        form.CheckInDateTimeTxt->setText(text);
        form.WriteCardBtn->click();
        ASSERT_EQ(Boxes.Calls.size(), 1u);
        EXPECT_EQ(Boxes.Calls[0].Text, QString("'%1' is not a valid date and time").arg(text));
        EXPECT_EQ(Boxes.Calls[0].Icon, TMessageIcon::Error);
        EXPECT_TRUE(form.isVisible());
    }
    // Neither failure reached the device, not even to open it.
    EXPECT_TRUE(Device.Calls.empty());
}

TEST_F(DoorlockTestFormTest, RecordsTheIssueWithTheUnshiftedCheckIn) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Dir.File("Client.mdb").c_str(), &db), SQLITE_OK);
    // The schema is read from the source tree, so the test database has the same table layout the
    // record store writes to.
    std::string schema = ReadWholeFile(std::string(CB_SOURCE_DIR) + "/cardbridge/records/schema.sql").value();
    ASSERT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Points the record store at the temporary directory that holds Client.mdb.
    ConnectDoorlockRecordStore(Dir.Path());
    GSysOption->SaveDoorlockRecord = true;
    Device.NumberToGive = 4711;

    TDoorlockTestForm form;
    form.WriteCardBtn->click();

    ASSERT_EQ(sqlite3_open(Dir.File("Client.mdb").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "select RegisterId, CardNo, RoomNo, CardType, CheckInTime, LastCheckInTime, "
                                 "GuestName, IsCopy from T_IssueCardRecord",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    // Exactly one row is expected, so the second step must report SQLITE_DONE.
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "");
    // The card number the device returned is stored as text, and the room as the joined code
    // 000101.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "4711");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)), "000101");
    // CardType is 1, and IsCopy is 0 because the copy box was left unchecked.
    EXPECT_EQ(sqlite3_column_int(stmt, 3), 1);
    // CheckInTime holds the typed 13:07:09 with no delay applied, and LastCheckInTime equals it.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", sqlite3_column_double(stmt, 4)), "2008-05-03 13:07:09");
    EXPECT_EQ(sqlite3_column_double(stmt, 5), sqlite3_column_double(stmt, 4));
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 6)), "Test");
    EXPECT_EQ(sqlite3_column_int(stmt, 7), 0);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(DoorlockTestFormTest, DeviceButtonsAndTheReadNumber) {
    TDoorlockTestForm form;
    form.OpenPortBtn->click();
    form.beepBtn->click();
    form.EraseCardBtn->click();
    form.ClosePortBtn->click();
    form.ReadCardBtn->click();
    // With NumberToGive at 0 the read fails, and the card box shows 0.
    EXPECT_EQ(form.CardNoTxt->text(), "0");
    Device.NumberToGive = -9;
    form.ReadCardBtn->click();
    // A negative card number is shown as it is.
    EXPECT_EQ(form.CardNoTxt->text(), "-9");
    EXPECT_EQ(Device.Calls,
              (std::vector<std::string>{"Open", "Beep", "EraseCard", "Close", "ReadCard", "ReadCard"}));
}
