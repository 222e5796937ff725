// virtual-encoder: places, removes, inspects and faults the virtual encoder's card from the command line.
#include "EncoderFolderUnit.h"
#include "FileSystemUnit.h"
#include "IntegerTextUnit.h"
#include "MifareCardUnit.h"
#include "VirtualEncoderUnit.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Printed by the help command, and after a usage error when no command was given at all.
const char* const kUsage =
    "usage: virtual-encoder COMMAND [ARGUMENTS]\n"
    "  status                         encoder, ports, card and session\n"
    "  place --blank [--4k] [--uid HEX]\n"
    "                                 put a factory-fresh card (1K unless --4k; UID of 8 hex digits)\n"
    "  place FILE                     put the card of a raw .mfd image (1024 or 4096 bytes)\n"
    "  remove                         take the card away\n"
    "  dump                           blocks in hex, each trailer's keys and access conditions\n"
    "  unplug | plug                  disconnect or connect the encoder\n"
    "  ports LIST                     serial ports the encoder answers on, e.g. 0,1,2 or none\n"
    "  fail FUNCTION STATUS [TEXT]    the next call of FUNCTION answers STATUS (and leaves TEXT in its "
    "buffer)\n"
    "  delay MS                       every call waits MS milliseconds first\n"
    "  calls                          print the call journal and empty it\n"
    "  hotel CODE [TEXT]              show or set the hotel key-card text of a lock code\n"
    "  cabinet CODE [TEXT]            show or set the cabinet card text of a lock code\n"
    "  reader CODE [TEXT]             show or set the QxK-Echo reader's data of a lock code\n"
    "  texts                          every stored key-card, cabinet and reader text\n";

// Thrown for a malformed command line. main answers it with exit code 2 and a hint, while every
// other std::exception exits with 1.
class EUsage : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws EUsage naming `what` when TryStrToIntDecimal rejects the text, so callers only ever get a
// parsed value.
int32_t NumberArgument(const std::string& text, const char* what) {
    auto value = TryStrToIntDecimal(text);
    if (!value)
        throw EUsage(std::string(what) + " must be a decimal integer, not \"" + text + "\"");
    return *value;
}

// Each byte becomes its two-digit HexText form, joined by single spaces, giving 16 groups for a
// 16-byte block.
std::string Spaced(const TBlock& block) {
    std::string text;
    for (size_t i = 0; i < block.size(); ++i)
        text += (i ? " " : "") + HexText(&block[i], 1);
    return text;
}

// Any mask other than the three key combinations, including no key at all, prints as "never".
std::string KeysText(uint8_t mask) {
    switch (mask) {
    case kKeyA:
        return "A";
    case kKeyB:
        return "B";
    case kKeyAB:
        return "A|B";
    default:
        return "never";
    }
}

// Spells the low three bits of a condition as C1C2C3, most significant first. For example, 5 gives
// "101" and 3 gives "011".
std::string ConditionBits(int condition) {
    return std::string{static_cast<char>('0' + ((condition >> 2) & 1)),
                       static_cast<char>('0' + ((condition >> 1) & 1)),
                       static_cast<char>('0' + (condition & 1))};
}

// Returns nullopt both when there is no image and when the image has the wrong size. Only in the
// second case is `refusal` filled in, so callers can tell an absent card (empty refusal) from a
// refused file.
std::optional<TMifareCard> LoadCard(TEncoderFolder& folder, std::string* refusal = nullptr) {
    auto image = folder.LoadCardImage();
    if (!image)
        return std::nullopt;
    auto card = TMifareCard::FromImage(*image);
    if (!card && refusal != nullptr)
        *refusal = "card.mfd has " + std::to_string(image->size()) +
                   " bytes: refused as no card (a card image has 1024 or 4096 bytes)";
    return card;
}

// Run calls this under the folder lock, so the state and card image it prints belong together.
void Status(TEncoderFolder& folder) {
    TEncoderState state = folder.LoadState();
    std::cout << "folder: " << folder.Directory() << "\n";
    std::cout << "encoder: " << (state.Plugged ? "plugged" : "unplugged") << "\n";
    std::cout << "ports: " << PortListText(state.Ports) << "\n";
    std::cout << "open port: " << (state.OpenPort < 0 ? std::string("none") : std::to_string(state.OpenPort))
              << "\n";
    std::cout << "delay: " << state.DelayMs << " ms\n";
    std::cout << "pending faults:";
    if (state.Faults.empty())
        std::cout << " none";
    for (const auto& [function, status] : state.Faults) {
        std::cout << " " << function << "=" << status;
        if (auto text = state.FaultTexts.find(function); text != state.FaultTexts.end())
            std::cout << " \"" << text->second << "\"";
    }
    std::cout << "\n";
    std::string refusal;
    // A wrong-sized card.mfd prints its refusal text instead of "none".
    auto card = LoadCard(folder, &refusal);
    if (card)
        std::cout << "card: " << (card->Is4K() ? "4K" : "1K") << ", UID " << card->Uid() << "\n";
    else
        std::cout << "card: " << (refusal.empty() ? "none" : refusal) << "\n";
    std::cout << "session: ";
    // The session counts only when its UID matches the card now present. A selection left over
    // from a removed or replaced card therefore shows as idle.
    if (card && state.SelectedUid == card->Uid()) {
        std::cout << "selected";
        if (state.AuthSector >= 0)
            std::cout << ", sector " << state.AuthSector << " authenticated with key " << state.AuthKey;
    } else if (card && state.HaltedUid == card->Uid()) {
        std::cout << "halted";
    } else {
        std::cout << "idle";
    }
    std::cout << "\n";
    std::cout << "loaded key: " << (state.LoadedKey.empty() ? "none" : state.LoadedKey) << "\n";
}

