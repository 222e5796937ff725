#pragma once
// The state folder every process and both virtual libraries share: card image, state, texts, call journal.
#include "EncoderStateUnit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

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

private:
    int FFd = -1;
};

// An exclusive flock on the folder's open lock file for as long as it lives.
class TFolderLock {
public:
    explicit TFolderLock(int fd) : FFd(fd) {}
    ~TFolderLock();
    TFolderLock(TFolderLock&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

private:
    int FFd;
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

// A process keeps one folder object per library and reuses it between calls: the lock file and the journal
// stay open, and the state and card image are read again only when another writer changed them. Every
// writer counts its changes in the lock file under the lock, so a cached copy survives only while neither
// that count nor the file's identity changed.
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
    // The cached state's delay while no writer counted a change and the file stands; checked without the
    // lock, since it only says how long a call waits before locking. Nothing when it must be read or is 0.
    std::optional<int32_t> UnlockedDelay();
    // Writes only a changed state.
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

private:
    struct TCachedState {
        TFileIdentity Identity;
        TEncoderState State;
        std::string Text;
    };
    struct TCachedCard {
        TFileIdentity Identity;
        std::optional<std::string> Image;
    };

    void OpenLockFile();
    void CountChange();
    void DropCache();

    std::string FDirectory;
    TFileDescriptor FLockFile;
    TFileIdentity FLockIdentity;
    // Forks counted when the handles were opened: a forked child opens its own, since it would share the
    // parent's flock through the inherited ones.
    unsigned FForks = 0;
    std::string FProcessId;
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
