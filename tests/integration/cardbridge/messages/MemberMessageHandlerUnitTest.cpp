/*
 * Drives the member message handler end to end through the loopback request server that ServerTest
 * starts, with TFakeMember standing in for the card device. Each case frames a request, reads the
 * reply until the server closes, then checks what the device received and the log text. Write
 * requests map children by position to a card number, three extras and an optional channel, and
 * read requests map them to a flag and an optional channel. Requests the handler rejects get no
 * reply and never reach the device.
 */
#include "ServerTestSupport.h"

#include <vector>

namespace {
// Builds one request element with the given type attribute; the root name is a parameter because
// the handler also accepts DoorRequest as well as Request.
std::string Request(const std::string& type, const std::string& children,
                    const std::string& root = "Request") {
    return "<" + root + " type=\"" + type + "\">" + children + "</" + root + ">";
}
// The reply tail when the password, date, name and score are all empty.
const std::string NoTail =
    "<ExpireDate></ExpireDate><GuestName></GuestName><Score></Score><Password></Password>";
} // namespace

// Children are counted by position, not by tag name, with <a/> at position 0: position 1 is the
// card number, 2 to 4 are the extras and 5 is the channel. A missing or non-integer channel
// reaches the device as -1.
TEST_F(ServerTest, WriteMemberCardPassesChildrenByPosition) {
    struct TCase {
        const char* Name;
        std::string Children;
        bool DeviceResult;
        std::string CardNo;
        std::string Extra1, Extra2, Extra3;
        int32_t Channel;
        std::string Reply;
        std::string LogLine;
    };
    // The comment case shows that a comment node counts as a child: its text "c" becomes the card
    // number and M7 shifts to the first extra. Entities are decoded before the device sees them,
    // and the reply carries "a<b" back without escaping it.
    const std::vector<TCase> cases = {
        {"five children", "<Id>0001</Id><CardNo>M123</CardNo><E1/><E2/><E3/>", true, "M123", "", "", "", -1,
         MemberReply("200", "写卡成功", "M123"), "写卡成功,卡号为:M123"},
        {"channel 11 and extras unchanged", "<a/><b>M5</b><c> x </c><d>y&amp;z</d><e>写</e><f>11</f>", true,
         "M5", " x ", "y&z", "写", 11, MemberReply("200", "写卡成功", "M5"), "写卡成功,卡号为:M5"},
        {"channel not an integer", "<a/><b>M6</b><c/><d/><e/><f>abc</f>", true, "M6", "", "", "", -1,
         MemberReply("200", "写卡成功", "M6"), "写卡成功,卡号为:M6"},
        {"comment takes position 1", "<a/><!--c--><b>M7</b><d/><e/><f>11</f>", true, "c", "M7", "", "", 11,
         MemberReply("200", "写卡成功", "c"), "写卡成功,卡号为:c"},
        {"device fails", "<a/><b>M8</b><c/><d/><e/>", false, "M8", "", "", "", -1,
         MemberReply("500", "写卡失败", "M8"), "写卡失败,卡号为:M8"},
        {"markup in the card number goes back unchanged", "<a/><b>a&lt;b</b><c/><d/><e/>", true, "a<b", "",
         "", "", -1, MemberReply("200", "写卡成功", "a<b"), "写卡成功,卡号为:a<b"},
    };
    for (const auto& c : cases) {
        // Deleting the log before each case leaves only this exchange in LogText.
        std::filesystem::remove(Dir.File("test.LOG"));
        Device.Result = c.DeviceResult;
        // The type has a leading space and a trailing tab, so the handler trims the attribute
        // before comparing it.
        const std::string request = Request(" WriteMemberCard\t", c.Children);
        EXPECT_EQ(Exchange(Port(), Framed(request)), c.Reply) << c.Name;
        EXPECT_EQ(Device.LastCardNo, c.CardNo) << c.Name;
        EXPECT_EQ(Device.LastExtra1, c.Extra1) << c.Name;
        EXPECT_EQ(Device.LastExtra2, c.Extra2) << c.Name;
        EXPECT_EQ(Device.LastExtra3, c.Extra3) << c.Name;
        EXPECT_EQ(Device.LastChannel, c.Channel) << c.Name;
        EXPECT_EQ(LogText(), "收到消息: \r\n" + request + "\r\n" + c.LogLine + "\r\n") << c.Name;
    }
}

