/*
 * Exercises the police message handler through the loopback request server, with TTestPolice
 * supplying the current guest. Any request, even one that is empty or not XML, is answered with
 * the guest rendered by BuildGuestXml inside PoliceResponse, or with an empty PoliceResponse when
 * there is no device or no guest. The fixture pins the clock, points the log at a temporary file
 * and installs the device before starting the server, and TearDown undoes these in reverse order.
 */
#include "PoliceMessageHandlerUnit.h"

#include "BasePoliceUnit.h"
#include "ClientDatabase.h"
#include "DateTimeUnit.h"
#include "HandlerTestSupport.h"
#include "InterfaceKindUnit.h"
#include "LogFileUnit.h"
#include "RequestServerUnit.h"
#include "ServerTestSupport.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

using ::testing::ElementsAre;

namespace {

// A reporting system's device: hands out its current guest, if it has one.
class TTestPolice : public TBasePolice {
public:
    // The guest to hand out; when empty, ReadGuest returns null.
    std::optional<TGuest> Guest;
    bool LockHeld = false;

    void ShowOptions() override {}
    const TGuest* ReadGuest() override {
        // Records whether the handler held the device lock while it read the guest.
        LockHeld = DeviceLockHeld();
        return Guest ? &*Guest : nullptr;
    }
};

// Name and Address hold markup characters, an ampersand and quotes so the tests can show the
// members are copied without escaping.
TGuest SampleGuest() {
    TGuest guest;
    guest.RoomNo = "0101";
    guest.EnterTime = "2024-03-05 09:00:00";
    guest.IdCardNo = "110101199001011234";
    guest.Name = "李四 & <Li>";
    guest.Nationality = "中国";
    guest.GenderID = "1";
    guest.CountryCode = "CHN";
    guest.ProvinceCode = "11";
    guest.Address = "北京市 \"东城区\"";
    guest.Birthday = "1990-01-01";
    return guest;
}

const std::string EmptyReply = "<PoliceResponse></PoliceResponse>";

class PoliceHandlerTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TTestPolice Device;
    TRequestServer Server;

    void SetUp() override {
        // A fixed clock makes any time-dependent output the same on every run.
        SetClock([] { return EncodeDateTime({2024, 3, 5, 9, 0, 0}); });
        GLogFile = std::make_unique<TLogFile>(Dir.File("test.LOG"));
        GPoliceDevice = &Device;
        GInterfaceKind = 2;
        Server.Start(0, "127.0.0.1");
    }
    void TearDown() override {
        Server.Stop();
        GPoliceDevice = nullptr;
        GLogFile.reset();
        SetClock({});
    }

    // One request as the PMS sends it, over loopback; the reply bytes, "" when the connection closed
    // without one.
    std::string Send(const std::string& request) { return Exchange(Server.Port(), Framed(request)); }

    std::vector<std::string> Log() const { return LogEntries(Dir.File("test.LOG")); }
    void ClearLog() const { std::filesystem::remove(Dir.File("test.LOG")); }
};

TEST_F(PoliceHandlerTest, NoDeviceOrNoGuestAnswersAnEmptyResponseToAnyRequest) {
    // A null device and a device without a guest give the same reply, and the three requests show
    // the reply does not depend on the request text.
    for (bool device : {false, true}) {
        GPoliceDevice = device ? &Device : nullptr;
        for (const std::string request : {"<Request type=\"GetGuest\"/>", "not xml at all", ""}) {
            SCOPED_TRACE((device ? "guestless device, " : "no device, ") + request);
            ClearLog();
            EXPECT_EQ(Send(request), EmptyReply + std::string(1, '\0'));
            EXPECT_THAT(Log(), ElementsAre("收到消息: \r\n" + request, "返回结果: \r\n" + EmptyReply));
        }
    }
}

