#pragma once
// The program directory and the file operations the settings, log and virtual card share.
#include <optional>
#include <string>
#include <string_view>

// The directory of the running executable, with its trailing separator.
std::string ProgramDirectory();

// A file or directory whose write bits are all clear counts as read-only, also for root,
// the way the read-only attribute stops every user on the front-desk PC.
bool IsWriteProtected(const std::string& path);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes a temporary file beside `path`, flushes it to disk and renames it over `path`, so readers
// and a crash see either the old or the new content. Throws std::runtime_error naming `path`.
void ReplaceFileAtomically(const std::string& path, std::string_view content);

// Writes every byte to `fd`, going on after short writes and interruptions; false (errno set) on an error.
bool WriteAll(int fd, std::string_view content);

// The directory part of `path`, with its trailing separator ("" when it has none).
std::string DirectoryOf(const std::string& path);
