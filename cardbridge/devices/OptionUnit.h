#pragma once
// Port name, sector and sector key of the member-card device, in [MemberOption] of Option.ini.
#include <cstdint>
#include <memory>
#include <string>

class TOption {
public:
    static constexpr const char* DefaultPortName = "COM1";
    static constexpr int32_t DefaultSector = 4;
    // The MIFARE Classic factory transport key.
    static constexpr const char* DefaultKey = "FFFFFFFFFFFF";

    std::string FileName;
    std::string PortName = DefaultPortName;
    int32_t Sector = DefaultSector;
    // Key A of the member sector as 12 uppercase hexadecimal digits.
    std::string Key = DefaultKey;

    explicit TOption(std::string fileName) : FileName(std::move(fileName)) {}

    void Load();
    // Writes PortName and Sector, and Key when it is not the default. Throws naming the file.
    void Save();
    // 0 for "USB", 1 to 8 for "COM1" to "COM8" (exact letter case), -1 for any other name.
    int32_t PortNumber() const;

    // `text` when it is 12 hexadecimal digits (uppercased), otherwise the default key.
    static std::string NormalizeKey(const std::string& text);
};

extern std::unique_ptr<TOption> GOption;
