/*
 * Locates the executable's directory, reads whole files and replaces files so that readers see
 * either the old or the new content. ReplaceFileAtomically checks write protection, writes a
 * temporary file through WriteAll, flushes it and renames it into place. Each descriptor is held
 * by a TFileDescriptor, so every early throw closes it.
 */
#include "FileSystemUnit.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every failure of ReplaceFileAtomically reads "Cannot write file <path>: <reason>".
std::runtime_error WriteError(const std::string& path, const std::string& why) {
    return std::runtime_error("Cannot write file " + path + ": " + why);
}

} // namespace

std::string ProgramDirectory() {
    char buf[4096];
    // readlink does not zero-terminate its result, hence the spare byte and the explicit length n;
    // on failure the current directory is used.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    return DirectoryOf(std::string(buf, static_cast<size_t>(n)));
}

std::string DirectoryOf(const std::string& path) {
    // "/opt/app/run" gives "/opt/app/", and a bare "run" gives "".
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void TFileDescriptor::Reset(int fd) {
    if (FFd >= 0)
        ::close(FFd);
    FFd = fd;
}

bool IsWritableMode(unsigned mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool IsWriteProtected(const std::string& path) {
    struct stat st {};
    // A path that does not exist is not protected, so a file about to be created is not refused.
    if (::stat(path.c_str(), &st) != 0)
        return false;
    return !IsWritableMode(st.st_mode) || ::access(path.c_str(), W_OK) != 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WriteAll(int fd, std::string_view content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero-byte write would loop forever; setting EIO gives callers a meaningful
            // strerror text.
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void ReplaceFileAtomically(const std::string& path, std::string_view content) {
    std::string dir = DirectoryOf(path);
    std::string dirForCheck = dir.empty() ? "." : dir;
    if (IsWriteProtected(path))
        throw WriteError(path, "the file is read-only");
    if (IsWriteProtected(dirForCheck))
        throw WriteError(path, "the directory is read-only");

    std::string temp = path + ".tmp-XXXXXX";
    // Creating the temporary beside path keeps the rename on one filesystem, where it replaces
    // path in a single step.
    TFileDescriptor fd(::mkstemp(temp.data()));
    if (fd.Get() < 0)
        throw WriteError(path, std::strerror(errno));
    struct stat st {};
    ::fchmod(fd.Get(), ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    if (!WriteAll(fd.Get(), content)) {
        int err = errno;
        ::unlink(temp.c_str());
        throw WriteError(path, std::strerror(err));
    }
    // Release hands the descriptor to close, so the destructor does not close it a second time.
    if (::fsync(fd.Get()) != 0 || ::close(fd.Release()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw WriteError(path, std::strerror(err));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw WriteError(path, std::strerror(err));
    }
    // The rename itself must survive a power cut too.
    TFileDescriptor dirFd(::open(dirForCheck.c_str(), O_RDONLY | O_DIRECTORY));
    // A directory that cannot be opened or flushed is not an error: the content is already in
    // place.
    if (dirFd.Get() >= 0)
        ::fsync(dirFd.Get());
}
