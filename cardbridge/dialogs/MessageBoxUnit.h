#pragma once
// The one seam every message box of the host goes through, so tests can read and answer them.
#include <QString>
#include <functional>

class QWidget;

enum class TMessageIcon { None, Information, Warning, Error };

struct TMessageBoxCall {
    QString Caption;
    QString Text;
    TMessageIcon Icon = TMessageIcon::None;
};

// Shows a modal box with a single OK button ("提示" boxes, and the standard error box).
void ShowMessageBox(QWidget* parent, const QString& caption, const QString& text, TMessageIcon icon);
// The window toolkit's standard error box for an error that reached it: the application title as caption.
void ShowErrorBox(QWidget* parent, const QString& text);
// A plain box with the text and the application title, no icon.
void ShowPlainMessage(QWidget* parent, const QString& text);

// Replaces how boxes are shown (tests record them); an empty function restores the real boxes.
using TMessageBoxHandler = std::function<void(const TMessageBoxCall&)>;
void SetMessageBoxHandler(TMessageBoxHandler handler);

// Runs `action`, showing any error it raises in the standard error box; true when it raised none.
bool RunShowingErrors(QWidget* parent, const std::function<void()>& action);
