#pragma once
// A typing limit that, unlike QLineEdit's maximum length, leaves longer text set by the program intact:
// typing cannot make the text longer than the limit, but such a text can still be shortened.
#include <QValidator>

class QLineEdit;

class TTypedLengthValidator : public QValidator {
    Q_OBJECT
public:
    TTypedLengthValidator(int maxLength, QLineEdit* edit);

    State validate(QString& input, int& pos) const override;

private:
    int FMaxLength;
    QLineEdit* FEdit;
};
