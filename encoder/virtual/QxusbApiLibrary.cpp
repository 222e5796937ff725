// libqxusbapi: the encoder on USB, as the virtual encoder answers it.
#include "VirtualEncoderUnit.h"
#include "VirtualExportUnit.h"

namespace {

// A fresh TVirtualEncoder for the Qxusb library is built from the module's directory on each
// exported call and dropped when the call returns.
TVirtualEncoder Usb() {
    return TVirtualEncoder(TEncoderLibrary::Qxusb, ModuleDirectory());
}

} // namespace

// Every export forwards its arguments unchanged to the matching encoder method and returns that
// method's status as its own.
QXVE_EXPORT int32_t QXAPI dev_openbuzz(int32_t lockCode) {
    return Usb().OpenBuzz(lockCode);
}
QXVE_EXPORT int32_t QXAPI st_loadkey(int32_t lockCode, int32_t mode, char* key) {
    return Usb().LoadKey(lockCode, mode, key);
}
QXVE_EXPORT int32_t QXAPI m1_halt() {
    return Usb().Halt();
}
QXVE_EXPORT int32_t QXAPI m1_hiselect(int32_t mode, char* serial) {
    return Usb().HiSelect(mode, serial);
}
QXVE_EXPORT int32_t QXAPI m1_authkey(int32_t keyMode, char* serial, int32_t block) {
    return Usb().AuthKey(keyMode, serial, block);
}
QXVE_EXPORT int32_t QXAPI st_rdcard(int32_t lockCode, int32_t block, int32_t length, char* buffer) {
    return Usb().ReadCard(lockCode, block, length, buffer);
}
QXVE_EXPORT int32_t QXAPI st_wrcard(int32_t lockCode, int32_t block, int32_t length, char* data) {
    return Usb().WriteCard(lockCode, block, length, data);
}
QXVE_EXPORT int32_t QXAPI st_rdkeycard(int32_t lockCode, char* buffer) {
    return Usb().ReadKeyCard(lockCode, buffer);
}
QXVE_EXPORT int32_t QXAPI st_wrkeycard(int32_t lockCode, char* data) {
    return Usb().WriteKeyCard(lockCode, data);
}
QXVE_EXPORT int32_t QXAPI st_cancelkey(int32_t lockCode) {
    return Usb().CancelKey(lockCode);
}
// The cabinet calls take a second buffer, which is passed through like the first.
QXVE_EXPORT int32_t QXAPI qx50x_rdcard(int32_t lockCode, char* buffer, char* buffer2) {
    return Usb().ReadCabinetCard(lockCode, buffer, buffer2);
}
QXVE_EXPORT int32_t QXAPI qx50x_wrcard(int32_t lockCode, char* data, char* buffer2) {
    return Usb().WriteCabinetCard(lockCode, data, buffer2);
}
