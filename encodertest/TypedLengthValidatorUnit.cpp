/*
 * The validator follows every textChanged to remember the edit's previous text. It accepts a
 * change whose result is within the limit or no longer than that previous text.
 */
#include "TypedLengthValidatorUnit.h"

#include <QLineEdit>

TTypedLengthValidator::TTypedLengthValidator(int maxLength, QLineEdit* edit)
    : QValidator(edit), FMaxLength(maxLength), FEdit(edit), FLastText(edit->text()) {
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { FLastText = text; });
}

QValidator::State TTypedLengthValidator::validate(QString& input, int&) const {
    // Example: with a limit of 10 and a 12-character text, typing one more character gives 13,
    // which is Invalid, while deleting one gives 11, which is Acceptable.
    if (input.size() <= FMaxLength || input.size() <= FLastText.size())
        return Acceptable;
    return Invalid;
}

void TTypedLengthValidator::SetText(const QString& text) {
    // Recorded before setText, so a text longer than the limit is already the baseline that later
    // typing is compared with.
    FLastText = text;
    FEdit->setText(text);
}
