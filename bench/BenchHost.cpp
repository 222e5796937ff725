// bench-host: the request server with the MIFARE device on the virtual encoder, as the host runs it,
// for pms-load. SIGINT or SIGTERM stops it and prints how long Stop took and the peak memory.
#include "DeviceLockUnit.h"
#include "EncoderBinderUnit.h"
#include "FileSystemUnit.h"
#include "InterfaceKindUnit.h"
#include "LogFileUnit.h"
#include "OptionUnit.h"
#include "QxusbMemberUnit.h"
#include "RequestServerUnit.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// "VmRSS" and "VmHWM" of this process, in kB.
std::string MemoryLine() {
    std::ifstream status("/proc/self/status");
    std::string line, result;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:") || line.starts_with("VmHWM:"))
            result += line + "  ";
    return result;
}

// A card in memory: the server's and handler's own cost without the encoder libraries.
class TMemoryMember : public TBaseMember {
public:
    bool WriteCard(const std::string& CardNo, const std::string&, const std::string&, const std::string&,
                   int32_t) override {
        FCard = CardNo;
        return true;
    }
    bool ReadCard(bool, std::string& CardNo, std::string&, std::string&, std::string&, std::string&,
                  int32_t) override {
        CardNo = FCard;
        return true;
    }

private:
    std::string FCard = "M123";
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool memoryDevice = std::erase(args, "--memory-device") > 0;
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr,
                     "usage: bench-host PORT [LOGFILE] [--memory-device]\n"
                     "  the virtual encoder folder is $QX_VIRTUAL_ENCODER_DIR; the log goes to LOGFILE\n"
                     "  (default: the day log in the program directory); --memory-device keeps the card\n"
                     "  in memory instead of on the virtual encoder\n");
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // every thread started below inherits the mask

    BindEncoderLibraries(ProgramDirectory(), TEncoderImports::Host);
    GOption = std::make_unique<TOption>(ProgramDirectory() + "Option.ini");
    GOption->Load();
    GLogFile = std::make_unique<TLogFile>(args.size() > 1 ? args[1] : DayLogFileName());
    GInterfaceKind = 3;
    TQxusbMember encoderDevice;
    TMemoryMember memoryCard;
    TBaseMember& device = memoryDevice ? static_cast<TBaseMember&>(memoryCard) : encoderDevice;
    device.Open();
    {
        std::lock_guard<std::mutex> lock(GDeviceLock);
        GMemberDevice = &device;
    }
    TRequestServer server;
    server.Start(std::atoi(args[0].c_str()), "127.0.0.1");
    std::printf("bench-host listening on 127.0.0.1:%u\n", server.Port());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::printf("before stop: %s\n", MemoryLine().c_str());
    const auto begin = std::chrono::steady_clock::now();
    server.Stop();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    std::printf("stop took %.1f ms\n", ms);
    std::fflush(stdout);
    {
        std::lock_guard<std::mutex> lock(GDeviceLock);
        GMemberDevice = nullptr;
        device.Close();
    }
    FreeLogFile();
    return 0;
}
