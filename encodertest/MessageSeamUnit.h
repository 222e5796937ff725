#pragma once
// Every message the test tool shows passes here, so tests can read and answer it.
#include <functional>
#include <string>

class QWidget;

// Box: the application message box (window caption as title, no icon). Dialog: the plain message
// dialog titled with the program's name. Error: the framework's error box for an escaped error.
enum class TMessageKind { Box, Dialog, Error };

using TMessageFunction =
    std::function<void(TMessageKind kind, const std::string& title, const std::string& text)>;

// The program's name, the title of message dialogs and error boxes.
constexpr const char* ProgramName = "encodertest";

// Shows a modal message with one OK button and returns when it is answered.
void ShowMessageOf(TMessageKind kind, const std::string& title, const std::string& text);

// Replaces the shown message; an empty function restores the modal QMessageBox.
void SetMessageFunction(TMessageFunction function);
