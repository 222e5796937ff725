#include "LogFileUnit.h"

#include "CodePageUnit.h"
#include "DateTimeUnit.h"
#include "FileSystemUnit.h"

#include <cstdio>
#include <shared_mutex>

std::unique_ptr<TLogFile> GLogFile;

namespace {
// A request thread that outlived the server's stop may still log while the program frees the log.
std::shared_mutex GLogLifetime;
} // namespace

void TLogFile::WriteLog(const std::string& text) {
    try {
        std::lock_guard<std::mutex> lock(FLock);
        std::string directory = DirectoryOf(FFileName);
        if (IsWriteProtected(FFileName) || IsWriteProtected(directory.empty() ? "." : directory))
            return;
        std::string entry = Utf8ToCp936(FormatDateTime("yyyy-mm-dd hh:nn:ss ", Now()) + text) + "\r\n";
        std::FILE* file = std::fopen(FFileName.c_str(), "ab");
        if (file == nullptr)
            return;
        std::fwrite(entry.data(), 1, entry.size(), file);
        std::fclose(file);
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
