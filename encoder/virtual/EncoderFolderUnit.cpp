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
#include <sys/mman.h>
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

std::runtime_error LockFileError(const std::string& path, const std::string& what, int err) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(err));
}

// FNV-1a: tells a whole state text from one a power cut tore.
uint32_t Checksum(const char* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<unsigned char>(data[i])) * 16777619u;
    return hash;
}

constexpr char kLayoutMagic[8] = {'Q', 'X', 'V', 'E', 'N', 'C', '0', '1'};

} // namespace

// The lock file's layout. Two slots hold the state: a writer fills the one not in use and then switches, so
// a writer that dies half-way, or a power cut, leaves the previous state whole.
struct TEncoderFolder::TShared {
    struct TSlot {
        uint32_t Length;
        uint32_t Checksum;
        char Text[kStateCapacity];
    };
    char Magic[sizeof kLayoutMagic];
    pthread_mutex_t Mutex;
    std::atomic<uint64_t> Changes;
    uint32_t ActiveSlot;
    TSlot Slots[2];
};

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the change count is read by other processes");

TFolderLock::~TFolderLock() {
    if (FMutex != nullptr)
        ::pthread_mutex_unlock(FMutex);
}

void TSharedMapping::Map(int fd, size_t size, const std::string& path) {
    Reset();
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED)
        throw LockFileError(path, "Cannot map", errno);
    FAddress = address;
    FSize = size;
}

void TSharedMapping::Reset() {
    if (FAddress != nullptr)
        ::munmap(FAddress, FSize);
    FAddress = nullptr;
    FSize = 0;
}

