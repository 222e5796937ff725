#pragma once
// The host's one log: a day file in the program directory, one stamped entry per call.
#include <memory>
#include <mutex>
#include <string>

class TLogFile {
public:
    // Stores the name only; the file appears with the first entry.
    explicit TLogFile(std::string fileName) : FFileName(std::move(fileName)) {}

    const std::string& FileName() const { return FFileName; }

    // Appends "yyyy-mm-dd hh:nn:ss " + text + CR LF in code page 936. Never reports a file error.
    void WriteLog(const std::string& text);

private:
    std::string FFileName;
    std::mutex FLock;
};

// The program-wide log, created during start-up; empty before and after.
extern std::unique_ptr<TLogFile> GLogFile;

// The day file's name for a program started now: the program directory + "yyyymmdd.LOG".
std::string DayLogFileName();

// Writes through GLogFile when there is one.
void WriteLog(const std::string& text);

// Frees GLogFile once no WriteLog is using it; a later WriteLog writes nothing.
void FreeLogFile();
