/*
 * Reads and writes the member device options in the MemberOption section of an ini file, using the
 * defaults for missing entries. It also turns the port name into the library's port number.
 */
#include "OptionUnit.h"

#include "HexTextUnit.h"
#include "IniFileUnit.h"

std::unique_ptr<TOption> GOption;

namespace {
const char* const kSection = "MemberOption";
}

void TOption::Load() {
    TIniFile ini(FileName);
    PortName = ini.ReadString(kSection, "PortName", DefaultPortName);
    Sector = ini.ReadInteger(kSection, "Sector", DefaultSector);
    // A stored key of the wrong length or with non-hex digits is replaced by the default key, so
    // it never reaches the device.
    Key = NormalizeKey(ini.ReadString(kSection, "Key", DefaultKey));
}

void TOption::Save() {
    TIniFile ini(FileName);
    ini.WriteString(kSection, "PortName", PortName);
    ini.WriteInteger(kSection, "Sector", Sector);
    // The default key is never written, so a file without a Key entry stays without one.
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
    auto bytes = ParseHex(text.c_str(), 6);
    // Parsing and printing again gives the uppercase form: for example, "a1b2c3d4e5f6" becomes
    // "A1B2C3D4E5F6".
    return bytes ? HexText(reinterpret_cast<const uint8_t*>(bytes->data()), 6) : DefaultKey;
}
