#pragma once
// Binds the two encoder libraries by file name and fills their function tables.
#include "QxApiUnit.h"

#include <stdexcept>
#include <string>

class EEncoderBindError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class TEncoderImports { Host, TestTool };

// Loads libqxusbapi.so and libtamrexapi.so (qxusbapi.dll / tamrexapi.dll on Windows) from `directory`
// (with trailing separator) and resolves every function `imports` needs through that library's own handle
// (never global symbol lookup: both libraries export some of the same names). Fills GQxusbApi and GTamrexApi;
// the libraries stay loaded for the life of the process. Throws EEncoderBindError whose message names the
// library file and, for a missing function, the function.
void BindEncoderLibraries(const std::string& directory, TEncoderImports imports);

extern TQxusbApi GQxusbApi;
extern TTamrexApi GTamrexApi;
