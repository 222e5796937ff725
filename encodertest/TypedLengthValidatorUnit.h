#pragma once
// A typing limit that, unlike QLineEdit's maximum length, leaves longer text set by the program intact:
// typing cannot make the text longer than the limit, but such a text can still be shortened.
#include <QValidator>

#include <QLineEdit>

class TTypedLengthValidator : public QValidator {
    Q_OBJECT
public:
    TTypedLengthValidator(int maxLength, QLineEdit* edit);

    State validate(QString& input, int& pos) const override;

    // Sets a text of any length from the program; the edit validates it before it reports the change.
    void SetText(const QString& text);

private:
    int FMaxLength;
    QLineEdit* FEdit;
    QString FLastText; // the edit's text before the change under validation
};
