/*
 * Loads and saves the host settings in the INI file named at construction, and keeps the
 * administrator password either as a libsodium argon2id string or as plain text. Load fills every
 * field from its key or its default, and Save writes the same keys back, hashing a plain password
 * first. MatchesPassword picks a plain comparison or a hash check by the stored string's prefix.
 * SetPassword hashes at once but writes nothing, so a Save must follow for the change to reach the
 * file.
 */
#include "SysOptionUnit.h"

#include "IniFileUnit.h"

#include <sodium.h>
#include <stdexcept>

std::unique_ptr<TSysOption> GSysOption;

namespace {

const char* const kSys = "SysOption";
const char* const kDoorlock = "DoorlockOption";

// sodium_init returns 1 when already initialised and -1 only on failure, so calling this before
// every hash or check is harmless.
void EnsureSodium() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

std::string HashPassword(const std::string& text) {
    EnsureSodium();
    // crypto_pwhash_STRBYTES bytes hold the NUL-terminated result, and the return builds the
    // string up to that NUL.
    char hash[crypto_pwhash_STRBYTES];
    // The result carries its own random salt and cost settings, so crypto_pwhash_str_verify later
    // needs only this string and the candidate text.
    if (crypto_pwhash_str(hash, text.data(), text.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing the password");
    return hash;
}

} // namespace

// Starting from the default password lets MatchesPassword answer even before Load has run.
TSysOption::TSysOption(std::string fileName) : FileName(std::move(fileName)), Password(DefaultPassword()) {}

std::string TSysOption::DefaultPassword() {
    return CARDBRIDGE_DEFAULT_PASSWORD;
}

// rfind from position 0 tests only the start of the string, so a hash of any other algorithm
// counts as plain text here.
bool TSysOption::IsPasswordHash(const std::string& stored) {
    return stored.rfind(crypto_pwhash_argon2id_STRPREFIX, 0) == 0;
}

void TSysOption::Load() {
    TIniFile ini(FileName);
    Password = ini.ReadString(kSys, "Password", DefaultPassword());
    DoorlockPortNo = ini.ReadInteger(kSys, "DoorlockPortNo", 8886);
    PolicePortNo = ini.ReadInteger(kSys, "PolicePortNo", 8885);
    MemberPortNo = ini.ReadInteger(kSys, "MemberPortNo", 8883);
    ScanPortNo = ini.ReadInteger(kSys, "ScanPortNo", 8881);
    DelayMinutes = ini.ReadInteger(kDoorlock, "DelayMinutes", 0);
    DelayMinutes2 = ini.ReadInteger(kDoorlock, "DelayMinutes2", 0);
    UseNativeDoorlockDb = ini.ReadBool(kDoorlock, "UseNativeDoorlockDb", false);
    SaveDoorlockRecord = ini.ReadBool(kDoorlock, "SaveDoorlockRecord", false);
}

void TSysOption::Save() {
    // A plain password (older file, or the default) never reaches the file as it is.
    if (!IsPasswordHash(Password))
        Password = HashPassword(Password);
    TIniFile ini(FileName);
    ini.WriteString(kSys, "Password", Password);
    ini.WriteInteger(kSys, "DoorlockPortNo", DoorlockPortNo);
    ini.WriteInteger(kSys, "PolicePortNo", PolicePortNo);
    ini.WriteInteger(kSys, "MemberPortNo", MemberPortNo);
    ini.WriteInteger(kSys, "ScanPortNo", ScanPortNo);
    ini.WriteInteger(kDoorlock, "DelayMinutes", DelayMinutes);
    ini.WriteInteger(kDoorlock, "DelayMinutes2", DelayMinutes2);
    ini.WriteBool(kDoorlock, "UseNativeDoorlockDb", UseNativeDoorlockDb);
    ini.WriteBool(kDoorlock, "SaveDoorlockRecord", SaveDoorlockRecord);
}

bool TSysOption::MatchesPassword(const std::string& text) const {
    // A plain stored password is compared byte for byte.
    if (!IsPasswordHash(Password))
        return text == Password;
    EnsureSodium();
    return crypto_pwhash_str_verify(Password.c_str(), text.data(), text.size()) == 0;
}

void TSysOption::SetPassword(const std::string& text) {
    // Each call draws a new salt, so the same text gives a different stored string every time.
    Password = HashPassword(text);
}
