#pragma once
// The state folder every process and both virtual libraries share: card image, state, texts, call journal.
#include "EncoderStateUnit.h"

#include <optional>
#include <string>

// An exclusive lock on the folder's lock file for as long as it lives.
class TFolderLock {
public:
    explicit TFolderLock(const std::string& lockFile);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

private:
    int FFd;
};

enum class TTextFamily { Hotel, Cabinet, Reader };

class TEncoderFolder {
public:
    // `directory` with its trailing separator; created when missing. Throws std::runtime_error naming it.
    explicit TEncoderFolder(std::string directory);

    const std::string& Directory() const { return FDirectory; }
    std::string CardFile() const { return FDirectory + "card.mfd"; }

    TFolderLock Lock() const { return TFolderLock(FDirectory + "lock"); }

    TEncoderState LoadState() const;
    void SaveState(const TEncoderState& state) const;

    // The card image as stored (any size), nothing when no card lies on the encoder.
    std::optional<std::string> LoadCardImage() const;
    void SaveCardImage(const std::string& image) const;
    void RemoveCard() const;

    // The stored card text of a lock code in a family, nothing when none is stored.
    std::optional<std::string> LoadText(TTextFamily family, int32_t lockCode) const;
    void SaveText(TTextFamily family, int32_t lockCode, const std::string& text) const;
    std::string TextFile(TTextFamily family, int32_t lockCode) const;

    void AppendCall(const std::string& line) const;
    // The journal so far, emptied.
    std::string TakeCalls() const;

private:
    std::string FDirectory;
};

#ifdef _WIN32
constexpr const char* kDefaultFolderName = "virtual-encoder\\";
#else
// The command virtual-encoder lies in the same directory and takes the bare name, so the folder has a suffix.
constexpr const char* kDefaultFolderName = "virtual-encoder.d/";
#endif

// $QX_VIRTUAL_ENCODER_DIR when set, else `fallback` + kDefaultFolderName; with the trailing separator.
std::string EncoderFolderPath(const std::string& fallback);