// Throws when no usable card is present, reusing LoadCard's refusal text when there is one.
void Dump(TEncoderFolder& folder) {
    std::string refusal;
    auto card = LoadCard(folder, &refusal);
    if (!card)
        throw std::runtime_error(refusal.empty() ? "no card on the encoder" : refusal);
    std::cout << (card->Is4K() ? "4K" : "1K") << " card, UID " << card->Uid() << "\n";
    // Prints every block of the sector, ending with its trailer, and then decodes that trailer.
    for (int sector = 0; sector < card->SectorCount(); ++sector) {
        std::cout << "sector " << sector << "\n";
        int first = card->FirstBlockOf(sector), trailer = card->TrailerOf(sector);
        for (int block = first; block <= trailer; ++block) {
            std::printf("  block %3d  %s\n", block, Spaced(card->RawBlock(block)).c_str());
            std::fflush(stdout);
        }
        // Trailer layout as printed: bytes 0-5 hold Key A, bytes 6-9 the access bits and bytes
        // 10-15 Key B. Only bytes 6 to 8 feed DecodeAccessBits.
        TBlock t = card->RawBlock(trailer);
        std::cout << "  Key A " << HexText(t.data(), 6) << "  access bits " << HexText(t.data() + 6, 4)
                  << "  Key B " << HexText(t.data() + 10, 6) << "\n";
        auto conditions = DecodeAccessBits(t[6], t[7], t[8]);
        // Inconsistent access bits leave nothing to decode, so the per-group lines are skipped for
        // this sector.
        if (!conditions) {
            std::cout << "  access bits inconsistent: the sector is blocked\n";
            continue;
        }
        for (int group = 0; group < 3; ++group) {
            TDataAccess access = DataAccess((*conditions)[group]);
            // A 4-block sector has one block per access group. Larger sectors give each group five
            // blocks, so a sector starting at block 128 has group 1 at blocks 133-137.
            std::string blocks = card->BlocksIn(sector) == 4
                                     ? "block " + std::to_string(first + group)
                                     : "blocks " + std::to_string(first + group * 5) + "-" +
                                           std::to_string(first + group * 5 + 4);
            if (sector == 0 && group == 0)
                blocks += " (manufacturer block, read-only)";
            std::cout << "  " << blocks << ": C1C2C3 " << ConditionBits((*conditions)[group]) << ", read "
                      << KeysText(access.Read) << ", write " << KeysText(access.Write) << "\n";
        }
        // Condition index 3 is the trailer's own access group. The line always shows Key A as
        // unreadable.
        TTrailerAccess access = TrailerAccess((*conditions)[3]);
        std::cout << "  trailer: C1C2C3 " << ConditionBits((*conditions)[3]) << ", Key A read never, write "
                  << KeysText(access.KeyAWrite) << "; access bits read " << KeysText(access.AccessRead)
                  << ", write " << KeysText(access.AccessWrite) << "; Key B read "
                  << KeysText(access.KeyBRead) << ", write " << KeysText(access.KeyBWrite) << "\n";
    }
}

// Needs exactly 8 characters that ParseHex accepts as 4 bytes. A shorter or longer string is
// refused even if its hex is valid.
std::array<uint8_t, 4> UidArgument(const std::string& text) {
    auto bytes = ParseHex(text.c_str(), 4);
    if (!bytes || text.size() != 8)
        throw EUsage("--uid takes 8 hex digits (a 4-byte UID), not \"" + text + "\"");
    std::array<uint8_t, 4> uid{};
    std::memcpy(uid.data(), bytes->data(), 4);
    return uid;
}

