#pragma once
// A request server on 127.0.0.1 with a member device the test controls, and a raw loopback client.
#include "BaseMemberUnit.h"
#include "CodePageUnit.h"
#include "DeviceLockUnit.h"
#include "InterfaceKindUnit.h"
#include "LogFileUnit.h"
#include "RequestServerUnit.h"
#include "TempDir.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// A card that lives in memory; WriteCard/ReadCard can be held until the test lets them go.
class TFakeMember : public TBaseMember {
public:
    bool Result = true;
    std::string Card = "M0";
    std::string Password, ExpireDate, GuestName, Score;
    // What the last WriteCard/ReadCard got.
    std::string LastCardNo, LastExtra1, LastExtra2, LastExtra3;
    int32_t LastChannel = 0;
    bool LastReadFlag = false;
    int Calls = 0;

    bool WriteCard(const std::string& CardNo, const std::string& Extra1, const std::string& Extra2,
                   const std::string& Extra3, int32_t Channel) override {
        Wait();
        ++Calls;
        LastCardNo = CardNo, LastExtra1 = Extra1, LastExtra2 = Extra2, LastExtra3 = Extra3;
        LastChannel = Channel;
        if (Result)
            Card = CardNo;
        return Result;
    }
    bool ReadCard(bool ReadFlag, std::string& CardNo, std::string& Password_, std::string& ExpireDate_,
                  std::string& GuestName_, std::string& Score_, int32_t Channel) override {
        Wait();
        ++Calls;
        LastReadFlag = ReadFlag;
        LastChannel = Channel;
        CardNo = Card;
        Password_ = Password, ExpireDate_ = ExpireDate, GuestName_ = GuestName, Score_ = Score;
        return Result;
    }

    // Makes the next device calls wait until Release().
    void Hold() {
        std::lock_guard<std::mutex> lock(FGate);
        FHeld = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(FGate);
            FHeld = false;
        }
        FChanged.notify_all();
    }
    // Waits until a device call has started waiting at the gate.
    void AwaitEntered() {
        std::unique_lock<std::mutex> lock(FGate);
        FChanged.wait(lock, [this] { return FEntered > 0; });
    }

private:
    void Wait() {
        std::unique_lock<std::mutex> lock(FGate);
        ++FEntered;
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return !FHeld; });
    }
    std::mutex FGate;
    std::condition_variable FChanged;
    bool FHeld = false;
    int FEntered = 0;
};

// A file descriptor closed on scope exit.
class TClientSocket {
public:
    explicit TClientSocket(uint16_t port) : FFd(::socket(AF_INET, SOCK_STREAM, 0)) {
        timeval timeout{20, 0}; // a hanging server fails the test instead of hanging it
        ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
    }
    ~TClientSocket() { Close(); }
    TClientSocket(const TClientSocket&) = delete;
    TClientSocket& operator=(const TClientSocket&) = delete;

    void Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(FFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return; // the server may close early; the reply check tells
            sent += static_cast<size_t>(n);
        }
    }
    // Everything the server sends until it closes (a reset counts as closing).
    std::string ReceiveAll() {
        std::string received;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, static_cast<size_t>(n));
        }
        return received;
    }
    void Close() {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    int FFd;
};

// Sends `bytes` as they are and returns all that came back before the server closed.
inline std::string Exchange(uint16_t port, const std::string& bytes) {
    TClientSocket client(port);
    client.Send(bytes);
    return client.ReceiveAll();
}

// The request as the PMS frames it.
inline std::string Framed(const std::string& request) {
    return request + std::string(1, '\0');
}

class ServerTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TFakeMember Device;
    TRequestServer Server;

    void SetUp() override {
        GLogFile = std::make_unique<TLogFile>(Dir.File("test.LOG"));
        GInterfaceKind = 3;
        SetDevice(&Device);
        Server.Start(0, "127.0.0.1");
    }
    void TearDown() override {
        Server.Stop();
        SetDevice(nullptr);
        GLogFile.reset();
    }
    static void SetDevice(TBaseMember* device) {
        std::lock_guard<std::mutex> lock(GDeviceLock);
        GMemberDevice = device;
    }
    uint16_t Port() const { return Server.Port(); }

    // The log as UTF-8 with the time stamps taken off every entry.
    std::string LogText() const {
        static const std::regex stamp(R"((^|\r\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
        return std::regex_replace(Cp936ToUtf8(Dir.Read("test.LOG")), stamp, "$1");
    }
};

inline std::string MemberReply(const std::string& code, const std::string& message, const std::string& cardNo,
                               const std::string& tail = "<ExpireDate></ExpireDate><GuestName></GuestName>"
                                                         "<Score></Score><Password></Password>") {
    return "<DoorResponse><RequestID></RequestID><ResultCode>" + code + "</ResultCode><ResultMessage>" +
           message + "</ResultMessage><CardNo>" + cardNo + "</CardNo>" + tail + "</DoorResponse>" +
           std::string(1, '\0');
}
