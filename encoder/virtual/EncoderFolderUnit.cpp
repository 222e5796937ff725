#include "EncoderFolderUnit.h"

#include "FileSystemUnit.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts forks in this process: a child shares the handles' open file descriptions, and the flock on them.
std::atomic<unsigned> GForks{0};
const bool GForkCounted = ::pthread_atfork(nullptr, nullptr, [] { ++GForks; }) == 0;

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

TFileIdentity IdentityOf(const struct stat& st) {
    TFileIdentity identity;
    identity.Exists = true;
    identity.Device = st.st_dev;
    identity.Inode = st.st_ino;
    identity.Size = st.st_size;
    identity.MtimeSec = st.st_mtim.tv_sec;
    identity.MtimeNsec = st.st_mtim.tv_nsec;
    identity.Mode = st.st_mode;
    return identity;
}

TFileIdentity IdentityOfPath(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? IdentityOf(st) : TFileIdentity();
}

bool IsSameFile(const TFileIdentity& a, const TFileIdentity& b) {
    return a.Exists && b.Exists && a.Device == b.Device && a.Inode == b.Inode;
}

// The whole file and the identity of the version read; nothing when it cannot be read.
std::optional<std::string> ReadVersion(const std::string& path, TFileIdentity& identity) {
    identity = TFileIdentity();
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0)
        return std::nullopt;
    std::string content;
    char chunk[8192];
    for (;;) {
        ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        content.append(chunk, static_cast<size_t>(n));
    }
    identity = IdentityOf(st);
    return content;
}

std::runtime_error WriteError(const std::string& path, const std::string& why) {
    return std::runtime_error("Cannot write file " + path + ": " + why);
}

// ReplaceFileAtomically without its flushes: readers in other processes still see the old or the new
// version whole, only a power cut may lose it. `current`: the file as last seen under the lock.
// `uniqueness` tells this temporary file from the writer's earlier ones and from other processes' ones.
TFileIdentity ReplaceFileUnflushed(const std::string& path, const std::string& content,
                                   const TFileIdentity& current, const std::string& uniqueness) {
    if (current.Exists && (current.Mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw WriteError(path, "the file is read-only");
    // Created with the file's mode, so no fchmod is needed unless the umask takes bits away.
    const mode_t mode = current.Exists ? (current.Mode & 07777) : 0644;
    std::string temp = path + ".tmp-" + uniqueness;
    TFileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.IsOpen()) {
        temp = path + ".tmp-XXXXXX";
        fd.Reset(::mkstemp(temp.data()));
    }
    if (!fd.IsOpen())
        throw WriteError(path, std::strerror(errno));
    if (!WriteAll(fd.Get(), content)) {
        int err = errno;
        ::unlink(temp.c_str());
        throw WriteError(path, std::strerror(err));
    }
    struct stat st {};
    bool ok = ::fstat(fd.Get(), &st) == 0;
    if (ok && (st.st_mode & 07777) != mode)
        ok = ::fchmod(fd.Get(), mode) == 0 && ::fstat(fd.Get(), &st) == 0;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw WriteError(path, std::strerror(err));
    }
    return IdentityOf(st);
}

} // namespace

void TFileDescriptor::Reset(int fd) {
    if (FFd >= 0)
        ::close(FFd);
    FFd = fd;
}

TFolderLock::~TFolderLock() {
    if (FFd >= 0)
        ::flock(FFd, LOCK_UN);
}

