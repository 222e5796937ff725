#pragma once
// The host's one log: a day file in the program directory, one stamped entry per call.
#include "FileSystemUnit.h"

#include <memory>
#include <mutex>
#include <string>

class TLogFile {
public:
    // Stores the name only; the file appears with the first entry.
    explicit TLogFile(std::string fileName) : FFileName(std::move(fileName)) {}

    const std::string& FileName() const { return FFileName; }

    // Appends "yyyy-mm-dd hh:nn:ss " + text + CR LF in code page 936. Never reports a file error. Nothing is
    // written while the file or its folder is read-only.
    void WriteLog(const std::string& text);

private:
    // Whether the open file is still the one under the name, and both it and the folder may be written;
    // opens the file again when it was removed or replaced.
    bool PrepareFile();

    std::string FFileName;
    std::mutex FLock;
    // Kept open between entries; `FDevice`/`FInode` tell whether the name still leads to it.
    TFileDescriptor FFile;
    unsigned long long FDevice = 0;
    unsigned long long FInode = 0;
};

// The program-wide log, created during start-up; empty before and after.
extern std::unique_ptr<TLogFile> GLogFile;

// The day file's name for a program started now: the program directory + "yyyymmdd.LOG".
std::string DayLogFileName();

// Writes through GLogFile when there is one.
void WriteLog(const std::string& text);

// Frees GLogFile once no WriteLog is using it; a later WriteLog writes nothing.
void FreeLogFile();
