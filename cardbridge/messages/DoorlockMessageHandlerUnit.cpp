/*
 * Decodes a door-lock request, dispatches on its type to IssueCard, ReadCard or EraseCard, writes
 * one XML reply and logs each step. A request of any other type is logged but gets no reply.
 * Device calls run under GDeviceLock, taken in IssueDoorlockCard for an issue and in ReadCard and
 * EraseCard here.
 */
#include "DoorlockMessageHandlerUnit.h"

#include "BaseDoorlockUnit.h"
#include "CodePageUnit.h"
#include "DeviceLockUnit.h"
#include "DoorlockIssueUnit.h"
#include "LogFileUnit.h"
#include "SysOptionUnit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <string_view>

// For example "1" and "-2.5" give true, "0", "-0" and "0.0" give false, "TRUE" gives true and
// "yes", "1x" or an empty text give false.
bool ReadCopyFlag(const std::string& text) {
    // A decimal number, as a floating-point reading of the text would take it.
    std::string_view digits = text;
    // std::from_chars rejects a leading '+', and the sign does not change a test against zero.
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
        digits.remove_prefix(1);
    // Requiring a digit or '.' first keeps "inf" and "nan", which std::from_chars would accept,
    // out of the number path.
    if (!digits.empty() && ((digits[0] >= '0' && digits[0] <= '9') || digits[0] == '.')) {
        double value = 0;
        auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A text only partly numeric, such as "1abc", falls through to the word test.
        if (error == std::errc() && stop == digits.data() + digits.size())
            return value != 0;
    }
    const std::string_view word = "true";
    // Each text character is lowered and compared with the lower-case word, so the length check
    // plus this gives a case-insensitive match.
    return text.size() == word.size() &&
           std::equal(text.begin(), text.end(), word.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

void TDoorlockMessageHandler::HandleMessage(TConnection& connection, const std::string& request) {
    const std::string text = RoundTripCp936(request);
    WriteLog("收到消息: \r\n" + text);
    TRequestEnvelope root(text);
    TDoorlockResponse response;
    const std::string type = root.Type();
    WriteLog("执行操作->");
    if (type == "IssueCard") {
        int64_t cardNo = 0;
        const bool issued = IssueCard(root, cardNo);
        // Read only for the log line; IssueCard has already read the same position.
        const std::string roomNo = root.ChildText(4);
        response.ResultCode = issued ? "200" : "500";
        response.ResultMessage = issued ? "发卡成功" : "发卡失败";
        // Set on failure as well, holding 0 or whatever the device left.
        response.CardNo = cardNo;
        WriteLog("房间(" + roomNo + (issued ? ")发卡成功" : ")发卡失败"));
        SendResponse(connection, response);
    } else if (type == "ReadCard") {
        int64_t cardNo = 0;
        if (ReadCard(cardNo)) {
            response.ResultCode = "200";
            response.ResultMessage = "读卡成功";
            response.CardNo = cardNo;
            WriteLog("读卡成功，卡号为：" + std::to_string(cardNo));
        } else {
            response.ResultCode = "500";
            response.ResultMessage = "读卡失败";
            WriteLog("读卡失败");
        }
        SendResponse(connection, response);
    } else if (type == "EraseCard") {
        if (EraseCard()) {
            response.ResultCode = "200";
            response.ResultMessage = "注销卡成功 ";
            WriteLog("注销卡成功");
        } else {
            response.ResultCode = "500";
            response.ResultMessage = "注销卡失败 ";
            WriteLog("注销卡失败");
        }
        SendResponse(connection, response);
    }
    WriteLog("完成一次操作");
}

bool TDoorlockMessageHandler::IssueCard(const TRequestEnvelope& root, int64_t& cardNo) {
    std::string value[11];
    // Slot 0 stays empty so that value[n] holds child position n.
    for (size_t position = 1; position <= 10; ++position)
        value[position] = root.ChildText(position);

    const TSysOption& options = *GSysOption;
    TIssueCardInput input;
    input.RegisterId = value[1];
    input.BuildingCode = value[2];
    input.FloorCode = value[3];
    input.RoomNo = value[4];
    input.GuestName = value[5];
    // Date and time children are joined with a space; with DelayMinutes 10 a check-in at 14:00
    // becomes 13:50.
    input.CheckInTime = IncMinutes(StrToDateTime(value[6] + " " + value[7]), -options.DelayMinutes);
    // The end moves later: with DelayMinutes2 30 a check-out at 12:00 becomes 12:30.
    input.CheckOutTime = IncMinutes(StrToDateTime(value[8] + " " + value[9]), options.DelayMinutes2);
    input.IsCopy = ReadCopyFlag(value[10]);
    return IssueDoorlockCard(input, cardNo);
}

bool TDoorlockMessageHandler::ReadCard(int64_t& cardNo) {
    // Holding the lock over both the null test and the call keeps this read from overlapping any
    // other device call that takes GDeviceLock.
    std::lock_guard<std::mutex> lock(GDeviceLock);
    return GDoorlockDevice != nullptr && GDoorlockDevice->ReadCard(cardNo);
}

bool TDoorlockMessageHandler::EraseCard() {
    std::lock_guard<std::mutex> lock(GDeviceLock);
    return GDoorlockDevice != nullptr && GDoorlockDevice->EraseCard();
}

void TDoorlockMessageHandler::SendResponse(TConnection& connection, const TDoorlockResponse& response) {
    WriteReply(connection, DoorlockResponseToXml(response));
}
