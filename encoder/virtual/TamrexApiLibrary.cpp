// libtamrexapi: the encoder on a serial port, as the virtual encoder answers it.
#include "VirtualEncoderUnit.h"
#include "VirtualExportUnit.h"

namespace {

// Each exported call builds a fresh TVirtualEncoder for the Tamrex library, rooted in this
// module's own directory. The encoder's state is therefore kept by the folder that the encoder's
// Run opens, not by this short-lived object.
TVirtualEncoder Serial() {
    return TVirtualEncoder(TEncoderLibrary::Tamrex, ModuleDirectory());
}

} // namespace

// Every export passes its arguments on unchanged and returns the status of the matching
// TVirtualEncoder method. This module exports only the serial-port, buzzer, key-card and
// cabinet-card calls.
QXVE_EXPORT int32_t QXAPI dev_opencom(int32_t port, int32_t baud) {
    return Serial().OpenCom(port, baud);
}
QXVE_EXPORT int32_t QXAPI dev_closecom() {
    return Serial().CloseCom();
}
QXVE_EXPORT int32_t QXAPI dev_openbuzz(int32_t lockCode) {
    return Serial().OpenBuzz(lockCode);
}
QXVE_EXPORT int32_t QXAPI st_rdkeycard(int32_t lockCode, char* buffer) {
    return Serial().ReadKeyCard(lockCode, buffer);
}
QXVE_EXPORT int32_t QXAPI st_wrkeycard(int32_t lockCode, char* data) {
    return Serial().WriteKeyCard(lockCode, data);
}
QXVE_EXPORT int32_t QXAPI qx50x_rdcard(int32_t lockCode, char* buffer, char* buffer2) {
    return Serial().ReadCabinetCard(lockCode, buffer, buffer2);
}
QXVE_EXPORT int32_t QXAPI qx50x_wrcard(int32_t lockCode, char* data, char* buffer2) {
    return Serial().WriteCabinetCard(lockCode, data, buffer2);
}
