#pragma once
// The state folder every process and both virtual libraries share: card image, state, texts, call journal.
#include "EncoderStateUnit.h"
#include "FileSystemUnit.h"

#include <cstdint>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/types.h>

// The folder's lock, shared by every process through the lock file, held for as long as this lives.
class TFolderLock {
public:
    explicit TFolderLock(pthread_mutex_t* mutex) : FMutex(mutex) {}
    ~TFolderLock();
    TFolderLock(TFolderLock&& other) noexcept : FMutex(other.FMutex) { other.FMutex = nullptr; }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

private:
    pthread_mutex_t* FMutex;
};

// A shared read-write mapping of a file's first bytes, unmapped with its owner.
class TSharedMapping {
public:
    TSharedMapping() = default;
    ~TSharedMapping() { Reset(); }
    TSharedMapping(const TSharedMapping&) = delete;
    TSharedMapping& operator=(const TSharedMapping&) = delete;

    // Throws std::runtime_error naming `path` when the file cannot be mapped.
    void Map(int fd, size_t size, const std::string& path);
    void* Get() const { return FAddress; }
    void Reset();

private:
    void* FAddress = nullptr;
    size_t FSize = 0;
};

enum class TTextFamily { Hotel, Cabinet, Reader };

// What tells one version of a file from another without reading it; Exists false when there is no file.
struct TFileIdentity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    int64_t MtimeSec = 0;
    int64_t MtimeNsec = 0;
    mode_t Mode = 0;

    bool operator==(const TFileIdentity&) const = default;
};

// A process keeps one folder object per library and reuses it between calls. The lock file is mapped into
// every process that uses the folder and holds the lock itself, a count of changes and the state; the
// journal stays open. Every writer counts its changes under the lock, so a cached state or card image
// survives only while that count did not move (and, for the card, while its file looks the same).
class TEncoderFolder {
public:
    // `directory` with its trailing separator; created when missing. Throws std::runtime_error naming it.
    explicit TEncoderFolder(std::string directory);
    TEncoderFolder(const TEncoderFolder&) = delete;
    TEncoderFolder& operator=(const TEncoderFolder&) = delete;

    const std::string& Directory() const { return FDirectory; }
    std::string CardFile() const { return FDirectory + "card.mfd"; }

    // Locks the folder and drops what another writer changed since this object last held the lock.
    // Everything below except Directory, CardFile and TextFile needs the lock held.
    TFolderLock Lock();

    TEncoderState LoadState();
    // The cached state's delay while no writer counted a change and the lock file stands; checked without
    // the lock, since it only says how long a call waits before locking. Nothing when it must be read or is
    // 0.
    std::optional<int32_t> UnlockedDelay();
    // Writes only a changed state; throws std::runtime_error when its text outgrows the lock file's room.
    void SaveState(const TEncoderState& state);

    // The card image as stored (any size), nothing when no card lies on the encoder.
    std::optional<std::string> LoadCardImage();
    void SaveCardImage(const std::string& image);
    void RemoveCard();

    // The stored card text of a lock code in a family, nothing when none is stored.
    std::optional<std::string> LoadText(TTextFamily family, int32_t lockCode) const;
    void SaveText(TTextFamily family, int32_t lockCode, const std::string& text);
    std::string TextFile(TTextFamily family, int32_t lockCode) const;

    void AppendCall(const std::string& line);
    // The journal so far, emptied.
    std::string TakeCalls() const;

    // Room for the state's text in the lock file.
    static constexpr size_t kStateCapacity = 16384;

private:
    struct TShared;
    struct TCachedState {
        TEncoderState State;
        std::string Text;
    };
    struct TCachedCard {
        TFileIdentity Identity;
        std::optional<std::string> Image;
    };

    void OpenLockFile();
    TShared& Shared() const;
    void CountChange();
    void DropCache();

    std::string FDirectory;
    TFileDescriptor FLockFile;
    TSharedMapping FMapping;
    TFileIdentity FLockIdentity;
    uint64_t FChanges = 0;
    TFileDescriptor FJournal;
    TFileIdentity FJournalIdentity;
    std::optional<TCachedState> FState;
    std::optional<TCachedCard> FCard;
};

#ifdef _WIN32
constexpr const char* kDefaultFolderName = "virtual-encoder\\";
#else
// The command virtual-encoder lies in the same directory and takes the bare name, so the folder has a suffix.
constexpr const char* kDefaultFolderName = "virtual-encoder.d/";
#endif

// $QX_VIRTUAL_ENCODER_DIR when set, else `fallback` + kDefaultFolderName; with the trailing separator.
std::string EncoderFolderPath(const std::string& fallback);
