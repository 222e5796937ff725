/*
 * Loads the USB and serial encoder libraries and resolves the needed functions from each library's
 * own handle. The results are published in GQxusbApi and GTamrexApi. Every loaded library is kept
 * in GLibraries under GLibrariesLock, so the published function pointers stay valid.
 */
#include "EncoderBinderUnit.h"

#include <memory>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// These stay null until a bind succeeds; a failed bind leaves them as they were.
TQxusbApi GQxusbApi;
TTamrexApi GTamrexApi;

namespace {

#ifdef _WIN32
const char* const kQxusbFile = "qxusbapi.dll";
const char* const kTamrexFile = "tamrexapi.dll";
#else
const char* const kQxusbFile = "libqxusbapi.so";
const char* const kTamrexFile = "libtamrexapi.so";
#endif

// One loaded library; unloaded only when a bind fails before its functions were handed out.
class TLibraryHandle {
public:
    explicit TLibraryHandle(const std::string& path) : FPath(path) {
#ifdef _WIN32
        FHandle = ::LoadLibraryA(path.c_str());
        if (FHandle == nullptr)
            throw EEncoderBindError("Cannot load encoder library " + path + " (error " +
                                    std::to_string(::GetLastError()) + ")");
#else
        // RTLD_LOCAL keeps this library's symbols out of the global namespace, where the shared
        // names of the two libraries would clash; RTLD_NOW makes a missing dependency fail here
        // rather than at the first call.
        FHandle = ::dlopen(path.c_str(), RTLD_LOCAL | RTLD_NOW);
        if (FHandle == nullptr) {
            const char* why = ::dlerror();
            throw EEncoderBindError("Cannot load encoder library " + path + ": " +
                                    (why != nullptr ? why : "unknown error"));
        }
#endif
    }
    // This runs before process exit only for a handle still held by its unique_ptr when a bind
    // throws.
    ~TLibraryHandle() {
#ifdef _WIN32
        ::FreeLibrary(FHandle);
#else
        ::dlclose(FHandle);
#endif
    }
    TLibraryHandle(const TLibraryHandle&) = delete;
    TLibraryHandle& operator=(const TLibraryHandle&) = delete;

    // The function `name` of this library only, or an error naming both.
    template <typename TFunction> void Resolve(const char* name, TFunction& target) const {
#ifdef _WIN32
        FARPROC address = ::GetProcAddress(FHandle, name);
#else
        void* address = ::dlsym(FHandle, name);
#endif
        if (address == nullptr)
            throw EEncoderBindError("Encoder library " + FPath + " has no function " + name);
        target = reinterpret_cast<TFunction>(address);
    }

private:
    std::string FPath;
#ifdef _WIN32
    HMODULE FHandle;
#else
    void* FHandle;
#endif
};

// Every library ever bound stays loaded: function pointers taken from it may still be in use.
std::mutex GLibrariesLock;
std::vector<std::unique_ptr<TLibraryHandle>> GLibraries;

} // namespace

void BindEncoderLibraries(const std::string& directory, TEncoderImports imports) {
    const std::string prefix = directory.empty() ? std::string("./") : directory;
    // Both libraries are loaded before any lookup, so a missing file is reported ahead of a
    // missing function.
    auto qxusb = std::make_unique<TLibraryHandle>(prefix + kQxusbFile);
    auto tamrex = std::make_unique<TLibraryHandle>(prefix + kTamrexFile);

    // The tables are filled as locals, so the published ones change only after every lookup has
    // succeeded.
    TQxusbApi usb;
    TTamrexApi serial;
    tamrex->Resolve("dev_opencom", serial.dev_opencom);
    tamrex->Resolve("dev_closecom", serial.dev_closecom);
    qxusb->Resolve("dev_openbuzz", usb.dev_openbuzz);
    qxusb->Resolve("st_loadkey", usb.st_loadkey);
    qxusb->Resolve("m1_halt", usb.m1_halt);
    qxusb->Resolve("m1_hiselect", usb.m1_hiselect);
    qxusb->Resolve("m1_authkey", usb.m1_authkey);
    qxusb->Resolve("st_rdcard", usb.st_rdcard);
    qxusb->Resolve("st_wrcard", usb.st_wrcard);
    // The host needs nine functions; the test tool resolves ten more, including tamrex's own
    // copies of names that qxusb also exports.
    if (imports == TEncoderImports::TestTool) {
        qxusb->Resolve("st_rdkeycard", usb.st_rdkeycard);
        qxusb->Resolve("st_wrkeycard", usb.st_wrkeycard);
        qxusb->Resolve("st_cancelkey", usb.st_cancelkey);
        qxusb->Resolve("qx50x_rdcard", usb.qx50x_rdcard);
        qxusb->Resolve("qx50x_wrcard", usb.qx50x_wrcard);
        tamrex->Resolve("dev_openbuzz", serial.dev_openbuzz);
        tamrex->Resolve("st_rdkeycard", serial.st_rdkeycard);
        tamrex->Resolve("st_wrkeycard", serial.st_wrkeycard);
        tamrex->Resolve("qx50x_rdcard", serial.qx50x_rdcard);
        tamrex->Resolve("qx50x_wrcard", serial.qx50x_wrcard);
    }

    // The libraries are stored before the tables that point into them are published; a second bind
    // adds two more handles and keeps the earlier ones.
    std::lock_guard<std::mutex> lock(GLibrariesLock);
    GLibraries.push_back(std::move(qxusb));
    GLibraries.push_back(std::move(tamrex));
    GQxusbApi = usb;
    GTamrexApi = serial;
}
