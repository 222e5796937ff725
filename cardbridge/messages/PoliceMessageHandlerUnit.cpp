/*
 * Answers every police request with the guest record that the police device holds at that moment.
 * HandleMessage logs the request and copies the guest while holding GDeviceLock. It then passes
 * the copy to SendPoliceResponse, which wraps BuildGuestXml's element in the reply root, sends the
 * reply through the code page, logs it and writes it with WriteReply.
 */
#include "PoliceMessageHandlerUnit.h"

#include "CodePageUnit.h"
#include "DateTimeUnit.h"
#include "DeviceLockUnit.h"
#include "IntegerTextUnit.h"
#include "LogFileUnit.h"

#include <mutex>
#include <optional>

std::string BuildGuestXml(const TGuest& guest) {
    const std::optional<int32_t> gender = TryStrToInt(guest.GenderID);
    if (!gender)
        throw EConvertError("'" + guest.GenderID + "' is not a valid integer value");
    // 64 bits, so the largest gender code cannot overflow.
    const int64_t salutation = int64_t{*gender} + 1;
    std::string xml;
    xml.reserve(512);
    xml += "<Guest><RoomNo>" + guest.RoomNo + "</RoomNo>";
    xml += "<EnterTime>" + guest.EnterTime + "</EnterTime>";
    // IdCardTypeID is the fixed value 11 for every guest; no member of TGuest feeds it.
    xml += "<IdCardTypeID>11</IdCardTypeID>";
    xml += "<IdCardNo>" + guest.IdCardNo + "</IdCardNo>";
    xml += "<Name>" + guest.Name + "</Name>";
    xml += "<Nationality>" + guest.Nationality + "</Nationality>";
    xml += "<GenderID>" + guest.GenderID + "</GenderID>";
    // SalutationID is derived rather than stored: GenderID "1" yields 2 and "0" yields 1.
    xml += "<SalutationID>" + std::to_string(salutation) + "</SalutationID>";
    xml += "<CountryCode>" + guest.CountryCode + "</CountryCode>";
    xml += "<ProvinceCode>" + guest.ProvinceCode + "</ProvinceCode>";
    xml += "<Address>" + guest.Address + "</Address>";
    xml += "<Birthday>" + guest.Birthday + "</Birthday>";
    xml += "</Guest>";
    return xml;
}

void TPoliceMessageHandler::HandleMessage(TConnection& connection, const std::string& request) {
    WriteLog("收到消息: \r\n" + RoundTripCp936(request));
    // A copy, so the device may replace its record as soon as the lock is released.
    std::optional<TGuest> guest;
    {
        std::lock_guard<std::mutex> lock(GDeviceLock);
        if (GPoliceDevice != nullptr)
            if (const TGuest* current = GPoliceDevice->ReadGuest())
                guest = *current;
    }
    // This is nullptr when there was no device or the device held no guest, which yields the empty
    // reply "<PoliceResponse></PoliceResponse>".
    SendPoliceResponse(connection, guest ? &*guest : nullptr);
}

void TPoliceMessageHandler::SendPoliceResponse(TConnection& connection, const TGuest* guest) {
    std::string reply = "<PoliceResponse>";
    if (guest != nullptr)
        reply += BuildGuestXml(*guest);
    reply += "</PoliceResponse>";
    // The reply takes the same code page trip as the request, so any character that code page 936
    // cannot hold reaches both the log and the client as "?".
    reply = RoundTripCp936(reply);
    WriteLog("返回结果: \r\n" + reply);
    WriteReply(connection, reply);
}
