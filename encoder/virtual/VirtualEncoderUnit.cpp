/*
 * Emulates the encoder libraries' calls on a MIFARE card image and a state kept in an encoder
 * folder. Every public call goes through TVirtualEncoder::Run: it takes turns with other threads
 * on one process-wide folder object, waits out the configured delay, and takes the folder lock. It
 * then fires a pending fault, refuses calls on an unplugged or closed device, or else hands a
 * TCall with the loaded card to the call's body. Run then saves a changed card, saves the state
 * only if its serialized form changed, and journals the call and its status. Block access follows
 * m1_hiselect, then st_loadkey and m1_authkey, then st_rdcard or st_wrcard.
 */
#include "VirtualEncoderUnit.h"

#include "CabinetChecksumUnit.h"
#include "EncoderFolderUnit.h"
#include "FileSystemUnit.h"
#include "MifareCardUnit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <sys/prctl.h>

using namespace VirtualStatus;

// Lives for the body of one Run. Folder and State refer to Run's objects, Card is parsed from the
// image, and CardChanged tells Run to save Card's image afterwards.
struct TVirtualEncoder::TCall {
    TEncoderFolder& Folder;
    TEncoderState& State;
    std::optional<TMifareCard> Card;
    bool CardChanged = false;

    // A selection counts only while its UID matches the card now present, so replacing the card
    // silently ends the session.
    bool IsSelected() const { return Card && !State.SelectedUid.empty() && State.SelectedUid == Card->Uid(); }
};

