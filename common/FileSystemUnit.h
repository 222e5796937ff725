#pragma once
// The program directory and the file operations the settings, log and virtual card share.
#include <optional>
#include <string>
#include <string_view>

// An open file descriptor, closed with its owner.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : FFd(fd) {}
    ~TFileDescriptor() { Reset(); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }
    void Reset(int fd = -1);
    // Hands the descriptor over to the caller.
    int Release() {
        int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd = -1;
};

// The directory of the running executable, with its trailing separator.
std::string ProgramDirectory();

// A file or directory whose write bits are all clear counts as read-only, also for root,
// the way the read-only attribute stops every user on the front-desk PC.
bool IsWriteProtected(const std::string& path);

// Write bits of a mode: none set counts as read-only (see IsWriteProtected).
bool IsWritableMode(unsigned mode);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes a temporary file beside `path`, flushes it to disk and renames it over `path`, so readers
// and a crash see either the old or the new content. Throws std::runtime_error naming `path`.
void ReplaceFileAtomically(const std::string& path, std::string_view content);

// Writes every byte to `fd`, going on after short writes and interruptions; false (errno set) on an error.
bool WriteAll(int fd, std::string_view content);

// The directory part of `path`, with its trailing separator ("" when it has none).
std::string DirectoryOf(const std::string& path);
