// Arbitrary bytes down the request path of one connection: framing, decoding, envelope, member handler.
#include "BaseMemberUnit.h"
#include "DeviceLockUnit.h"
#include "InterfaceKindUnit.h"
#include "RequestEnvelopeUnit.h"
#include "RequestServerUnit.h"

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

// A reply is the member-card reply text, valid UTF-8, with one NUL at its end and none inside.
void CheckReply(const std::string& bytes) {
    if (bytes.empty() || bytes.back() != '\0')
        Fault("reply does not end with a NUL", bytes);
    const std::string_view text(bytes.data(), bytes.size() - 1);
    if (text.find('\0') != std::string_view::npos)
        Fault("NUL inside the reply", bytes);
    if (!IsStrictUtf8(text))
        Fault("reply is not UTF-8", bytes);
    const std::string_view head = "<DoorResponse><RequestID></RequestID><ResultCode>";
    if (!text.starts_with(head) || !text.ends_with("</Password></DoorResponse>"))
        Fault("reply is not a member-card reply", bytes);
    const std::string_view code = text.substr(head.size(), 3);
    if (code != "200" && code != "500")
        Fault("result code is neither 200 nor 500", bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFuzzMember device;
    static const bool ready = [] {
        GInterfaceKind = 3;
        std::lock_guard<std::mutex> lock(GDeviceLock);
        GMemberDevice = &device;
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

    TCaptureConnection connection;
    try {
        ServeRequest(connection, request);
    } catch (const ERequestError&) {
        // Not XML, no root, or a missing child: the server closes without a reply.
    }
    if (connection.Writes > 1)
        Fault("more than one reply", connection.Bytes);
    if (connection.Writes == 1)
        CheckReply(connection.Bytes);
    return 0;
}
