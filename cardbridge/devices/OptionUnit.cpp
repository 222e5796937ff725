#include "OptionUnit.h"

#include "IniFileUnit.h"

std::unique_ptr<TOption> GOption;

namespace {
const char* const kSection = "MemberOption";
}

void TOption::Load() {
    TIniFile ini(FileName);
    PortName = ini.ReadString(kSection, "PortName", DefaultPortName);
    Sector = ini.ReadInteger(kSection, "Sector", DefaultSector);
    Key = NormalizeKey(ini.ReadString(kSection, "Key", DefaultKey));
}

void TOption::Save() {
    TIniFile ini(FileName);
    ini.WriteString(kSection, "PortName", PortName);
    ini.WriteInteger(kSection, "Sector", Sector);
    if (Key != DefaultKey)
        ini.WriteString(kSection, "Key", Key);
}

int32_t TOption::PortNumber() const {
    if (PortName == "USB")
        return 0;
    if (PortName.size() == 4 && PortName.compare(0, 3, "COM") == 0 && PortName[3] >= '1' &&
        PortName[3] <= '8')
        return PortName[3] - '0';
    return -1;
}

std::string TOption::NormalizeKey(const std::string& text) {
    if (text.size() != 12)
        return DefaultKey;
    std::string key;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            key += c;
        else if (c >= 'a' && c <= 'f')
            key += static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'F')
            key += c;
        else
            return DefaultKey;
    }
    return key;
}
