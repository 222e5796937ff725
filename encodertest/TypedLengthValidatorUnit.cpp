#include "TypedLengthValidatorUnit.h"

#include <QLineEdit>

TTypedLengthValidator::TTypedLengthValidator(int maxLength, QLineEdit* edit)
    : QValidator(edit), FMaxLength(maxLength), FEdit(edit) {}

QValidator::State TTypedLengthValidator::validate(QString& input, int&) const {
    // The edit still holds the text before the change.
    if (input.size() <= FMaxLength || input.size() <= FEdit->text().size())
        return Acceptable;
    return Invalid;
}
