/*
 * Turns the encoder state into "name=value" lines and back, and converts the port list to and from
 * its comma text. Serialize writes every field in a fixed order, with one line per fault and per
 * fault text. Parse takes lines in any order: lines without '=' are skipped, and a later line for
 * the same name overwrites an earlier one. PortListText and ParsePortList are the two sides of the
 * ports line, so it survives a round trip.
 */
#include "EncoderStateUnit.h"

#include "IntegerTextUnit.h"

#include <sstream>

std::string TEncoderState::Serialize() const {
    std::ostringstream out;
    out << "plugged=" << (Plugged ? 1 : 0) << "\n";
    out << "ports=" << PortListText(Ports) << "\n";
    out << "open_port=" << OpenPort << "\n";
    out << "delay_ms=" << DelayMs << "\n";
    // Faults and FaultTexts are std::map, so their lines come out sorted by function name.
    for (const auto& [function, status] : Faults)
        out << "fail." << function << "=" << status << "\n";
    for (const auto& [function, text] : FaultTexts)
        out << "fail_text." << function << "=" << text << "\n";
    out << "loaded_key=" << LoadedKey << "\n";
    out << "selected_uid=" << SelectedUid << "\n";
    out << "halted_uid=" << HaltedUid << "\n";
    out << "auth_sector=" << AuthSector << "\n";
    out << "auth_key=" << AuthKey << "\n";
    return out.str();
}

TEncoderState TEncoderState::Parse(const std::string& text) {
    TEncoderState state;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        // Converted once per line; every integer field checks it, so "delay_ms=abc" leaves DelayMs
        // at its default of 0.
        auto number = TryStrToIntDecimal(value);
        if (name == "plugged")
            state.Plugged = value != "0";
        else if (name == "ports")
            ParsePortList(value, state.Ports);
        else if (name == "open_port" && number)
            state.OpenPort = *number;
        else if (name == "delay_ms" && number)
            state.DelayMs = *number;
        else if (name.rfind("fail.", 0) == 0 && number)
            state.Faults[name.substr(5)] = *number;
        else if (name.rfind("fail_text.", 0) == 0)
            state.FaultTexts[name.substr(10)] = value;
        else if (name == "loaded_key")
            state.LoadedKey = value;
        else if (name == "selected_uid")
            state.SelectedUid = value;
        else if (name == "halted_uid")
            state.HaltedUid = value;
        else if (name == "auth_sector" && number)
            state.AuthSector = *number;
        else if (name == "auth_key" && (value == "A" || value == "B"))
            state.AuthKey = value[0];
    }
    return state;
}

// Builds into a local vector and assigns at the end, so a failing text leaves `ports` untouched.
bool ParsePortList(const std::string& text, std::vector<int32_t>& ports) {
    std::vector<int32_t> result;
    if (text != "none") {
        std::istringstream in(text);
        std::string item;
        while (std::getline(in, item, ',')) {
            auto port = TryStrToIntDecimal(item);
            if (!port || *port < 0)
                return false;
            result.push_back(*port);
        }
        // An empty text yields no items and fails, so only "none" stands for the empty list.
        if (result.empty())
            return false;
    }
    ports = result;
    return true;
}

std::string PortListText(const std::vector<int32_t>& ports) {
    // Inverse of ParsePortList: {0, 3} gives "0,3" and an empty list gives "none".
    if (ports.empty())
        return "none";
    std::string text;
    for (int32_t port : ports)
        text += (text.empty() ? "" : ",") + std::to_string(port);
    return text;
}