namespace {

// The function names accepted by IsEncoderFunction, and so the only names the fail command can
// target.
const char* const kFunctions[] = {"dev_opencom",  "dev_closecom", "dev_openbuzz", "st_loadkey",
                                  "m1_halt",      "m1_hiselect",  "m1_authkey",   "st_rdcard",
                                  "st_wrcard",    "st_rdkeycard", "st_wrkeycard", "st_cancelkey",
                                  "qx50x_rdcard", "qx50x_wrcard"};

// Key A that the hotel path requires in each hotel sector.
const TSectorKey kTransportKey = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::string Int(int32_t value) {
    return std::to_string(value);
}

// Writes `text` and a NUL into a buffer of `capacity` bytes, cutting the text to fit.
void Answer(char* buffer, const std::string& text, size_t capacity) {
    // Needs capacity of at least one. With capacity 51 and a 60-character text, 50 bytes are
    // copied and the NUL goes at index 50.
    size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// One folder object per library in a process, kept between calls; threads calling at once take turns.
struct TProcessFolder {
    std::mutex Turn;
    std::optional<TEncoderFolder> Folder;
};

// A function-local static, created once per loaded module on first use.
TProcessFolder& ProcessFolder() {
    static TProcessFolder shared;
    return shared;
}

// Tests switch the folder between cases, so the object follows the path the call names.
TEncoderFolder& FolderAt(TProcessFolder& shared, const std::string& directory) {
    // Any other directory replaces the object, which invalidates earlier pointers to it. That is
    // why Run fetches the folder again after each unlocked wait.
    if (!shared.Folder || shared.Folder->Directory() != directory) {
        shared.Folder.reset();
        shared.Folder.emplace(directory);
    }
    return *shared.Folder;
}

timespec MonotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

bool IsBefore(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Normalizes carries in both directions. A tv_nsec of 900000000 plus 300000000 gives one more
// second and 200000000 ns. A tv_nsec of 100000 minus 300000 gives one second less and 999800000
// ns.
timespec AddNanoseconds(timespec time, long long ns) {
    long long total = static_cast<long long>(time.tv_nsec) + ns;
    time.tv_sec += static_cast<time_t>(total / 1000000000LL);
    total %= 1000000000LL;
    if (total < 0) {
        total += 1000000000LL;
        time.tv_sec -= 1;
    }
    time.tv_nsec = static_cast<long>(total);
    return time;
}

// Waking from a sleep lands up to a few tenths of a millisecond late here, more than hardware would; so
// the wait sleeps (absolute deadline, 1 ns timer slack) to shortly before the deadline and watches the clock
// for the rest.
void WaitUntil(timespec start, int32_t ms) {
    // The last 0.3 ms before the deadline are spent spinning on the clock instead of sleeping.
    constexpr long long kWatchedNs = 300000;
    const timespec deadline = AddNanoseconds(start, static_cast<long long>(ms) * 1000000LL);
    const timespec wake = AddNanoseconds(deadline, -kWatchedNs);
    // If the wake point has already passed, the sleep is skipped and only the spin remains.
    if (IsBefore(MonotonicNow(), wake)) {
        // PR_GET_TIMERSLACK returns the current slack, which is restored after the sleep when it
        // is positive.
        int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        // An absolute deadline lets a sleep interrupted by a signal restart without drifting.
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
        if (slack > 0)
            ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
    }
    while (IsBefore(MonotonicNow(), deadline)) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

// Callers pass 51-byte buffers.
constexpr size_t kBufferSize = 51;

// Parses six hex bytes into a sector key. It returns nullopt when ParseHex refuses the text, which
// AuthKey then answers with WrongKey.
std::optional<TSectorKey> KeyOf(const std::string& hex) {
    auto bytes = ParseHex(hex.c_str(), 6);
    if (!bytes)
        return std::nullopt;
    TSectorKey key{};
    std::memcpy(key.data(), bytes->data(), 6);
    return key;
}

// The hotel key-card text on a MIFARE card, read or written as the door-lock library does: it selects
// the card itself and authenticates sectors 1 and 2 with Key A, the transport key.
int32_t AuthenticateHotelSectors(TVirtualEncoder::TCall& call) {
    // Selects the card and clears any halt and sector authentication before checking keys. Even on
    // success AuthSector stays -1, so a later st_rdcard needs its own m1_authkey.
    if (!call.Card)
        return NoCard;
    call.State.HaltedUid.clear();
    call.State.SelectedUid = call.Card->Uid();
    call.State.AuthSector = -1;
    for (int32_t block : kHotelCardBlocks)
        if (!call.Card->KeyMatches(call.Card->SectorOf(block), TMifareKey::A, kTransportKey)) {
            // A key mismatch ends the selection, so the state Run saves shows no session.
            call.State.DropSelection();
            return WrongKey;
        }
    return Ok;
}

int32_t WriteHotelText(TVirtualEncoder::TCall& call, const std::string& text) {
    const size_t capacity = std::size(kHotelCardBlocks) * TMifareCard::BlockSize;
    // The length is checked before authentication, so a text that is too long changes neither the
    // card nor the session.
    if (text.size() > capacity)
        return LengthError;
    int32_t status = AuthenticateHotelSectors(call);
    if (status != Ok)
        return status;
    std::string padded = text + std::string(capacity - text.size(), '\0');
    // Writes go to a copy, so a failed block write leaves call.Card as it was. CardChanged stays
    // false and nothing is saved.
    TMifareCard card = *call.Card;
    for (size_t i = 0; i < std::size(kHotelCardBlocks); ++i) {
        TBlock data{};
        std::memcpy(data.data(), padded.data() + i * TMifareCard::BlockSize, TMifareCard::BlockSize);
        if (card.WriteBlock(kHotelCardBlocks[i], TMifareKey::A, data) != TMifareCard::TResult::Ok)
            return WriteFailed;
    }
    call.Card = card;
    call.CardChanged = true;
    return Ok;
}

int32_t ReadHotelText(TVirtualEncoder::TCall& call, std::string& text) {
    int32_t status = AuthenticateHotelSectors(call);
    if (status != Ok)
        return status;
    std::string bytes;
    for (int32_t block : kHotelCardBlocks) {
        TBlock data{};
        if (call.Card->ReadBlock(block, TMifareKey::A, data) != TMifareCard::TResult::Ok)
            return ReadFailed;
        bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
    }
    // The text ends at the first NUL. A card whose hotel blocks start with a NUL reads as
    // BlankCard.
    text = bytes.substr(0, bytes.find('\0'));
    return text.empty() ? BlankCard : Ok;
}

} // namespace

// Codes 10, 15 and 20 appear in both the hotel and the cabinet sets.
bool IsHotelLockCode(int32_t lockCode) {
    return lockCode == 7 || lockCode == 20 || lockCode == 30 || lockCode == 10 || lockCode == 14 ||
           lockCode == 15;
}

bool IsCabinetLockCode(int32_t lockCode) {
    return lockCode == 10 || lockCode == 20 || lockCode == 23 || lockCode == 15;
}

bool IsReaderLockCode(int32_t lockCode) {
    return lockCode == 22;
}

bool IsEncoderFunction(const std::string& name) {
    for (const char* function : kFunctions)
        if (name == function)
            return true;
    return false;
}

// Renders a caller's buffer for the journal. Backslash and quote are escaped, and control bytes
// and DEL become \xHH, so "a", newline, "b" appears as "a\x0Ab". A null pointer prints NULL
// without quotes.
std::string QuoteBuffer(const char* buffer) {
    if (buffer == nullptr)
        return "NULL";
    std::string text = "\"";
    for (const char* p = buffer; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\' || c == '"') {
            text += '\\';
            text += *p;
        } else if (c < 0x20 || c == 0x7F) {
            // Five bytes hold the four characters of "\xHH" plus the NUL.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        } else {
            text += *p;
        }
    }
    return text + "\"";
}

std::string ModuleDirectory() {
    // The module stays where it is while loaded, so it is looked up once.
    static const std::string directory = [] {
        Dl_info info{};
        // dladdr on this function gives the path of the module that contains it. If that fails, or
        // the name has no slash, the program directory is used instead.
        if (::dladdr(reinterpret_cast<void*>(&ModuleDirectory), &info) == 0 || info.dli_fname == nullptr ||
            std::strchr(info.dli_fname, '/') == nullptr)
            return ProgramDirectory();
        return DirectoryOf(info.dli_fname);
    }();
    return directory;
}

// `arguments` is evaluated only after the body, so the journal shows the buffers as the call left
// them. Any exception turns into Failed.
int32_t TVirtualEncoder::Run(const char* function, char* buffer,
                             const std::function<std::string()>& arguments,
                             const std::function<int32_t(TCall&)>& body) {
    try {
        // The delay counts from the call's start, so the work before the wait does not lengthen it.
        const timespec start = MonotonicNow();
        // Folder path for this instance's library directory. Instances for different directories
        // share the one process object and replace it by turns.
        const std::string directory = EncoderFolderPath(FLibraryDirectory);
        TProcessFolder& shared = ProcessFolder();
        std::unique_lock<std::mutex> turn(shared.Turn);
        TEncoderFolder* folder = &FolderAt(shared, directory);
        // Waiting outside the lock lets the command and other processes act meanwhile, as on hardware.
        auto waitUnlocked = [&](int32_t delay) {
            turn.unlock();
            WaitUntil(start, delay);
            turn.lock();
            folder = &FolderAt(shared, directory);
        };
        std::optional<TFolderLock> lock;
        // When UnlockedDelay gives a positive delay, the wait happens before the folder lock is
        // taken. Otherwise the lock is taken, DelayMs is read, and the lock is released again for
        // the wait if that delay is positive.
        if (auto delay = folder->UnlockedDelay(); delay && *delay > 0) {
            waitUnlocked(*delay);
            lock.emplace(folder->Lock());
        } else {
            lock.emplace(folder->Lock());
            if (int32_t current = folder->LoadState().DelayMs; current > 0) {
                lock.reset();
                waitUnlocked(current);
                lock.emplace(folder->Lock());
            }
        }
        TEncoderState state = folder->LoadState();
        // Snapshot used to save the state only when the call actually changed it.
        const std::string before = state.Serialize();
        int32_t status = Ok;
        auto fault = state.Faults.find(function);
        bool serialPortCall =
            std::strcmp(function, "dev_opencom") == 0 || std::strcmp(function, "dev_closecom") == 0;
        // A pending fault fires once and is removed. It takes precedence over the plugged and port
        // checks, and the body never runs.
        if (fault != state.Faults.end()) {
            status = fault->second;
            state.Faults.erase(fault);
            auto text = state.FaultTexts.find(function);
            if (text != state.FaultTexts.end()) {
                if (buffer != nullptr)
                    Answer(buffer, text->second, std::strlen(buffer) + 1);
                state.FaultTexts.erase(text);
            }
        } else if (FLibrary == TEncoderLibrary::Qxusb && !state.Plugged) {
            status = NoUsbDevice;
        } else if (FLibrary == TEncoderLibrary::Tamrex && !serialPortCall &&
                   (state.OpenPort < 0 || !state.Plugged)) {
            status = CommError;
        } else {
            TCall call{*folder, state, std::nullopt};
            if (auto image = folder->LoadCardImage())
                call.Card = TMifareCard::FromImage(*image);
            // Without a usable card, the session is dropped before the body runs.
            if (!call.Card)
                state.DropSession();
            status = body(call);
            if (call.CardChanged)
                folder->SaveCardImage(call.Card->Image());
        }
        if (state.Serialize() != before)
            folder->SaveState(state);
        // Every call is journaled, faulted or refused ones included, prefixed by its library's
        // name.
        folder->AppendCall(std::string(FLibrary == TEncoderLibrary::Qxusb ? "qxusbapi " : "tamrexapi ") +
                           function + "(" + arguments() + ") = " + Int(status));
        return status;
    } catch (...) {
        return Failed;
    }
}

int32_t TVirtualEncoder::OpenCom(int32_t port, int32_t baud) {
    return Run(
        "dev_opencom", nullptr, [&] { return Int(port) + ", " + Int(baud); },
        [&](TCall& call) {
            // Fails unless the encoder is plugged, baud is 9600 and the port is in the configured
            // list. Run lets this call through even when unplugged, so the body itself answers
            // Failed.
            const auto& ports = call.State.Ports;
            if (!call.State.Plugged || baud != 9600 ||
                std::find(ports.begin(), ports.end(), port) == ports.end())
                return Failed;
            call.State.OpenPort = port;
            return Ok;
        });
}

int32_t TVirtualEncoder::CloseCom() {
    return Run(
        "dev_closecom", nullptr, [] { return std::string(); },
        [](TCall& call) {
            // Always succeeds and clears the open port, even when none was open.
            call.State.OpenPort = -1;
            return Ok;
        });
}

int32_t TVirtualEncoder::OpenBuzz(int32_t lockCode) {
    return Run(
        "dev_openbuzz", nullptr, [&] { return Int(lockCode); }, [](TCall&) { return Ok; });
}

int32_t TVirtualEncoder::LoadKey(int32_t lockCode, int32_t mode, char* key) {
    return Run(
        "st_loadkey", nullptr, [&] { return Int(lockCode) + ", " + Int(mode) + ", " + QuoteBuffer(key); },
        [&](TCall& call) {
            // A null key is answered with Failed before the lock code is checked. Only code 30
            // takes a key.
            if (key == nullptr)
                return Failed;
            if (lockCode != 30)
                return CardTypeNotSupported;
            auto bytes = ParseHex(key, 6);
            if (!bytes)
                return DataError;
            // The key is stored re-encoded from its parsed bytes and stays loaded across calls
            // until the next st_loadkey.
            call.State.LoadedKey = HexText(reinterpret_cast<const uint8_t*>(bytes->data()), 6);
            return Ok;
        });
}

int32_t TVirtualEncoder::Halt() {
    return Run(
        "m1_halt", nullptr, [] { return std::string(); },
        [](TCall& call) {
            if (!call.Card)
                return NoCard;
            // Halting an unselected card still answers Ok but records no halt.
            if (call.IsSelected()) {
                call.State.HaltedUid = call.Card->Uid();
                call.State.DropSelection();
            }
            return Ok;
        });
}

int32_t TVirtualEncoder::HiSelect(int32_t mode, char* serial) {
    return Run(
        "m1_hiselect", serial, [&] { return Int(mode) + ", " + QuoteBuffer(serial); },
        [&](TCall& call) {
            // Only modes 0x26 and 0x52 are accepted. 0x26 is refused for a halted card, while 0x52
            // selects it again.
            if (serial == nullptr || (mode != 0x26 && mode != 0x52))
                return Failed;
            if (!call.Card)
                return NoCard;
            // A halted card answers only the wake-up request.
            if (mode == 0x26 && call.State.HaltedUid == call.Card->Uid())
                return NoCard;
            call.State.HaltedUid.clear();
            call.State.SelectedUid = call.Card->Uid();
            // A new selection always discards any earlier sector authentication.
            call.State.AuthSector = -1;
            Answer(serial, call.Card->Uid(), kBufferSize);
            return Ok;
        });
}

int32_t TVirtualEncoder::AuthKey(int32_t keyMode, char* serial, int32_t block) {
    return Run(
        "m1_authkey", nullptr, [&] { return Int(keyMode) + ", " + QuoteBuffer(serial) + ", " + Int(block); },
        [&](TCall& call) {
            if (serial == nullptr || (keyMode != 0x60 && keyMode != 0x61))
                return Failed;
            if (!call.Card)
                return NoCard;
            if (!call.IsSelected())
                return AuthFailed;
            // The checks run in a fixed order: arguments, card, selection, block address, serial,
            // key. Each failure after the selection check also ends the selection.
            if (!call.Card->HasBlock(block)) {
                call.State.DropSelection();
                return AddressError;
            }
            auto serialBytes = ParseHex(serial, 4);
            // The serial must be exactly 8 hex digits. It is compared after a round trip through
            // HexText, so it matches the stored UID in that normalized form.
            if (std::strlen(serial) != 8 || !serialBytes ||
                HexText(reinterpret_cast<const uint8_t*>(serialBytes->data()), 4) != call.Card->Uid()) {
                call.State.DropSelection();
                return WrongSerial;
            }
            // Key mode 0x60 means Key A and 0x61 means Key B. The key checked is the one
            // st_loadkey stored, not one passed to this call.
            TMifareKey type = keyMode == 0x60 ? TMifareKey::A : TMifareKey::B;
            auto key = KeyOf(call.State.LoadedKey);
            int sector = call.Card->SectorOf(block);
            if (!key || !call.Card->KeyMatches(sector, type, *key)) {
                call.State.DropSelection();
                return WrongKey;
            }
            call.State.AuthSector = sector;
            call.State.AuthKey = type == TMifareKey::A ? 'A' : 'B';
            return Ok;
        });
}

namespace {

// The checks a block read or write shares: card, address, authentication of the block's sector.
int32_t CheckBlockAccess(TVirtualEncoder::TCall& call, int32_t block, int32_t length) {
    // Length must be 1 to 16 bytes, the size of one block.
    if (length < 1 || length > 16)
        return LengthError;
    if (!call.Card)
        return NoCard;
    if (!call.Card->HasBlock(block))
        return AddressError;
    // Missing authentication leaves the selection in place, but a block from another sector ends
    // it.
    if (!call.IsSelected() || call.State.AuthSector < 0)
        return NotAuthenticated;
    if (call.Card->SectorOf(block) != call.State.AuthSector) {
        call.State.DropSelection();
        return NotAuthenticated;
    }
    return Ok;
}

TMifareKey AuthKeyOf(const TEncoderState& state) {
    return state.AuthKey == 'B' ? TMifareKey::B : TMifareKey::A;
}

} // namespace

int32_t TVirtualEncoder::ReadCard(int32_t lockCode, int32_t block, int32_t length, char* buffer) {
    return Run(
        "st_rdcard", buffer,
        [&] { return Int(lockCode) + ", " + Int(block) + ", " + Int(length) + ", " + QuoteBuffer(buffer); },
        [&](TCall& call) {
            if (buffer == nullptr)
                return Failed;
            // Reader lock code 22 answers with the stored reader text and needs neither card nor
            // authentication.
            if (IsReaderLockCode(lockCode)) {
                auto text = call.Folder.LoadText(TTextFamily::Reader, lockCode);
                if (!text)
                    return NoCard;
                Answer(buffer, *text, kBufferSize);
                return Ok;
            }
            if (lockCode != 30)
                return CardTypeNotSupported;
            int32_t status = CheckBlockAccess(call, block, length);
            if (status != Ok)
                return status;
            TBlock data{};
            if (call.Card->ReadBlock(block, AuthKeyOf(call.State), data) != TMifareCard::TResult::Ok)
                return ReadFailed;
            // Returns the first `length` bytes in hex, so a length of 4 yields 8 hex digits.
            Answer(buffer, HexText(data.data(), static_cast<size_t>(length)), kBufferSize);
            return Ok;
        });
}

int32_t TVirtualEncoder::WriteCard(int32_t lockCode, int32_t block, int32_t length, char* data) {
    return Run(
        "st_wrcard", nullptr,
        [&] { return Int(lockCode) + ", " + Int(block) + ", " + Int(length) + ", " + QuoteBuffer(data); },
        [&](TCall& call) {
            if (data == nullptr)
                return Failed;
            if (lockCode != 30)
                return CardTypeNotSupported;
            // The length is checked before ParseHex, so ParseHex only ever receives 1 to 16 bytes.
            if (length < 1 || length > 16)
                return LengthError;
            auto bytes = ParseHex(data, static_cast<size_t>(length));
            if (!bytes)
                return DataError;
            int32_t status = CheckBlockAccess(call, block, length);
            if (status != Ok)
                return status;
            // A shorter write keeps the rest of the block as it is.
            TBlock block16 = call.Card->RawBlock(block);
            std::memcpy(block16.data(), bytes->data(), bytes->size());
            // As with the hotel text, the write goes to a copy, so a refused write leaves the card
            // unsaved.
            TMifareCard card = *call.Card;
            if (card.WriteBlock(block, AuthKeyOf(call.State), block16) != TMifareCard::TResult::Ok)
                return WriteFailed;
            call.Card = card;
            call.CardChanged = true;
            return Ok;
        });
}

int32_t TVirtualEncoder::ReadKeyCard(int32_t lockCode, char* buffer) {
    return Run(
        "st_rdkeycard", buffer, [&] { return Int(lockCode) + ", " + QuoteBuffer(buffer); },
        [&](TCall& call) {
            if (buffer == nullptr)
                return Failed;
            if (!IsHotelLockCode(lockCode))
                return CardTypeNotSupported;
            std::string text;
            // Code 30 reads the text from the card's hotel sectors. The other hotel codes read
            // their stored text file, and an empty or missing text answers BlankCard.
            if (lockCode == 30) {
                int32_t status = ReadHotelText(call, text);
                if (status != Ok)
                    return status;
            } else {
                text = call.Folder.LoadText(TTextFamily::Hotel, lockCode).value_or("");
                if (text.empty())
                    return BlankCard;
            }
            // The caller's buffer holds a text as long as its capacity.
            Answer(buffer, text, std::strlen(buffer) + 1);
            return Ok;
        });
}

int32_t TVirtualEncoder::WriteKeyCard(int32_t lockCode, char* data) {
    return Run(
        "st_wrkeycard", nullptr, [&] { return Int(lockCode) + ", " + QuoteBuffer(data); },
        [&](TCall& call) {
            if (data == nullptr)
                return Failed;
            if (!IsHotelLockCode(lockCode))
                return CardTypeNotSupported;
            // Code 30 writes the text onto the card. The other hotel codes store it as a text
            // file, with no card needed.
            if (lockCode == 30)
                return WriteHotelText(call, data);
            call.Folder.SaveText(TTextFamily::Hotel, lockCode, data);
            return Ok;
        });
}

int32_t TVirtualEncoder::CancelKey(int32_t lockCode) {
    return Run(
        "st_cancelkey", nullptr, [&] { return Int(lockCode); },
        [&](TCall& call) {
            if (!IsHotelLockCode(lockCode))
                return CardTypeNotSupported;
            // Cancelling writes kCancelCardText to the same place a key-card text would go.
            if (lockCode == 30)
                return WriteHotelText(call, kCancelCardText);
            call.Folder.SaveText(TTextFamily::Hotel, lockCode, kCancelCardText);
            return Ok;
        });
}

int32_t TVirtualEncoder::ReadCabinetCard(int32_t lockCode, char* buffer, char* buffer2) {
    return Run(
        "qx50x_rdcard", buffer,
        [&] { return Int(lockCode) + ", " + QuoteBuffer(buffer) + ", " + QuoteBuffer(buffer2); },
        [&](TCall& call) {
            if (buffer == nullptr)
                return Failed;
            if (!IsCabinetLockCode(lockCode))
                return CardTypeNotSupported;
            // A missing or empty stored text answers BlankCard.
            std::string text = call.Folder.LoadText(TTextFamily::Cabinet, lockCode).value_or("");
            if (text.empty())
                return BlankCard;
            Answer(buffer, text, kBufferSize);
            // The option buffer receives the card's time field.
            if (buffer2 != nullptr)
                Answer(buffer2, text.size() >= 30 ? text.substr(18, 12) : std::string(), kBufferSize);
            return Ok;
        });
}

int32_t TVirtualEncoder::WriteCabinetCard(int32_t lockCode, char* data, char* buffer2) {
    return Run(
        "qx50x_wrcard", nullptr,
        [&] { return Int(lockCode) + ", " + QuoteBuffer(data) + ", " + QuoteBuffer(buffer2); },
        [&](TCall& call) {
            if (data == nullptr)
                return Failed;
            if (!IsCabinetLockCode(lockCode))
                return CardTypeNotSupported;
            std::string text(data);
            // A cabinet text is exactly 32 characters: 30 characters of payload, followed by the
            // 2-character CardChecksum of those 30.
            if (text.size() != 32)
                return LengthError;
            if (CardChecksum(text.substr(0, 30)) != text.substr(30, 2))
                return DataCheckError;
            call.Folder.SaveText(TTextFamily::Cabinet, lockCode, text);
            return Ok;
        });
}