// The image is built or read and checked before the folder lock is taken. Only the save and the
// session reset happen under the lock.
void Place(TEncoderFolder& folder, const std::vector<std::string>& args) {
    std::string image;
    if (!args.empty() && args[0] == "--blank") {
        bool is4K = false;
        std::optional<std::array<uint8_t, 4>> uid;
        // The --4k and --uid options may come in either order. A --uid with no following value
        // falls through to the error.
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--4k")
                is4K = true;
            else if (args[i] == "--uid" && i + 1 < args.size())
                uid = UidArgument(args[++i]);
            else
                throw EUsage("place --blank takes --4k and --uid HEX, not \"" + args[i] + "\"");
        }
        // Without --uid, each UID byte is the low 8 bits of one std::random_device draw.
        if (!uid) {
            std::random_device random;
            uid = std::array<uint8_t, 4>{};
            for (auto& b : *uid)
                b = static_cast<uint8_t>(random());
        }
        image = TMifareCard::Blank(is4K, *uid).Image();
    } else if (args.size() == 1) {
        auto file = ReadWholeFile(args[0]);
        if (!file)
            throw std::runtime_error("cannot read " + args[0]);
        // FromImage is used here only as a size check, so a file of any other length is refused
        // before anything is saved.
        if (!TMifareCard::FromImage(*file))
            throw std::runtime_error(args[0] + " has " + std::to_string(file->size()) +
                                     " bytes; a card image has 1024 (1K) or 4096 (4K)");
        image = *file;
    } else {
        throw EUsage("place takes --blank [--4k] [--uid HEX] or one .mfd file");
    }
    auto lock = folder.Lock();
    folder.SaveCardImage(image);
    TEncoderState state = folder.LoadState();
    // A new card must not inherit the previous card's selection, halt or authentication, so the
    // session is dropped and saved with the image.
    state.DropSession();
    folder.SaveState(state);
    std::cout << "card placed, UID " << TMifareCard::FromImage(image)->Uid() << "\n";
}

// Hotel lock code 30 keeps its text on the MIFARE card; the command reads and writes the blocks directly.
void HotelCardText(TEncoderFolder& folder, const std::optional<std::string>& text) {
    // Text has already taken the folder lock. This function reads and writes raw blocks, which
    // bypasses keys and access conditions, and it leaves the session state untouched.
    auto card = LoadCard(folder);
    if (!card)
        throw std::runtime_error("no card on the encoder");
    // Capacity is the number of hotel blocks times the block size. The text is cut at its first
    // NUL when read and padded with NULs when written.
    const size_t capacity = std::size(kHotelCardBlocks) * TMifareCard::BlockSize;
    if (!text) {
        std::string bytes;
        for (int32_t block : kHotelCardBlocks) {
            TBlock data = card->RawBlock(block);
            bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
        }
        std::cout << bytes.substr(0, bytes.find('\0')) << "\n";
        return;
    }
    if (text->size() > capacity)
        throw std::runtime_error("a hotel card text on the card holds at most 96 bytes");
    // The NUL padding overwrites every hotel block, so a shorter text also clears what a longer
    // earlier text left behind.
    std::string padded = *text + std::string(capacity - text->size(), '\0');
    for (size_t i = 0; i < std::size(kHotelCardBlocks); ++i) {
        TBlock data{};
        std::memcpy(data.data(), padded.data() + i * TMifareCard::BlockSize, TMifareCard::BlockSize);
        card->SetRawBlock(kHotelCardBlocks[i], data);
    }
    folder.SaveCardImage(card->Image());
}

// Any family other than hotel or cabinet is treated as reader. Run calls this only with those
// three names.
void Text(TEncoderFolder& folder, const std::string& family, const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2)
        throw EUsage(family + " takes a lock code and an optional text");
    int32_t code = NumberArgument(args[0], "the lock code");
    TTextFamily kind = family == "hotel"     ? TTextFamily::Hotel
                       : family == "cabinet" ? TTextFamily::Cabinet
                                             : TTextFamily::Reader;
    bool known = kind == TTextFamily::Hotel     ? IsHotelLockCode(code)
                 : kind == TTextFamily::Cabinet ? IsCabinetLockCode(code)
                                                : IsReaderLockCode(code);
    // The lock code must belong to the chosen family's set. The sets overlap, so a code can be
    // valid for both hotel and cabinet.
    if (!known)
        throw EUsage("lock code " + args[0] + " is not one of the " + family + " lock codes");
    auto lock = folder.Lock();
    std::optional<std::string> text;
    if (args.size() == 2)
        text = args[1];
    // Hotel code 30 keeps its text on the card, not in a text file, so it goes to HotelCardText
    // while still holding the lock.
    if (kind == TTextFamily::Hotel && code == 30)
        return HotelCardText(folder, text);
    if (text)
        folder.SaveText(kind, code, *text);
    else
        std::cout << folder.LoadText(kind, code).value_or("") << "\n";
}

