/*
 * Routes every message box through one function. It first echoes the caption and text to stderr,
 * then hands the call to an installed handler if there is one, or else shows a modal Qt box with
 * one OK button. The error and plain variants take their caption from the application display
 * name. RunShowingErrors turns any exception from an action into an error box and a false result.
 */
#include "MessageBoxUnit.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace {

TMessageBoxHandler& Handler() {
    // A function-local static, constructed on first use as an empty function, so the real Qt boxes
    // are shown until SetMessageBoxHandler installs one.
    static TMessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon ToQt(TMessageIcon icon) {
    switch (icon) {
    case TMessageIcon::Information:
        return QMessageBox::Information;
    case TMessageIcon::Warning:
        return QMessageBox::Warning;
    case TMessageIcon::Error:
        return QMessageBox::Critical;
    case TMessageIcon::None:
        // None, and any value not listed, falls through to NoIcon.
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void ShowMessageBox(QWidget* parent, const QString& caption, const QString& text, TMessageIcon icon) {
    // A box on a headless front-desk service is otherwise invisible: leave its text on stderr too.
    std::fprintf(stderr, "cardbridge: message box \"%s\": %s\n", caption.toUtf8().constData(),
                 text.toUtf8().constData());
    if (Handler()) {
        // A handler replaces the box entirely: nothing modal is shown. The stderr line above is
        // still written.
        Handler()({caption, text, icon});
        return;
    }
    QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void ShowErrorBox(QWidget* parent, const QString& text) {
    ShowMessageBox(parent, QApplication::applicationDisplayName(), text, TMessageIcon::Error);
}

void ShowPlainMessage(QWidget* parent, const QString& text) {
    ShowMessageBox(parent, QApplication::applicationDisplayName(), text, TMessageIcon::None);
}

void SetMessageBoxHandler(TMessageBoxHandler handler) {
    Handler() = std::move(handler);
}

bool RunShowingErrors(QWidget* parent, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        ShowErrorBox(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        // Exceptions not derived from std::exception still produce a box, with fixed text, and a
        // false result.
        ShowErrorBox(parent, QStringLiteral("Unknown error"));
    }
    return false;
}
