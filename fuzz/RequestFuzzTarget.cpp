// Arbitrary bytes down the request path of one connection: framing, decoding, envelope, and the member,
// door-lock and police handlers in turn.
#include "BaseDoorlockUnit.h"
#include "BaseMemberUnit.h"
#include "BasePoliceUnit.h"
#include "DeviceLockUnit.h"
#include "InterfaceKindUnit.h"
#include "RequestEnvelopeUnit.h"
#include "RequestServerUnit.h"
#include "SysOptionUnit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// A card in memory: reads give back what was last written.
class TFuzzMember : public TBaseMember {
public:
    bool WriteCard(const std::string& CardNo, const std::string&, const std::string&, const std::string&,
                   int32_t Channel) override {
        if (CardNo.empty() || Channel == 99)
            return false;
        FCard = CardNo.substr(0, 16);
        return true;
    }
    bool ReadCard(bool ReadFlag, std::string& CardNo, std::string& Password, std::string&, std::string&,
                  std::string&, int32_t) override {
        CardNo = FCard;
        if (ReadFlag)
            Password = "pw";
        return !FCard.empty();
    }

private:
    std::string FCard = "12 34-AB";
};

// Issues, reads and erases in memory; a room called "fail" is refused.
class TFuzzDoorlock : public TBaseDoorlock {
public:
    void ShowOptions() override {}
    void Open() override {}
    void Beep() override {}
    void Close() override {}
    bool IssueCard(const std::string&, const std::string&, const std::string&, const std::string& RoomNo,
                   const std::string&, TDateTime, TDateTime, TDateTime, TDateTime, bool,
                   int64_t& CardNo) override {
        CardNo = -42;
        return RoomNo != "fail";
    }
    bool ReadCard(int64_t& CardNo) override {
        CardNo = INT64_MIN;
        return true;
    }
    bool EraseCard() override { return false; }
};

class TFuzzPolice : public TBasePolice {
public:
    void ShowOptions() override {}
    const TGuest* ReadGuest() override { return &FGuest; }

private:
    TGuest FGuest{"0101", "2024-03-05 14:07:09", "110101199001011234", "张三", "中国", "$1", "156",
                  "11",   "北京 & <东城>",       "1990-01-01"};
};

class TCaptureConnection : public TConnection {
public:
    int Writes = 0;
    std::string Bytes;
    void Write(const std::string& bytes) override {
        ++Writes;
        Bytes = bytes;
    }
};

[[noreturn]] void Fault(const char* what, const std::string& reply) {
    std::fprintf(stderr, "fault: %s\nreply: %s\n", what, reply.c_str());
    std::abort();
}

bool IsStrictUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80             ? 1
                   : (c & 0xE0) == 0xC0 ? 2
                   : (c & 0xF0) == 0xE0 ? 3
                   : (c & 0xF8) == 0xF0 ? 4
                                        : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// A reply is the kind's reply text, valid UTF-8, with one NUL at its end and none inside.
void CheckReply(int32_t kind, const std::string& bytes) {
    if (bytes.empty() || bytes.back() != '\0')
        Fault("reply does not end with a NUL", bytes);
    const std::string_view text(bytes.data(), bytes.size() - 1);
    if (text.find('\0') != std::string_view::npos)
        Fault("NUL inside the reply", bytes);
    if (!IsStrictUtf8(text))
        Fault("reply is not UTF-8", bytes);
    if (kind == 2) {
        if (text !=
            "<PoliceResponse><Guest><RoomNo>0101</RoomNo><EnterTime>2024-03-05 14:07:09</EnterTime>"
            "<IdCardTypeID>11</IdCardTypeID><IdCardNo>110101199001011234</IdCardNo><Name>张三</Name>"
            "<Nationality>中国</Nationality><GenderID>$1</GenderID><SalutationID>2</SalutationID>"
            "<CountryCode>156</CountryCode><ProvinceCode>11</ProvinceCode><Address>北京 & <东城></Address>"
            "<Birthday>1990-01-01</Birthday></Guest></PoliceResponse>")
            Fault("police reply is not the guest", bytes);
        return;
    }
    const std::string_view head = "<DoorResponse><RequestID></RequestID><ResultCode>";
    const std::string_view tail = kind == 3 ? "</Password></DoorResponse>" : "</CardNo></DoorResponse>";
    if (!text.starts_with(head) || !text.ends_with(tail))
        Fault("reply is not the kind's reply", bytes);
    const std::string_view code = text.substr(head.size(), 3);
    if (code != "200" && code != "500")
        Fault("result code is neither 200 nor 500", bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFuzzMember member;
    static TFuzzDoorlock doorlock;
    static TFuzzPolice police;
    static const bool ready = [] {
        // The door-lock handler reads its settings; no record store, so nothing touches the disk.
        GSysOption = std::make_unique<TSysOption>("/nonexistent/Option.ini");
        GSysOption->DelayMinutes = 10;
        GSysOption->DelayMinutes2 = 30;
        GSysOption->SaveDoorlockRecord = true;
        GSysOption->UseNativeDoorlockDb = true;
        std::lock_guard<std::mutex> lock(GDeviceLock);
        GMemberDevice = &member;
        GDoorlockDevice = &doorlock;
        GPoliceDevice = &police;
        return true;
    }();
    (void)ready;

    // The bytes arrive in reads of up to 1000 bytes, as a socket might hand them over.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string request;
    TFrameState state = TFrameState::Incomplete;
    for (size_t at = 0; at < input.size() && state == TFrameState::Incomplete; at += 1000)
        state = AppendRequestBytes(request, input.substr(at, 1000));
    if (state != TFrameState::Complete)
        return 0; // a client gone before its NUL, or too long a request: no reply

    for (int32_t kind : {3, 1, 2}) {
        GInterfaceKind = kind;
        TCaptureConnection connection;
        try {
            ServeRequest(connection, request);
        } catch (const ERequestError&) {
            // Not XML, no root, or a missing child: the server closes without a reply.
        } catch (const EConvertError&) {
            // A door-lock time that does not parse: no reply either.
        }
        if (connection.Writes > 1)
            Fault("more than one reply", connection.Bytes);
        if (connection.Writes == 1)
            CheckReply(kind, connection.Bytes);
        else if (kind == 2)
            Fault("the police handler answers every request", connection.Bytes);
    }
    return 0;
}
