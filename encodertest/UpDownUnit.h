#pragma once
// An edit with up-down arrows whose text stays free: the arrows step a number within bounds, while
// anything typed by hand is kept as typed and judged by whoever reads it.
#include <QAbstractSpinBox>

class QLineEdit;

class TUpDown : public QAbstractSpinBox {
    Q_OBJECT
public:
    TUpDown(int minimum, int maximum, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return lineEdit(); }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int FMinimum;
    int FMaximum;
};
