#pragma once
// Asks for the administrator password before options, password change and closing.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TCheckPasswordForm : public QDialog {
    Q_OBJECT
public:
    explicit TCheckPasswordForm(QWidget* owner);

    QLabel* Image1;
    QLabel* Label1;
    QLineEdit* edtPswd;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private slots:
    void btnOKClick();
};

// Shows the dialog modally; true exactly when it closed with OK.
bool CheckPassword(QWidget* owner);

// Drops characters of code 32 or less from both ends, as the password dialogs do with what is typed.
QString TrimControls(const QString& text);
