/*
 * Reads and writes INI settings by loading the whole file into a TIniText on every call. Lines are
 * split with their own line endings, names are matched on the file's encoded bytes, and values are
 * decoded to UTF-8. A write changes or inserts one line and passes the serialized text to
 * ReplaceFileAtomically, so comments, blank lines and line endings elsewhere survive. Nothing is
 * cached between calls.
 */
#include "IniFileUnit.h"

#include "CodePageUnit.h"
#include "FileSystemUnit.h"
#include "IntegerTextUnit.h"

#include <optional>
#include <string_view>
#include <vector>

namespace {

const std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only ASCII letters are folded; the bytes of multibyte characters must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// One line of the file, its end-of-line bytes kept apart so untouched lines are written back as read.
struct TLine {
    std::string Text;
    std::string Eol;
};

// The file as lines in its own encoding: code page 936, or UTF-8 when it starts with a byte-order mark.
struct TIniText {
    bool Utf8 = false;
    std::vector<TLine> Lines;
    // New lines use the ending of the first line that has one, or CRLF for a file with none.
    std::string Eol = "\r\n";

    static TIniText Load(const std::string& fileName) {
        TIniText t;
        // A missing or unreadable file loads as empty, so reads fall back and a write creates the
        // file.
        std::string raw = ReadWholeFile(fileName).value_or(std::string());
        std::string_view rest = raw;
        if (rest.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
            t.Utf8 = true;
            rest.remove_prefix(kUtf8Bom.size());
        }
        bool eolSeen = false;
        while (!rest.empty()) {
            size_t nl = rest.find('\n');
            TLine line;
            // Only the last line can lack an end-of-line; its Eol stays empty and Serialize writes
            // it back that way.
            if (nl == std::string_view::npos) {
                line.Text = std::string(rest);
                rest = {};
            } else {
                line.Text = std::string(rest.substr(0, nl));
                line.Eol = "\n";
                rest.remove_prefix(nl + 1);
                // A CR before the LF moves into Eol: "a=1\r\n" gives Text "a=1" and Eol "\r\n".
                if (!line.Text.empty() && line.Text.back() == '\r') {
                    line.Text.pop_back();
                    line.Eol = "\r\n";
                }
                if (!eolSeen) {
                    t.Eol = line.Eol;
                    eolSeen = true;
                }
            }
            t.Lines.push_back(std::move(line));
        }
        return t;
    }

    std::string Serialize() const {
        std::string out = Utf8 ? std::string(kUtf8Bom) : std::string();
        for (const auto& line : Lines)
            out += line.Text + line.Eol;
        return out;
    }

    std::string Encode(const std::string& utf8) const { return Utf8 ? utf8 : Utf8ToCp936(utf8); }
    std::string Decode(std::string_view bytes) const {
        return Utf8 ? std::string(bytes) : Cp936ToUtf8(bytes);
    }

    static std::optional<std::string_view> SectionName(std::string_view line) {
        std::string_view s = Trim(line);
        if (s.empty() || s.front() != '[')
            return std::nullopt;
        size_t close = s.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // Text after the closing bracket is ignored, so "[ Main ] ;x" names Main.
        return Trim(s.substr(1, close - 1));
    }

    static std::optional<std::string_view> KeyName(std::string_view line) {
        std::string_view s = Trim(line);
        // Lines starting with ';' are comments and never count as keys.
        if (s.empty() || s.front() == ';')
            return std::nullopt;
        size_t eq = s.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        return Trim(s.substr(0, eq));
    }

    // Index of the first line of the first matching section's body, and the index past its end.
    std::optional<std::pair<size_t, size_t>> FindSection(std::string_view name) const {
        for (size_t i = 0; i < Lines.size(); ++i) {
            auto section = SectionName(Lines[i].Text);
            if (section && SameName(*section, name)) {
                // The body runs up to the next section header or the end of the file; a later
                // section of the same name is never searched.
                size_t end = i + 1;
                while (end < Lines.size() && !SectionName(Lines[end].Text))
                    ++end;
                return std::make_pair(i + 1, end);
            }
        }
        return std::nullopt;
    }

    std::optional<size_t> FindKey(std::pair<size_t, size_t> body, std::string_view key) const {
        for (size_t i = body.first; i < body.second; ++i) {
            auto name = KeyName(Lines[i].Text);
            if (name && SameName(*name, key))
                return i;
        }
        return std::nullopt;
    }
};

} // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
    TIniText t = TIniText::Load(FFileName);
    // Names are encoded before matching because the lines are held in the file's own encoding.
    auto body = t.FindSection(t.Encode(section));
    if (!body)
        return fallback;
    auto index = t.FindKey(*body, t.Encode(key));
    if (!index)
        return fallback;
    std::string_view line = t.Lines[*index].Text;
    // The value is everything after the first '=', so "a = b=c" gives "b=c".
    std::string_view value = Trim(line.substr(line.find('=') + 1));
    // Only a matching pair of quotes is dropped: 'x' gives x, while "x' keeps both quotes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    // The limit counts the file's encoded bytes, before decoding.
    if (value.size() > MaxValueLength)
        value = value.substr(0, MaxValueLength);
    return t.Decode(value);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const {
    // A present but empty or non-numeric value also gives fallback, unlike ReadString.
    return StrToIntDef(ReadString(section, key, ""), fallback);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    TIniText t = TIniText::Load(FFileName);
    const std::string encodedKey = t.Encode(key);
    const std::string encodedValue = t.Encode(value);
    auto body = t.FindSection(t.Encode(section));
    if (!body) {
        // A last line without an end-of-line gets one; otherwise the new header would join it.
        if (!t.Lines.empty() && t.Lines.back().Eol.empty())
            t.Lines.back().Eol = t.Eol;
        t.Lines.push_back({"[" + t.Encode(section) + "]", t.Eol});
        t.Lines.push_back({encodedKey + "=" + encodedValue, t.Eol});
    } else if (auto index = t.FindKey(*body, encodedKey)) {
        TLine& line = t.Lines[*index];
        // The key name keeps the file's spelling, but blanks around '=' are not kept.
        line.Text = std::string(*TIniText::KeyName(line.Text)) + "=" + encodedValue;
    } else {
        // After the section's last non-blank line, so blank lines before the next section stay there.
        size_t at = body->second;
        while (at > body->first && Trim(t.Lines[at - 1].Text).empty())
            --at;
        // Only the file's last line can lack an end-of-line, so this applies only when the section
        // ends the file.
        if (at > 0 && t.Lines[at - 1].Eol.empty())
            t.Lines[at - 1].Eol = t.Eol;
        t.Lines.insert(t.Lines.begin() + static_cast<std::ptrdiff_t>(at),
                       TLine{encodedKey + "=" + encodedValue, t.Eol});
    }
    // The whole file is rewritten even for one changed line; this throws if the file or its
    // directory is read-only.
    ReplaceFileAtomically(FFileName, t.Serialize());
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    // Stored as 1 or 0, which ReadBool reads back as an integer.
    WriteString(section, key, value ? "1" : "0");
}
