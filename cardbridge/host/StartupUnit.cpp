#include "StartupUnit.h"

#include "BaseMemberUnit.h"
#include "DeviceLockUnit.h"
#include "DoorlockRecordManagerUnit.h"
#include "EncoderBinderUnit.h"
#include "FileSystemUnit.h"
#include "InterfaceKindUnit.h"
#include "LogFileUnit.h"
#include "MainFormUnit.h"
#include "MessageBoxUnit.h"
#include "OptionFormUnit.h"
#include "OptionUnit.h"
#include "QxusbMemberUnit.h"
#include "SysOptionUnit.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

int GSignalPipe[2] = {-1, -1};
// A stop that arrives before the main loop runs (say, while a start-up error box is up) still stops.
bool GStopRequested = false;

extern "C" void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(GSignalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT are a service stop: the window closes as if the administrator had confirmed it.
void InstallStopSignals(QApplication& application, QPointer<TMainForm>& window) {
    if (::pipe2(GSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    auto* notifier = new QSocketNotifier(GSignalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [&application, &window] {
        char buffer[16];
        while (::read(GSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        GStopRequested = true;
        if (window)
            window->CloseWithoutPassword();
        // Ends every event loop, also a dialog's that is open at this moment.
        application.exit(0);
    });
}

QPointer<TMainForm> GWindow;

// Without its libraries the program does not start; an operator at a screen is told why.
void ShowStartFailure(int argc, char** argv, const char* message) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool screen =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!screen || platform == "offscreen" || platform == "minimal")
        return;
    QApplication application(argc, argv);
    ShowMessageBox(nullptr, "cardbridge", QString::fromUtf8(message), TMessageIcon::Error);
}

} // namespace

void RunMemberInterface(QApplication& application, TBaseMember* device) {
    GInterfaceKind = 3;
    if (device != nullptr)
        GMemberDevice = device;
    QApplication::setQuitOnLastWindowClosed(true);
    auto window = std::make_unique<TMainForm>();
    GWindow = window.get();
    window->show();
    if (!GStopRequested)
        application.exec();
    // The window closes (and its server stops) even when the loop ended with an error.
    window.reset();
}

int RunHost(int argc, char** argv) {
    const std::string directory = ProgramDirectory();
    try {
        BindEncoderLibraries(directory, TEncoderImports::Host);
    } catch (const EEncoderBindError& e) {
        std::fprintf(stderr, "cardbridge: %s\n", e.what());
        ShowStartFailure(argc, argv, e.what());
        return 1;
    }

    GOption = std::make_unique<TOption>(directory + "Option.ini");
    GOption->Load();
    GLogFile = std::make_unique<TLogFile>(DayLogFileName());
    GSysOption = std::make_unique<TSysOption>(directory + "Option.ini");
    GSysOption->Load();
    ConnectDoorlockRecordStore(directory);

    int exitCode = 0;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName("cardbridge");
        GShowMemberOptionForm = [] { ShowOptionForm(); };
        InstallStopSignals(application, GWindow);

        auto device = std::make_unique<TQxusbMember>();
        device->Open();
        try {
            RunMemberInterface(application, device.get());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cardbridge: %s\n", e.what());
            exitCode = 1;
        }
        // After the server has stopped: a request that still comes finds no device.
        {
            std::lock_guard<std::mutex> lock(GDeviceLock);
            GMemberDevice = nullptr;
            device->Close();
        }
        device.reset();
        GShowMemberOptionForm = nullptr;
    }
    FreeDoorlockRecordStore();
    FreeLogFile();
    return exitCode;
}