// Lists every .txt file in the folder in sorted order. The part of the name before the first '-'
// is the family, and the rest up to ".txt" is the code.
void Texts(TEncoderFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Directory())) {
        std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        std::string family = name.substr(0, name.find('-'));
        // For "hotel-7.txt", find('-') is 5, so the code is substr(6, 11 - 4 - 5 - 1), which is
        // "7".
        std::string code = name.substr(name.find('-') + 1, name.size() - 4 - name.find('-') - 1);
        std::cout << family << " " << code << ": " << ReadWholeFile(folder.Directory() + name).value_or("")
                  << "\n";
    }
}

// The folder is located from the program's directory. Most commands take the folder lock for their
// own scope, while place and the text commands lock inside their helpers.
int Run(const std::vector<std::string>& args) {
    if (args.empty())
        throw EUsage("no command given");
    TEncoderFolder folder(EncoderFolderPath(ProgramDirectory()));
    const std::string& command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Shared check for the commands that take no arguments.
    auto noArguments = [&] {
        if (!rest.empty())
            throw EUsage(command + " takes no arguments");
    };
    if (command == "status") {
        noArguments();
        auto lock = folder.Lock();
        Status(folder);
    } else if (command == "place") {
        Place(folder, rest);
    } else if (command == "remove") {
        noArguments();
        auto lock = folder.Lock();
        folder.RemoveCard();
        TEncoderState state = folder.LoadState();
        // Removing the card also drops the session, so no selection or authentication outlives it.
        state.DropSession();
        folder.SaveState(state);
    } else if (command == "dump") {
        noArguments();
        auto lock = folder.Lock();
        Dump(folder);
    } else if (command == "unplug" || command == "plug") {
        noArguments();
        auto lock = folder.Lock();
        TEncoderState state = folder.LoadState();
        // Only the Plugged flag changes. A recorded open port is kept across unplug and plug.
        state.Plugged = command == "plug";
        folder.SaveState(state);
    } else if (command == "ports") {
        if (rest.size() != 1)
            throw EUsage("ports takes one list, e.g. 0,1,2 or none");
        auto lock = folder.Lock();
        TEncoderState state = folder.LoadState();
        // ParsePortList writes the new list straight into state.Ports, and the state is saved only
        // when parsing succeeds.
        if (!ParsePortList(rest[0], state.Ports))
            throw EUsage("ports takes port numbers separated by commas, or none; not \"" + rest[0] + "\"");
        folder.SaveState(state);
    } else if (command == "fail") {
        if (rest.size() != 2 && rest.size() != 3)
            throw EUsage("fail takes a function name, a status and an optional buffer text");
        // A fault text containing CR or LF is refused as a usage error.
        if (rest.size() == 3 && rest[2].find_first_of("\r\n") != std::string::npos)
            throw EUsage("the buffer text of a fault must be one line");
        if (!IsEncoderFunction(rest[0]))
            throw EUsage("\"" + rest[0] + "\" is not a function of the encoder libraries");
        int32_t status = NumberArgument(rest[1], "the status");
        auto lock = folder.Lock();
        TEncoderState state = folder.LoadState();
        // A fault replaces any pending fault for the same function. Giving no text also removes a
        // text left by an earlier fail.
        state.Faults[rest[0]] = status;
        if (rest.size() == 3)
            state.FaultTexts[rest[0]] = rest[2];
        else
            state.FaultTexts.erase(rest[0]);
        folder.SaveState(state);
    } else if (command == "delay") {
        if (rest.size() != 1)
            throw EUsage("delay takes milliseconds");
        int32_t ms = NumberArgument(rest[0], "the delay");
        // Only non-negative delays are accepted. Zero turns the wait off, because Run waits only
        // for a positive delay.
        if (ms < 0)
            throw EUsage("the delay cannot be negative");
        auto lock = folder.Lock();
        TEncoderState state = folder.LoadState();
        state.DelayMs = ms;
        folder.SaveState(state);
    } else if (command == "calls") {
        noArguments();
        auto lock = folder.Lock();
        // TakeCalls yields the journal that Run appends to, and empties it.
        std::cout << folder.TakeCalls();
    } else if (command == "hotel" || command == "cabinet" || command == "reader") {
        Text(folder, command, rest);
    } else if (command == "texts") {
        noArguments();
        auto lock = folder.Lock();
        Texts(folder);
    } else if (command == "help" || command == "--help") {
        std::cout << kUsage;
    } else {
        throw EUsage("unknown command \"" + command + "\"");
    }
    return 0;
}

} // namespace

// Turns argv (after the program name) into the argument list. Usage errors exit with 2 and
// anything else with 1, and the full usage is printed only when no argument was given.
int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsage& e) {
        std::cerr << "virtual-encoder: " << e.what() << "\n"
                  << (argc < 2 ? kUsage : "run \"virtual-encoder help\" for the commands\n");
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "virtual-encoder: " << e.what() << "\n";
        return 1;
    }
}