TEST_F(ServerTest, ReadMemberCardFlagChannelAndCardNumberFilter) {
    struct TCase {
        const char* Name;
        std::string Children;
        std::string Card;
        bool DeviceResult;
        bool ReadFlag;
        int32_t Channel;
        std::string Reply;
        std::string LogLine;
    };
    // Flag 1 reads as true and any other integer, here 0 and 2, as false. The filter keeps only
    // letters and digits, so "12 34-AB写z" becomes "1234ABz". A failed read sends an empty card
    // number and logs no number; read log lines use full-width punctuation, unlike write lines.
    const std::vector<TCase> cases = {
        {"flag 1, no channel", "<a/><b>1</b>", "M123", true, true, -1, MemberReply("200", "读卡成功", "M123"),
         "读卡成功，卡号为：M123"},
        {"flag 0, channel 11", "<a/><b>0</b><c>11</c>", "M1", true, false, 11,
         MemberReply("200", "读卡成功", "M1"), "读卡成功，卡号为：M1"},
        {"flag 2, channel text", "<a/><b>2</b><c>x</c>", "M1", true, false, -1,
         MemberReply("200", "读卡成功", "M1"), "读卡成功，卡号为：M1"},
        {"card number filtered", "<a/><b>1</b>", "12 34-AB写z", true, true, -1,
         MemberReply("200", "读卡成功", "1234ABz"), "读卡成功，卡号为：1234ABz"},
        {"device fails", "<a/><b>1</b>", "M9", false, true, -1, MemberReply("500", "读卡失败", ""),
         "读卡失败"},
        {"first child optional in any form", "<?pi?><b>1</b>", "M2", true, true, -1,
         MemberReply("200", "读卡成功", "M2"), "读卡成功，卡号为：M2"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(Dir.File("test.LOG"));
        Device.Card = c.Card;
        Device.Result = c.DeviceResult;
        const std::string request = Request("ReadMemberCard", c.Children, "DoorRequest");
        EXPECT_EQ(Exchange(Port(), Framed(request)), c.Reply) << c.Name;
        EXPECT_EQ(Device.LastReadFlag, c.ReadFlag) << c.Name;
        EXPECT_EQ(Device.LastChannel, c.Channel) << c.Name;
        EXPECT_EQ(LogText(), "收到消息: \r\n" + request + "\r\n" + c.LogLine + "\r\n") << c.Name;
    }
}

TEST_F(ServerTest, ReadReplyCarriesTheDevicesFurtherOutputsOnlyOnSuccess) {
    Device.Password = "pw";
    Device.ExpireDate = "2030-01-01";
    Device.GuestName = "张三&";
    Device.Score = "10";
    const std::string request = Request("ReadMemberCard", "<a/><b>1</b>");
    EXPECT_EQ(Exchange(Port(), Framed(request)),
              MemberReply("200", "读卡成功", "M0",
                          "<ExpireDate>2030-01-01</ExpireDate><GuestName>张三&</GuestName><Score>10</Score>"
                          "<Password>pw</Password>"));
    // On failure the reply drops the password, date, name and score even though the fake still
    // holds them.
    Device.Result = false;
    EXPECT_EQ(Exchange(Port(), Framed(request)), MemberReply("500", "读卡失败", "", NoTail));
}

TEST_F(ServerTest, WithoutADeviceEveryRequestFails) {
    // With no device set, the handler answers as if the device had failed; Calls staying 0 shows
    // the fake is never reached.
    SetDevice(nullptr);
    const std::string write = Request("WriteMemberCard", "<Id>0001</Id><CardNo>M123</CardNo><E1/><E2/><E3/>");
    const std::string read = Request("ReadMemberCard", "<a/><b>1</b>");
    EXPECT_EQ(Exchange(Port(), Framed(write)), MemberReply("500", "写卡失败", "M123"));
    EXPECT_EQ(Exchange(Port(), Framed(read)), MemberReply("500", "读卡失败", ""));
    EXPECT_EQ(LogText(), "收到消息: \r\n" + write + "\r\n写卡失败,卡号为:M123\r\n收到消息: \r\n" + read +
                             "\r\n读卡失败\r\n");
    EXPECT_EQ(Device.Calls, 0);
}

TEST_F(ServerTest, RequestsTheHandlerCannotProcessGetNoReply) {
    // Fewer than five write children, a missing or non-integer read flag, a type that differs only
    // in case, a missing type, or input that is not XML each close the connection with an empty
    // reply, yet the received request is still logged.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"write with four children", Request("WriteMemberCard", "<a/><b>M1</b><c/><d/>")},
        {"write with one child", Request("WriteMemberCard", "<a/>")},
        {"read without child 1", Request("ReadMemberCard", "<a>1</a>")},
        {"read flag not an integer", Request("ReadMemberCard", "<a/><b>x</b>")},
        {"read flag blank", Request("ReadMemberCard", "<a/><b> </b>")},
        {"type in lower case", Request("writemembercard", "<a/><b>M1</b><c/><d/><e/>")},
        {"type of another kind", Request("IssueCard", "<a/><b>M1</b><c/><d/><e/>")},
        {"no type", "<Request><a/><b>1</b></Request>"},
        {"no root element", "<!-- only a comment -->"},
        {"not xml", "WriteMemberCard M1"},
    };
    for (const auto& [name, request] : cases) {
        std::filesystem::remove(Dir.File("test.LOG"));
        EXPECT_EQ(Exchange(Port(), Framed(request)), "") << name;
        EXPECT_EQ(LogText(), "收到消息: \r\n" + request + "\r\n") << name;
    }
    EXPECT_EQ(Device.Calls, 0);
}

TEST_F(ServerTest, CharactersOutsideTheCodePageArriveAsQuestionMarks) {
    // 한 has no mapping in code page 936; the request passes through that code page, so the device,
    // the reply and the log all see '?'.
    const std::string request = Request("WriteMemberCard", "<a/><b>M한1</b><c/><d/><e/>");
    EXPECT_EQ(Exchange(Port(), Framed(request)), MemberReply("200", "写卡成功", "M?1"));
    EXPECT_EQ(Device.LastCardNo, "M?1");
    EXPECT_EQ(LogText(), "收到消息: \r\n" + Request("WriteMemberCard", "<a/><b>M?1</b><c/><d/><e/>") +
                             "\r\n写卡成功,卡号为:M?1\r\n");
}
