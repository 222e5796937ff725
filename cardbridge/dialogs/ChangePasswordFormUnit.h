#pragma once
// Sets a new administrator password; the caller has checked the old one.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TChangePasswordForm : public QDialog {
    Q_OBJECT
public:
    explicit TChangePasswordForm(QWidget* owner);

    QLabel* Image1;
    QLabel* Label1;
    QLineEdit* edtPswd;
    QLabel* Label2;
    QLineEdit* edtConfirmPswd;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private slots:
    void btnOKClick();
};

void ChangePassword(QWidget* owner);
