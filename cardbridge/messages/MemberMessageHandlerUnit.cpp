/*
 * Serves member-card requests: WriteMemberCard writes the request's card fields to GMemberDevice
 * and ReadMemberCard reads them back, each device call made under GDeviceLock. Both answer with a
 * DoorResponse XML reply built by ResponseToXml; a request of any other type gets no reply.
 * Requests and replies pass through the code page like the door-lock interface.
 */
#include "MemberMessageHandlerUnit.h"

#include "BaseMemberUnit.h"
#include "CodePageUnit.h"
#include "DeviceLockUnit.h"
#include "LogFileUnit.h"

#include <mutex>

namespace {

// The channel child: -1 when the request has none or its text is not an integer.
int32_t ChannelAt(const TRequestEnvelope& root, size_t position) {
    // An absent channel and a non-integer one both become -1 instead of failing the request.
    if (!root.HasChild(position))
        return -1;
    return root.ChildInteger(position).value_or(-1);
}

// Only ASCII letters and digits of a card number read from the card reach the PMS.
std::string FilterCardNo(const std::string& cardNo) {
    // For example "12-34 AB" becomes "1234AB"; bytes of non-ASCII characters are dropped too.
    std::string filtered;
    for (char c : cardNo)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            filtered.push_back(c);
    return filtered;
}

} // namespace

// Elements always come in this order, and a field left empty gives an empty element, so a failed
// read still has all eight.
std::string ResponseToXml(const TMemberResponse& response) {
    std::string xml;
    xml.reserve(256);
    // Field values are inserted unchanged, without XML escaping.
    xml += "<DoorResponse><RequestID>" + response.RequestID + "</RequestID>";
    xml += "<ResultCode>" + response.ResultCode + "</ResultCode>";
    xml += "<ResultMessage>" + response.ResultMessage + "</ResultMessage>";
    xml += "<CardNo>" + response.CardNo + "</CardNo>";
    xml += "<ExpireDate>" + response.ExpireDate + "</ExpireDate>";
    xml += "<GuestName>" + response.GuestName + "</GuestName>";
    xml += "<Score>" + response.Score + "</Score>";
    xml += "<Password>" + response.Password + "</Password>";
    xml += "</DoorResponse>";
    return RoundTripCp936(xml);
}

void TMemberMessageHandler::HandleMessage(TConnection& connection, const std::string& request) {
    const std::string text = RoundTripCp936(request);
    WriteLog("收到消息: \r\n" + text);
    TRequestEnvelope root(text);
    TMemberResponse response;
    const std::string type = root.Type();
    if (type == "WriteMemberCard") {
        // Echoed in the reply whether the write succeeded or not.
        const std::string cardNo = root.ChildText(1);
        if (WriteMemberCard(root)) {
            response.ResultCode = "200";
            response.ResultMessage = "写卡成功";
            response.CardNo = cardNo;
            WriteLog("写卡成功,卡号为:" + cardNo);
        } else {
            response.ResultCode = "500";
            response.ResultMessage = "写卡失败";
            response.CardNo = cardNo;
            WriteLog("写卡失败,卡号为:" + cardNo);
        }
        SendResponse(connection, response);
    } else if (type == "ReadMemberCard") {
        const std::optional<int32_t> flag = root.ChildInteger(1);
        // Only a non-integer flag fails the request; the error escapes to the server without a
        // reply.
        if (!flag)
            throw ERequestError("read flag is not an integer");
        // Only 1 selects the flagged read; 0, 2 or any other integer mean false.
        const bool readFlag = *flag == 1;
        // The channel is optional here, at position 2.
        const int32_t channel = ChannelAt(root, 2);
        std::string cardNo, password, expireDate, guestName, score;
        if (ReadMemberCard(readFlag, channel, cardNo, password, expireDate, guestName, score)) {
            response.ResultCode = "200";
            response.ResultMessage = "读卡成功";
            // Only the card number is filtered; expiry date, name, score and password go out as
            // the device returned them.
            response.CardNo = FilterCardNo(cardNo);
            response.ExpireDate = expireDate;
            response.GuestName = guestName;
            response.Score = score;
            response.Password = password;
            WriteLog("读卡成功，卡号为：" + response.CardNo);
        } else {
            response.ResultCode = "500";
            response.ResultMessage = "读卡失败";
            WriteLog("读卡失败");
        }
        SendResponse(connection, response);
    }
}

bool TMemberMessageHandler::WriteMemberCard(const TRequestEnvelope& root) {
    root.ChildText(0); // required, though not used
    const std::string cardNo = root.ChildText(1);
    const std::string extra1 = root.ChildText(2);
    const std::string extra2 = root.ChildText(3);
    const std::string extra3 = root.ChildText(4);
    // Optional, at position 5; -1 when absent.
    const int32_t channel = ChannelAt(root, 5);
    // Taken only after all request children have been read, so a malformed request never holds the
    // device lock.
    std::lock_guard<std::mutex> lock(GDeviceLock);
    if (GMemberDevice == nullptr)
        return false;
    return GMemberDevice->WriteCard(cardNo, extra1, extra2, extra3, channel);
}

bool TMemberMessageHandler::ReadMemberCard(bool ReadFlag, int32_t Channel, std::string& CardNo,
                                           std::string& Password, std::string& ExpireDate,
                                           std::string& GuestName, std::string& Score) {
    std::lock_guard<std::mutex> lock(GDeviceLock);
    // With no device present the read fails and the reply carries 500.
    if (GMemberDevice == nullptr)
        return false;
    return GMemberDevice->ReadCard(ReadFlag, CardNo, Password, ExpireDate, GuestName, Score, Channel);
}

void TMemberMessageHandler::SendResponse(TConnection& connection, const TMemberResponse& response) {
    WriteReply(connection, ResponseToXml(response));
}
