#pragma once
// What the two virtual encoder libraries do for each function of the encoder interface.
#include <cstdint>
#include <functional>
#include <string>

enum class TEncoderLibrary { Qxusb, Tamrex };

// Status codes the virtual encoder answers, taken from the encoder status-text table:
//   0 success                    1 failed (bad argument, port refused, unknown mode)
//   4 communication error (serial call without an open port, or encoder unplugged)
//   5 address error (block not on the card)    6 length error    7 data error (hex text)
//   9 card type not supported (lock code)      10 data check error (cabinet checksum)
//  12 USB device missing (encoder unplugged)   52 blank card (no key-card text stored)
// 238 read failed (access conditions)         241 write failed (access conditions, block 0)
// 246 not authenticated                       247 wrong key
// 248 wrong serial number                     252 authentication failed (card not selected)
// 255 no card
namespace VirtualStatus {
constexpr int32_t Ok = 0;
constexpr int32_t Failed = 1;
constexpr int32_t CommError = 4;
constexpr int32_t AddressError = 5;
constexpr int32_t LengthError = 6;
constexpr int32_t DataError = 7;
constexpr int32_t CardTypeNotSupported = 9;
constexpr int32_t DataCheckError = 10;
constexpr int32_t NoUsbDevice = 12;
constexpr int32_t BlankCard = 52;
constexpr int32_t ReadFailed = 238;
constexpr int32_t WriteFailed = 241;
constexpr int32_t NotAuthenticated = 246;
constexpr int32_t WrongKey = 247;
constexpr int32_t WrongSerial = 248;
constexpr int32_t AuthFailed = 252;
constexpr int32_t NoCard = 255;
} // namespace VirtualStatus

// Hotel key cards of lock code 30 live on the MIFARE card, in these blocks, under the transport key.
constexpr int32_t kHotelCardBlocks[6] = {4, 5, 6, 8, 9, 10};
constexpr const char* kCancelCardText = "CANCEL";

bool IsHotelLockCode(int32_t lockCode);
bool IsCabinetLockCode(int32_t lockCode);
bool IsReaderLockCode(int32_t lockCode);
// Every function name the libraries export.
bool IsEncoderFunction(const std::string& name);

// One library's view of the shared virtual encoder. Each call locks the state folder, answers a pending
// fault or does its work, and appends its line to calls.log. Never throws: an internal error answers 1.
class TVirtualEncoder {
public:
    // `libraryDirectory`: where the folder "virtual-encoder/" lies when no environment variable names one.
    TVirtualEncoder(TEncoderLibrary library, std::string libraryDirectory)
        : FLibrary(library), FLibraryDirectory(std::move(libraryDirectory)) {}

    int32_t OpenCom(int32_t port, int32_t baud);
    int32_t CloseCom();
    int32_t OpenBuzz(int32_t lockCode);
    int32_t LoadKey(int32_t lockCode, int32_t mode, char* key);
    int32_t Halt();
    int32_t HiSelect(int32_t mode, char* serial);
    int32_t AuthKey(int32_t keyMode, char* serial, int32_t block);
    int32_t ReadCard(int32_t lockCode, int32_t block, int32_t length, char* buffer);
    int32_t WriteCard(int32_t lockCode, int32_t block, int32_t length, char* data);
    int32_t ReadKeyCard(int32_t lockCode, char* buffer);
    int32_t WriteKeyCard(int32_t lockCode, char* data);
    int32_t CancelKey(int32_t lockCode);
    int32_t ReadCabinetCard(int32_t lockCode, char* buffer, char* buffer2);
    int32_t WriteCabinetCard(int32_t lockCode, char* data, char* buffer2);

    struct TCall;

private:
    // `buffer`: where a faulted call leaves the fault's text, if the function has an answer buffer.
    int32_t Run(const char* function, char* buffer, const std::function<std::string()>& arguments,
                const std::function<int32_t(TCall&)>& body);

    TEncoderLibrary FLibrary;
    std::string FLibraryDirectory;
};

// A caller's buffer as calls.log shows it: quoted, with \\, \" and \xHH for control bytes; NULL for none.
std::string QuoteBuffer(const char* buffer);

// The directory of the shared library (or program) this code is linked into, with its trailing separator.
std::string ModuleDirectory();
