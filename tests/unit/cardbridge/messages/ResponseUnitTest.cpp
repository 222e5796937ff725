/*
 * Pins the exact text of the two reply documents: ResponseToXml for a member reply and
 * DoorlockResponseToXml for a door lock reply. Both put their fields under a DoorResponse root in
 * a fixed order, with no declaration and no whitespace. Values are copied without escaping, and
 * every element is written even when its value is empty.
 */
#include "DoorlockResponseUnit.h"
#include "MemberMessageHandlerUnit.h"

#include <gtest/gtest.h>
#include <vector>

// TMemberResponse is initialised in the order RequestID, ResultCode, ResultMessage, CardNo,
// Password, ExpireDate, GuestName, Score, while the XML puts Password last; the second case tells
// the two orders apart.
TEST(MemberResponseTest, RendersTheElementsInReplyOrderWithValuesUnchanged) {
    struct TCase {
        const char* Name;
        TMemberResponse Response;
        std::string Xml;
    };
    // The last case shows that each character missing from code page 936 becomes one question
    // mark, here a four-byte sequence and a Korean letter.
    const std::vector<TCase> cases = {
        {"read failure",
         {"", "500", "读卡失败", "", "", "", "", ""},
         "<DoorResponse><RequestID></RequestID><ResultCode>500</ResultCode><ResultMessage>读卡失败</"
         "ResultMessage>"
         "<CardNo></CardNo><ExpireDate></ExpireDate><GuestName></GuestName><Score></Score><Password></"
         "Password>"
         "</DoorResponse>"},
        {"password comes last",
         {"r", "200", "读卡成功", "M1", "pw", "2030-01-01", "张三", "12"},
         "<DoorResponse><RequestID>r</RequestID><ResultCode>200</ResultCode><ResultMessage>读卡成功</"
         "ResultMessage>"
         "<CardNo>M1</CardNo><ExpireDate>2030-01-01</ExpireDate><GuestName>张三</GuestName><Score>12</Score>"
         "<Password>pw</Password></DoorResponse>"},
        {"markup in values is not escaped",
         {"", "200", "写卡成功", "a&b", "", "", "<x>", ""},
         "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode><ResultMessage>写卡成功</"
         "ResultMessage>"
         "<CardNo>a&b</CardNo><ExpireDate></ExpireDate><GuestName><x></GuestName><Score></Score><Password>"
         "</Password></DoorResponse>"},
        {"characters outside the code page become question marks",
         {"", "200", "写卡成功", "\xF0\x9F\x98\x80z한", "", "", "", ""},
         "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode><ResultMessage>写卡成功</"
         "ResultMessage>"
         "<CardNo>?z?</CardNo><ExpireDate></ExpireDate><GuestName></GuestName><Score></Score><Password>"
         "</Password></DoorResponse>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResponseToXml(c.Response), c.Xml) << c.Name;
    // A default TMemberResponse has an empty ResultCode, not a success code.
    EXPECT_EQ(TMemberResponse{}.ResultCode, "");
}

// CardNo is a signed 64-bit number written in plain decimal with its sign. The cases run from 0
// for a default reply up to the int64 maximum, plus a negative.
TEST(DoorlockResponseTest, RendersTheCardNumberInDecimal) {
    struct TCase {
        TDoorlockResponse Response;
        std::string Xml;
    };
    const std::vector<TCase> cases = {
        {{},
         "<DoorResponse><RequestID></RequestID><ResultCode></ResultCode><ResultMessage></ResultMessage>"
         "<CardNo>0</CardNo></DoorResponse>"},
        {{"", "200", "发卡成功", 9223372036854775807LL},
         "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode><ResultMessage>发卡成功</"
         "ResultMessage>"
         "<CardNo>9223372036854775807</CardNo></DoorResponse>"},
        {{"", "500", "a<&", -42},
         "<DoorResponse><RequestID></RequestID><ResultCode>500</ResultCode><ResultMessage>a<&</ResultMessage>"
         "<CardNo>-42</CardNo></DoorResponse>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoorlockResponseToXml(c.Response), c.Xml) << c.Response.CardNo;
}
