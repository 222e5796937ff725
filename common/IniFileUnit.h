#pragma once
// A settings file with the rules of the Windows INI format, kept as code page 936 text on disk.
#include <cstdint>
#include <string>

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

    const std::string& FileName() const { return FFileName; }

    // Section and key names match without regard to letter case; blanks around the value and one
    // pair of enclosing quotation marks are dropped; at most 2047 bytes of value are read.
    // A key present with an empty value gives ""; a missing key or file gives `fallback`.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // Decimal, or hexadecimal after "0x" or "$"; anything else gives `fallback`.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const;
    // 0 is false, any other integer true; anything else gives `fallback`.
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

    // Updates the key in place, leaving every other line as it was; appends a missing key or section,
    // creates a missing file. Replaces the file atomically; throws std::runtime_error naming the file.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    static constexpr size_t MaxValueLength = 2047;

private:
    std::string FFileName;
};
