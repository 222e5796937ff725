#pragma once
// The host's own settings: ports, administrator password, door-lock switches.
#include <cstdint>
#include <memory>
#include <string>

class TSysOption {
public:
    int32_t DoorlockPortNo = 8886;
    bool UseNativeDoorlockDb = false;
    bool SaveDoorlockRecord = false;
    int32_t PolicePortNo = 8885;
    int32_t MemberPortNo = 8883;
    int32_t ScanPortNo = 8881;
    std::string FileName;
    // A stored hash ("$argon2id$..."), or a plain password from an older file or the default.
    std::string Password;
    int32_t DelayMinutes = 0;
    int32_t DelayMinutes2 = 0;

    explicit TSysOption(std::string fileName);

    // Reads the nine keys of [SysOption] and [DoorlockOption]; missing keys take their defaults.
    void Load();
    // Writes the nine keys, the password hashed; other sections and keys stay as they are.
    // Throws std::runtime_error naming the file when it cannot be written.
    void Save();

    bool MatchesPassword(const std::string& text) const;
    // A fresh salted hash of `text`; the caller saves.
    void SetPassword(const std::string& text);

    static bool IsPasswordHash(const std::string& stored);
    static std::string DefaultPassword();
};

extern std::unique_ptr<TSysOption> GSysOption;
