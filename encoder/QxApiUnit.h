#pragma once
// The C interface of the two encoder libraries: qxusbapi (encoder on USB) and tamrexapi (serial port).
// Every function takes 32-bit integers and zero-terminated 8-bit buffers and answers a status, 0 = success.
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define QXAPI __stdcall
#else
#define QXAPI
#endif

extern "C" {
using TQxOpenCom = int32_t(QXAPI*)(int32_t port, int32_t baud);
using TQxCloseCom = int32_t(QXAPI*)();
using TQxOpenBuzz = int32_t(QXAPI*)(int32_t lockCode);
using TQxLoadKey = int32_t(QXAPI*)(int32_t lockCode, int32_t mode, char* key);
using TQxHalt = int32_t(QXAPI*)();
using TQxHiSelect = int32_t(QXAPI*)(int32_t mode, char* serial);
using TQxAuthKey = int32_t(QXAPI*)(int32_t keyMode, char* serial, int32_t block);
using TQxReadCard = int32_t(QXAPI*)(int32_t lockCode, int32_t block, int32_t length, char* buffer);
using TQxWriteCard = int32_t(QXAPI*)(int32_t lockCode, int32_t block, int32_t length, char* data);
using TQxReadKeyCard = int32_t(QXAPI*)(int32_t lockCode, char* buffer);
using TQxWriteKeyCard = int32_t(QXAPI*)(int32_t lockCode, char* data);
using TQxCancelKey = int32_t(QXAPI*)(int32_t lockCode);
using TQx50xReadCard = int32_t(QXAPI*)(int32_t lockCode, char* buffer, char* buffer2);
using TQx50xWriteCard = int32_t(QXAPI*)(int32_t lockCode, char* data, char* buffer2);
}

// qxusbapi: the functions the host imports first, then those only the test tool imports.
struct TQxusbApi {
    TQxOpenBuzz dev_openbuzz = nullptr;
    TQxLoadKey st_loadkey = nullptr;
    TQxHalt m1_halt = nullptr;
    TQxHiSelect m1_hiselect = nullptr;
    TQxAuthKey m1_authkey = nullptr;
    TQxReadCard st_rdcard = nullptr;
    TQxWriteCard st_wrcard = nullptr;
    TQxReadKeyCard st_rdkeycard = nullptr;
    TQxWriteKeyCard st_wrkeycard = nullptr;
    TQxCancelKey st_cancelkey = nullptr;
    TQx50xReadCard qx50x_rdcard = nullptr;
    TQx50xWriteCard qx50x_wrcard = nullptr;
};

// tamrexapi: the functions the host imports first, then those only the test tool imports.
struct TTamrexApi {
    TQxOpenCom dev_opencom = nullptr;
    TQxCloseCom dev_closecom = nullptr;
    TQxOpenBuzz dev_openbuzz = nullptr;
    TQxReadKeyCard st_rdkeycard = nullptr;
    TQxWriteKeyCard st_wrkeycard = nullptr;
    TQx50xReadCard qx50x_rdcard = nullptr;
    TQx50xWriteCard qx50x_wrcard = nullptr;
};
