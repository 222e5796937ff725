// An encoder library that lacks one function, for the binder's error messages.
#include "QxApiUnit.h"

// extern "C" keeps the names unmangled, and default visibility puts them in the dynamic symbol
// table, where the binder and nm look for them.
#define EXPORT extern "C" __attribute__((visibility("default")))

#ifdef INCOMPLETE_QXUSBAPI
#ifndef OMIT_dev_openbuzz
// Each OMIT_<name> macro drops exactly that one function from the build. The functions that remain
// return 0 and ignore their arguments.
EXPORT int32_t dev_openbuzz(int32_t) {
    return 0;
}
#endif
EXPORT int32_t st_loadkey(int32_t, int32_t, char*) {
    return 0;
}
EXPORT int32_t m1_halt() {
    return 0;
}
EXPORT int32_t m1_hiselect(int32_t, char*) {
    return 0;
}
#ifndef OMIT_m1_authkey
EXPORT int32_t m1_authkey(int32_t, char*, int32_t) {
    return 0;
}
#endif
EXPORT int32_t st_rdcard(int32_t, int32_t, int32_t, char*) {
    return 0;
}
EXPORT int32_t st_wrcard(int32_t, int32_t, int32_t, char*) {
    return 0;
}
EXPORT int32_t st_rdkeycard(int32_t, char*) {
    return 0;
}
EXPORT int32_t st_wrkeycard(int32_t, char*) {
    return 0;
}
#ifndef OMIT_st_cancelkey
EXPORT int32_t st_cancelkey(int32_t) {
    return 0;
}
#endif
EXPORT int32_t qx50x_rdcard(int32_t, char*, char*) {
    return 0;
}
EXPORT int32_t qx50x_wrcard(int32_t, char*, char*) {
    return 0;
}
#endif

#ifdef INCOMPLETE_TAMREXAPI
EXPORT int32_t dev_opencom(int32_t, int32_t) {
    return 0;
}
#ifndef OMIT_dev_closecom
EXPORT int32_t dev_closecom() {
    return 0;
}
#endif
// A build defines only one of INCOMPLETE_QXUSBAPI and INCOMPLETE_TAMREXAPI. With both defined,
// dev_openbuzz and the shared card functions would be defined twice.
EXPORT int32_t dev_openbuzz(int32_t) {
    return 0;
}
EXPORT int32_t st_rdkeycard(int32_t, char*) {
    return 0;
}
EXPORT int32_t st_wrkeycard(int32_t, char*) {
    return 0;
}
#ifndef OMIT_qx50x_wrcard
EXPORT int32_t qx50x_wrcard(int32_t, char*, char*) {
    return 0;
}
#endif
EXPORT int32_t qx50x_rdcard(int32_t, char*, char*) {
    return 0;
}
#endif
