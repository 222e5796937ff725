/*
 * Binds the encoder libraries from the program's directory before any window exists. A bind
 * failure is printed to stderr, shown in an error box only when a display is usable, and ends the
 * program with exit code 1. Otherwise the test window is shown and the event loop runs until it
 * closes.
 */
#include "EncoderBinderUnit.h"
#include "FileSystemUnit.h"
#include "MessageSeamUnit.h"
#include "unTestdll.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Without a display a message box could never be answered, so the message goes to stderr only.
bool DisplayAvailable() {
#ifdef _WIN32
    return true;
#else
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Prefix comparison, so a platform string with options after the name, such as
    // "offscreen:...", still counts as having no display.
    if (platform != nullptr &&
        (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0))
        return false;
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    try {
        BindEncoderLibraries(ProgramDirectory(), TEncoderImports::TestTool);
    } catch (const EEncoderBindError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        if (DisplayAvailable()) {
            // A QApplication must exist before a message box can be shown, and it lives only for
            // this branch.
            QApplication application(argc, argv);
            ShowMessageOf(TMessageKind::Error, ProgramName, e.what());
        }
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(ProgramName);
    TForm1 form;
    form.show();
    return application.exec();
}
