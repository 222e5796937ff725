/*
 * Joins the four reply fields into fixed DoorResponse elements, writing CardNo in decimal, for
 * example 0 after a failed read, and passes the text through the code page.
 */
#include "DoorlockResponseUnit.h"

#include "CodePageUnit.h"

std::string DoorlockResponseToXml(const TDoorlockResponse& response) {
    std::string xml = "<DoorResponse><RequestID>" + response.RequestID + "</RequestID>" + "<ResultCode>" +
                      response.ResultCode + "</ResultCode>" + "<ResultMessage>" + response.ResultMessage +
                      "</ResultMessage>" + "<CardNo>" + std::to_string(response.CardNo) + "</CardNo>" +
                      "</DoorResponse>";
    return RoundTripCp936(xml);
}