TEncoderFolder::TEncoderFolder(std::string directory) : FDirectory(std::move(directory)) {
    if (!FDirectory.empty() && FDirectory.back() != '/')
        FDirectory += '/';
    if (::mkdir(FDirectory.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("Cannot create the virtual encoder folder " + FDirectory + ": " +
                                 std::strerror(errno));
}

void TEncoderFolder::OpenLockFile() {
    std::string path = FDirectory + "lock";
    FLockFile.Reset();
    FJournal.Reset();
    DropCache();
    // The folder may have been removed since this object made it.
    if (::mkdir(FDirectory.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("Cannot create the virtual encoder folder " + FDirectory + ": " +
                                 std::strerror(errno));
    FLockFile.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    struct stat st {};
    if (!FLockFile.IsOpen() || ::fstat(FLockFile.Get(), &st) != 0) {
        int err = errno;
        FLockFile.Reset();
        throw std::runtime_error("Cannot open lock file " + path + ": " + std::strerror(err));
    }
    FLockIdentity = IdentityOf(st);
    FForks = GForks;
    FProcessId = std::to_string(::getpid());
}

TFolderLock TEncoderFolder::Lock() {
    std::string path = FDirectory + "lock";
    for (int attempt = 0;; ++attempt) {
        if (!FLockFile.IsOpen() || FForks != GForks || !GForkCounted)
            OpenLockFile();
        while (::flock(FLockFile.Get(), LOCK_EX) != 0)
            if (errno != EINTR)
                throw std::runtime_error("Cannot lock " + path + ": " + std::strerror(errno));
        // A folder removed and made anew has a new lock file, the one other processes lock now.
        if (IsSameFile(IdentityOfPath(path), FLockIdentity))
            break;
        ::flock(FLockFile.Get(), LOCK_UN);
        FLockFile.Reset();
        if (attempt == 3)
            throw std::runtime_error("The lock file " + path + " keeps being replaced");
    }
    uint64_t changes = 0;
    if (::pread(FLockFile.Get(), &changes, sizeof changes, 0) != static_cast<ssize_t>(sizeof changes))
        changes = 0;
    if (changes != FChanges) {
        DropCache();
        FChanges = changes;
    }
    return TFolderLock(FLockFile.Get());
}

void TEncoderFolder::CountChange() {
    // Counted before the file changes: a crash in between costs the others one needless read, never a stale
    // one.
    uint64_t changes = FChanges + 1;
    if (::pwrite(FLockFile.Get(), &changes, sizeof changes, 0) != static_cast<ssize_t>(sizeof changes))
        throw std::runtime_error("Cannot count a change in " + FDirectory + "lock: " + std::strerror(errno));
    FChanges = changes;
}

void TEncoderFolder::DropCache() {
    FState.reset();
    FCard.reset();
}

TEncoderState TEncoderFolder::LoadState() {
    std::string path = FDirectory + "state";
    TFileIdentity now = IdentityOfPath(path);
    if (FState && FState->Identity == now)
        return FState->State;
    TFileIdentity read;
    auto text = ReadVersion(path, read);
    TEncoderState state = text ? TEncoderState::Parse(*text) : TEncoderState();
    if (text || !now.Exists)
        FState = TCachedState{read, state, state.Serialize()};
    else
        FState.reset();
    return state;
}

std::optional<int32_t> TEncoderFolder::UnlockedDelay() {
    uint64_t changes = 0;
    // No delay cached: the call locks at once and reads the delay there, with no check here.
    if (!FState || FState->State.DelayMs <= 0 || !FLockFile.IsOpen() || FForks != GForks ||
        ::pread(FLockFile.Get(), &changes, sizeof changes, 0) != static_cast<ssize_t>(sizeof changes) ||
        changes != FChanges || FState->Identity != IdentityOfPath(FDirectory + "state"))
        return std::nullopt;
    return FState->State.DelayMs;
}

void TEncoderFolder::SaveState(const TEncoderState& state) {
    std::string path = FDirectory + "state";
    std::string text = state.Serialize();
    TFileIdentity current = FState ? FState->Identity : IdentityOfPath(path);
    if (FState && FState->Text == text && current == IdentityOfPath(path))
        return;
    CountChange();
    // Session and settings need atomicity against other processes, not durability across a power cut.
    TFileIdentity written =
        ReplaceFileUnflushed(path, text, current, FProcessId + "-" + std::to_string(FChanges));
    FState = TCachedState{written, state, text};
}

std::optional<std::string> TEncoderFolder::LoadCardImage() {
    std::string path = CardFile();
    TFileIdentity now = IdentityOfPath(path);
    if (FCard && FCard->Identity == now)
        return FCard->Image;
    TFileIdentity read;
    auto image = ReadVersion(path, read);
    if (image || !now.Exists)
        FCard = TCachedCard{read, image};
    else
        FCard.reset();
    return image;
}

void TEncoderFolder::SaveCardImage(const std::string& image) {
    std::string path = CardFile();
    if (FCard && FCard->Image == image && FCard->Identity == IdentityOfPath(path))
        return;
    CountChange();
    // The card's data must survive a power cut, so this replacement is flushed to disk.
    ReplaceFileAtomically(path, image);
    FCard = TCachedCard{IdentityOfPath(path), image};
}

void TEncoderFolder::RemoveCard() {
    CountChange();
    ::unlink(CardFile().c_str());
    FCard = TCachedCard{TFileIdentity(), std::nullopt};
}

std::string TEncoderFolder::TextFile(TTextFamily family, int32_t lockCode) const {
    return FDirectory + FamilyName(family) + "-" + std::to_string(lockCode) + ".txt";
}

std::optional<std::string> TEncoderFolder::LoadText(TTextFamily family, int32_t lockCode) const {
    return ReadWholeFile(TextFile(family, lockCode));
}

void TEncoderFolder::SaveText(TTextFamily family, int32_t lockCode, const std::string& text) {
    CountChange();
    ReplaceFileAtomically(TextFile(family, lockCode), text);
}

void TEncoderFolder::AppendCall(const std::string& line) {
    std::string path = FDirectory + "calls.log";
    // Reopened when calls.log was removed or replaced, so no line goes to a file nobody can see.
    if (!FJournal.IsOpen() || !IsSameFile(IdentityOfPath(path), FJournalIdentity)) {
        FJournal.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        struct stat st {};
        if (!FJournal.IsOpen() || ::fstat(FJournal.Get(), &st) != 0) {
            FJournal.Reset();
            return;
        }
        FJournalIdentity = IdentityOf(st);
    }
    // One write per line: O_APPEND keeps the lines of concurrent writers whole.
    std::string entry = line + "\n";
    ssize_t written = ::write(FJournal.Get(), entry.data(), entry.size());
    (void)written;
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
