#include "EncoderFolderUnit.h"

#include "FileSystemUnit.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* FamilyName(TTextFamily family) {
    switch (family) {
    case TTextFamily::Hotel:
        return "hotel";
    case TTextFamily::Cabinet:
        return "cabinet";
    case TTextFamily::Reader:
        return "reader";
    }
    return "text";
}

} // namespace

TFolderLock::TFolderLock(const std::string& lockFile) {
    FFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FFd < 0)
        throw std::runtime_error("Cannot open lock file " + lockFile + ": " + std::strerror(errno));
    while (::flock(FFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int err = errno;
            ::close(FFd);
            throw std::runtime_error("Cannot lock " + lockFile + ": " + std::strerror(err));
        }
    }
}

TFolderLock::~TFolderLock() {
    ::flock(FFd, LOCK_UN);
    ::close(FFd);
}

TEncoderFolder::TEncoderFolder(std::string directory) : FDirectory(std::move(directory)) {
    if (!FDirectory.empty() && FDirectory.back() != '/')
        FDirectory += '/';
    if (::mkdir(FDirectory.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("Cannot create the virtual encoder folder " + FDirectory + ": " +
                                 std::strerror(errno));
}

TEncoderState TEncoderFolder::LoadState() const {
    auto text = ReadWholeFile(FDirectory + "state");
    return text ? TEncoderState::Parse(*text) : TEncoderState();
}

void TEncoderFolder::SaveState(const TEncoderState& state) const {
    ReplaceFileAtomically(FDirectory + "state", state.Serialize());
}

std::optional<std::string> TEncoderFolder::LoadCardImage() const {
    return ReadWholeFile(CardFile());
}

void TEncoderFolder::SaveCardImage(const std::string& image) const {
    ReplaceFileAtomically(CardFile(), image);
}

void TEncoderFolder::RemoveCard() const {
    ::unlink(CardFile().c_str());
}

std::string TEncoderFolder::TextFile(TTextFamily family, int32_t lockCode) const {
    return FDirectory + FamilyName(family) + "-" + std::to_string(lockCode) + ".txt";
}

std::optional<std::string> TEncoderFolder::LoadText(TTextFamily family, int32_t lockCode) const {
    return ReadWholeFile(TextFile(family, lockCode));
}

void TEncoderFolder::SaveText(TTextFamily family, int32_t lockCode, const std::string& text) const {
    ReplaceFileAtomically(TextFile(family, lockCode), text);
}

void TEncoderFolder::AppendCall(const std::string& line) const {
    std::string path = FDirectory + "calls.log";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string entry = line + "\n";
    ssize_t written = ::write(fd, entry.data(), entry.size());
    (void)written;
    ::close(fd);
}

std::string TEncoderFolder::TakeCalls() const {
    std::string path = FDirectory + "calls.log";
    std::string calls = ReadWholeFile(path).value_or("");
    ::truncate(path.c_str(), 0);
    return calls;
}

std::string EncoderFolderPath(const std::string& fallback) {
    const char* env = std::getenv("QX_VIRTUAL_ENCODER_DIR");
    std::string path = env != nullptr && *env != '\0' ? std::string(env) : fallback + kDefaultFolderName;
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    return path;
}
