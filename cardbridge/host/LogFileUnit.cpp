#include "LogFileUnit.h"

#include "CodePageUnit.h"
#include "DateTimeUnit.h"
#include "FileSystemUnit.h"

#include <fcntl.h>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<TLogFile> GLogFile;

namespace {
// A request thread that outlived the server's stop may still log while the program frees the log.
std::shared_mutex GLogLifetime;
} // namespace

bool TLogFile::PrepareFile() {
    std::string directory = DirectoryOf(FFileName);
    if (directory.empty())
        directory = ".";
    struct stat file {};
    struct stat folder {};
    const bool exists = ::stat(FFileName.c_str(), &file) == 0;
    if ((exists && !IsWritableMode(file.st_mode)) || ::stat(directory.c_str(), &folder) != 0 ||
        !IsWritableMode(folder.st_mode))
        return false;
    if (exists && FFile.IsOpen() && file.st_dev == FDevice && file.st_ino == FInode)
        return true;
    // Opened again only when the name leads elsewhere; the full permission check belongs here.
    FFile.Reset();
    if (IsWriteProtected(FFileName) || IsWriteProtected(directory))
        return false;
    FFile.Reset(::open(FFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    struct stat opened {};
    if (!FFile.IsOpen() || ::fstat(FFile.Get(), &opened) != 0) {
        FFile.Reset();
        return false;
    }
    FDevice = opened.st_dev;
    FInode = opened.st_ino;
    return true;
}

void TLogFile::WriteLog(const std::string& text) {
    try {
        std::lock_guard<std::mutex> lock(FLock);
        if (!PrepareFile())
            return;
        std::string entry = Utf8ToCp936(FormatDateTime("yyyy-mm-dd hh:nn:ss ", Now()) + text) + "\r\n";
        // One write per entry: O_APPEND keeps it whole beside other processes' entries.
        WriteAll(FFile.Get(), entry);
    } catch (...) {
        // A lost entry must never stop the caller.
    }
}

std::string DayLogFileName() {
    return ProgramDirectory() + FormatDateTime("yyyymmdd", Now()) + ".LOG";
}

void WriteLog(const std::string& text) {
    std::shared_lock<std::shared_mutex> lock(GLogLifetime);
    if (GLogFile)
        GLogFile->WriteLog(text);
}

void FreeLogFile() {
    std::unique_lock<std::shared_mutex> lock(GLogLifetime);
    GLogFile.reset();
}
