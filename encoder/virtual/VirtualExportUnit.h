#pragma once
// Marks the functions a virtual encoder library exports; everything else stays hidden.
#include "QxApiUnit.h"

#ifdef _WIN32
#define QXVE_EXPORT extern "C" __declspec(dllexport)
#else
#define QXVE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