TEST_F(PoliceHandlerTest, TheGuestIsRenderedWithItsMembersUnchanged) {
    Device.Guest = SampleGuest();
    // IdCardTypeID comes out as 11 and SalutationID is derived from GenderID; every other member
    // appears exactly as stored, markup included.
    const std::string guestXml =
        "<Guest><RoomNo>0101</RoomNo><EnterTime>2024-03-05 "
        "09:00:00</EnterTime><IdCardTypeID>11</IdCardTypeID>"
        "<IdCardNo>110101199001011234</IdCardNo><Name>李四 & <Li></Name><Nationality>中国</Nationality>"
        "<GenderID>1</GenderID><SalutationID>2</SalutationID><CountryCode>CHN</CountryCode>"
        "<ProvinceCode>11</ProvinceCode><Address>北京市 "
        "\"东城区\"</Address><Birthday>1990-01-01</Birthday>"
        "</Guest>";
    EXPECT_EQ(BuildGuestXml(*Device.Guest), guestXml);

    const std::string reply = "<PoliceResponse>" + guestXml + "</PoliceResponse>";
    EXPECT_EQ(Send("<x/>"), reply + std::string(1, '\0'));
    EXPECT_TRUE(Device.LockHeld);
    EXPECT_THAT(Log(), ElementsAre("收到消息: \r\n<x/>", "返回结果: \r\n" + reply));
}

TEST_F(PoliceHandlerTest, ReplyTakesTheTripThroughTheCodePage) {
    Device.Guest = SampleGuest();
    // 김 has no mapping in the code page, so it comes back as '?' while 王 survives.
    Device.Guest->Name = "김 王";
    const std::string reply = Send("<x/>");
    EXPECT_NE(reply.find("<Name>? 王</Name>"), std::string::npos) << reply;
}

TEST_F(PoliceHandlerTest, SalutationIsTheGenderCodePlusOne) {
    // GenderID is parsed as an integer that may be written in hex with "$" or "0x", so "$A" gives
    // 10 + 1 = 11 and "0x1F" gives 31 + 1 = 32. 2147483647 yields 2147483648, so the sum does not
    // wrap at 32 bits.
    const std::pair<std::string, std::string> cases[] = {
        {"0", "1"},
        {"1", "2"},
        {"2", "3"},
        {"-1", "0"},
        {"$A", "11"},
        {"0x1F", "32"},
        {"2147483647", "2147483648"},
    };
    for (const auto& [gender, salutation] : cases) {
        SCOPED_TRACE("GenderID " + gender);
        Device.Guest = SampleGuest();
        Device.Guest->GenderID = gender;
        const std::string reply = Send("<x/>");
        EXPECT_NE(
            reply.find("<GenderID>" + gender + "</GenderID><SalutationID>" + salutation + "</SalutationID>"),
            std::string::npos)
            << reply;
    }
}

TEST_F(PoliceHandlerTest, AGenderCodeThatIsNoIntegerEndsWithoutReply) {
    for (const std::string gender : {"", "abc", "1.0", "0x", "男"}) {
        SCOPED_TRACE("GenderID \"" + gender + "\"");
        ClearLog();
        Device.Guest = SampleGuest();
        Device.Guest->GenderID = gender;
        // A GenderID that does not parse closes the connection with no reply, and no reply line is
        // logged.
        EXPECT_EQ(Send("<x/>"), "");
        try {
            BuildGuestXml(*Device.Guest);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& error) {
            // The main window's test command shows this text in its error box.
            EXPECT_EQ(std::string(error.what()), "'" + gender + "' is not a valid integer value");
        }
        EXPECT_THAT(Log(), ElementsAre("收到消息: \r\n<x/>"));
    }
}

TEST_F(PoliceHandlerTest, AReplyThatCannotBeWrittenIsIgnored) {
    // TBrokenConnection fails its write; the handler tries once, lets the failure pass without
    // throwing, and has already logged the reply.
    TBrokenConnection connection;
    TPoliceMessageHandler handler;
    EXPECT_NO_THROW(handler.HandleMessage(connection, "<x/>"));
    EXPECT_EQ(connection.Writes, 1);
    EXPECT_EQ(Log().back(), "返回结果: \r\n" + EmptyReply);
}

} // namespace
