#pragma once
// The virtual encoder's settings and the card session, kept in the state folder between library calls.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TEncoderState {
    bool Plugged = true;
    // Serial ports the encoder answers on.
    std::vector<int32_t> Ports = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    int32_t OpenPort = -1;
    int32_t DelayMs = 0;
    // Function name -> status its next call answers.
    std::map<std::string, int32_t> Faults;
    // Function name -> text that faulted call leaves in its buffer (one line, no newline).
    std::map<std::string, std::string> FaultTexts;
    // Key from st_loadkey, 12 hex digits; empty before the first load.
    std::string LoadedKey;
    // UIDs of the selected and the halted card; empty when none.
    std::string SelectedUid;
    std::string HaltedUid;
    int32_t AuthSector = -1;
    char AuthKey = 'A';

    // One "name=value" line per field; unknown or broken lines keep their defaults.
    std::string Serialize() const;
    static TEncoderState Parse(const std::string& text);

    // Forgets selection and authentication, as when the card leaves the field.
    void DropSession() {
        SelectedUid.clear();
        HaltedUid.clear();
        AuthSector = -1;
    }
    // A failed authentication or a call outside the authenticated sector: select again.
    void DropSelection() {
        SelectedUid.clear();
        AuthSector = -1;
    }
};

// "0,1,2" -> ports; nothing when a member is not a non-negative integer. "none" is the empty list.
bool ParsePortList(const std::string& text, std::vector<int32_t>& ports);
std::string PortListText(const std::vector<int32_t>& ports);
