/*
 * A spin box whose arrows parse the edit's current text, step it and write back a clamped number.
 * validate accepts everything and fixup changes nothing, so typed text is never corrected.
 * stepEnabled keeps both arrows active whatever the text holds.
 */
#include "UpDownUnit.h"

#include "IntegerTextUnit.h"

#include <QLineEdit>
#include <algorithm>

TUpDown::TUpDown(int minimum, int maximum, QWidget* parent)
    : QAbstractSpinBox(parent), FMinimum(minimum), FMaximum(maximum) {
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
}

void TUpDown::stepBy(int steps) {
    std::optional<int32_t> value = TryStrToInt(lineEdit()->text().toStdString());
    // A number out of bounds or no number at all starts again from the nearest bound.
    int64_t next = value ? int64_t{*value} + steps : (steps > 0 ? FMinimum : FMaximum);
    // int64_t keeps value + steps from overflowing near the int32 limits. Example: with bounds 1
    // to 63, "63" stepped up gives 64, clamped to 63, and unparsable text stepped down starts from
    // 63.
    next = std::clamp<int64_t>(next, FMinimum, FMaximum);
    lineEdit()->setText(QString::number(next));
}

QValidator::State TUpDown::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

void TUpDown::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled TUpDown::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}