TEncoderFolder::TEncoderFolder(std::string directory) : FDirectory(std::move(directory)) {
    if (!FDirectory.empty() && FDirectory.back() != '/')
        FDirectory += '/';
    if (::mkdir(FDirectory.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("Cannot create the virtual encoder folder " + FDirectory + ": " +
                                 std::strerror(errno));
}

TEncoderFolder::TShared& TEncoderFolder::Shared() const {
    return *static_cast<TShared*>(FMapping.Get());
}

void TEncoderFolder::OpenLockFile() {
    std::string path = FDirectory + "lock";
    FMapping.Reset();
    FLockFile.Reset();
    FJournal.Reset();
    DropCache();
    // The folder may have been removed since this object made it.
    if (::mkdir(FDirectory.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("Cannot create the virtual encoder folder " + FDirectory + ": " +
                                 std::strerror(errno));
    TFileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.IsOpen())
        throw LockFileError(path, "Cannot open lock file", errno);
    // Only the first process lays the file out; the flock keeps the others from mapping it half-made.
    while (::flock(fd.Get(), LOCK_EX) != 0)
        if (errno != EINTR)
            throw LockFileError(path, "Cannot lock", errno);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 ||
        (st.st_size < static_cast<off_t>(sizeof(TShared)) && ::ftruncate(fd.Get(), sizeof(TShared)) != 0))
        throw LockFileError(path, "Cannot size lock file", errno);
    try {
        FMapping.Map(fd.Get(), sizeof(TShared), path);
        TShared& shared = Shared();
        if (std::memcmp(shared.Magic, kLayoutMagic, sizeof kLayoutMagic) != 0) {
            pthread_mutexattr_t attributes;
            ::pthread_mutexattr_init(&attributes);
            ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            // A process that dies holding the lock hands it on instead of blocking the folder for good.
            ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
            int err = ::pthread_mutex_init(&shared.Mutex, &attributes);
            ::pthread_mutexattr_destroy(&attributes);
            if (err != 0)
                throw LockFileError(path, "Cannot make the lock in", err);
            shared.Changes.store(1);
            shared.ActiveSlot = 0;
            shared.Slots[0].Length = shared.Slots[1].Length = 0;
            shared.Slots[0].Checksum = shared.Slots[1].Checksum = Checksum(nullptr, 0);
            std::memcpy(shared.Magic, kLayoutMagic, sizeof kLayoutMagic);
        }
    } catch (...) {
        FMapping.Reset();
        throw;
    }
    ::flock(fd.Get(), LOCK_UN);
    FLockIdentity = IdentityOf(st);
    FLockFile.Reset(fd.Release());
}

TFolderLock TEncoderFolder::Lock() {
    std::string path = FDirectory + "lock";
    for (int attempt = 0;; ++attempt) {
        if (FMapping.Get() == nullptr)
            OpenLockFile();
        pthread_mutex_t* mutex = &Shared().Mutex;
        int err = ::pthread_mutex_lock(mutex);
        if (err == EOWNERDEAD) {
            // The state's slots and the card's replacement keep whole versions: the dead call left no half.
            ::pthread_mutex_consistent(mutex);
        } else if (err != 0) {
            throw LockFileError(path, "Cannot lock", err);
        }
        std::optional<TFolderLock> lock(std::in_place, mutex);
        // A folder removed and made anew has a new lock file, the one other processes lock now.
        if (IsSameFile(IdentityOfPath(path), FLockIdentity)) {
            uint64_t changes = Shared().Changes.load();
            if (changes != FChanges) {
                DropCache();
                FChanges = changes;
            }
            return std::move(*lock);
        }
        lock.reset();
        FMapping.Reset();
        FLockFile.Reset();
        if (attempt == 3)
            throw std::runtime_error("The lock file " + path + " keeps being replaced");
    }
}

void TEncoderFolder::CountChange() {
    // Counted before anything changes: a crash in between costs the others one needless read, never a stale
    // one.
    Shared().Changes.store(++FChanges);
}

void TEncoderFolder::DropCache() {
    FState.reset();
    FCard.reset();
}

TEncoderState TEncoderFolder::LoadState() {
    if (FState)
        return FState->State;
    const TShared& shared = Shared();
    TEncoderState state;
    // The slot in use, or the other one when a power cut tore it, or the defaults when both are torn.
    for (uint32_t slot : {shared.ActiveSlot & 1u, (shared.ActiveSlot & 1u) ^ 1u}) {
        const TShared::TSlot& stored = shared.Slots[slot];
        if (stored.Length <= kStateCapacity && stored.Checksum == Checksum(stored.Text, stored.Length)) {
            state = TEncoderState::Parse(std::string(stored.Text, stored.Length));
            break;
        }
    }
    FState = TCachedState{state, state.Serialize()};
    return state;
}

std::optional<int32_t> TEncoderFolder::UnlockedDelay() {
    // No delay cached: the call locks at once and reads the delay there, with no check here.
    if (!FState || FState->State.DelayMs <= 0 || FMapping.Get() == nullptr ||
        Shared().Changes.load() != FChanges ||
        !IsSameFile(IdentityOfPath(FDirectory + "lock"), FLockIdentity))
        return std::nullopt;
    return FState->State.DelayMs;
}

void TEncoderFolder::SaveState(const TEncoderState& state) {
    std::string text = state.Serialize();
    if (FState && FState->Text == text)
        return;
    if (text.size() > kStateCapacity)
        throw std::runtime_error("The encoder state (" + std::to_string(text.size()) +
                                 " bytes) does not fit into " + FDirectory + "lock (" +
                                 std::to_string(kStateCapacity) + " bytes)");
    CountChange();
    TShared& shared = Shared();
    uint32_t slot = (shared.ActiveSlot & 1u) ^ 1u;
    shared.Slots[slot].Length = static_cast<uint32_t>(text.size());
    std::memcpy(shared.Slots[slot].Text, text.data(), text.size());
    shared.Slots[slot].Checksum = Checksum(text.data(), text.size());
    // The slot is whole before it becomes the one in use, also for a writer killed in between.
    std::atomic_thread_fence(std::memory_order_release);
    shared.ActiveSlot = slot;
    FState = TCachedState{state, text};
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
