/*
 * Routes every message of the tool either to a function installed with SetMessageFunction or, when
 * that function is empty, to a modal QMessageBox. The installed function is the only state, kept
 * at file scope.
 */
#include "MessageSeamUnit.h"

#include <QApplication>
#include <QMessageBox>

namespace {

TMessageFunction GMessageFunction;

void ShowMessageBox(TMessageKind kind, const std::string& title, const std::string& text) {
    // Only Error gets the critical icon, while Box and Dialog differ only by the title their
    // callers pass. The box is parented to the active window, if there is one.
    QMessageBox box(kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

} // namespace

void ShowMessageOf(TMessageKind kind, const std::string& title, const std::string& text) {
    if (GMessageFunction)
        GMessageFunction(kind, title, text);
    else
        ShowMessageBox(kind, title, text);
}

void SetMessageFunction(TMessageFunction function) {
    GMessageFunction = std::move(function);
}
