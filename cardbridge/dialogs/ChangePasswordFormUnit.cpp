/*
 * A modal dialog that takes a new administrator password twice and stores it in GSysOption. OK
 * trims both entries and compares them. On a match it sets and saves the password, confirms, and
 * closes; on a mismatch it reports the error and stays open. ChangePassword creates the dialog on
 * the stack for one modal run.
 */
#include "ChangePasswordFormUnit.h"

#include "CheckPasswordFormUnit.h"
#include "MessageBoxUnit.h"
#include "PicturesUnit.h"
#include "SysOptionUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TChangePasswordForm::TChangePasswordForm(QWidget* owner) : QDialog(owner) {
    setObjectName("ChangePasswordForm");
    setWindowTitle("更改管理员密码");
    setFixedSize(346, 163);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(16, 20, 48, 48);
    Image1->setPixmap(DrawPicture(TPicture::Password, 48));

    Label1 = new QLabel("新密码：", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(80, 27, 90, 16);
    edtPswd = new QLineEdit(this);
    edtPswd->setObjectName("edtPswd");
    edtPswd->setGeometry(172, 24, 156, 22);
    edtPswd->setEchoMode(QLineEdit::Password);

    Label2 = new QLabel("新密码确认：", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(80, 63, 90, 16);
    edtConfirmPswd = new QLineEdit(this);
    edtConfirmPswd->setObjectName("edtConfirmPswd");
    edtConfirmPswd->setGeometry(172, 60, 156, 22);
    edtConfirmPswd->setEchoMode(QLineEdit::Password);

    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(168, 120, 75, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(253, 120, 75, 25);

    connect(btnOK, &QPushButton::clicked, this, &TChangePasswordForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edtPswd->setFocus();
}

void TChangePasswordForm::btnOKClick() {
    const QString password = TrimControls(edtPswd->text());
    // Both entries are trimmed the way the password check trims what is typed, so " abc" and "abc
    // " match each other and a later "abc". Two empty entries also match.
    if (password != TrimControls(edtConfirmPswd->text())) {
        ShowMessageBox(this, "提示", "您两次输入的密码不一致，请重新输入！", TMessageIcon::Error);
        return;
    }
    // A save that fails leaves the dialog open; the new password is already in effect in memory.
    const bool saved = RunShowingErrors(this, [&] {
        GSysOption->SetPassword(password.toStdString());
        GSysOption->Save();
    });
    if (!saved)
        return;
    ShowMessageBox(this, "提示", "管理员密码更改成功！", TMessageIcon::Information);
    accept();
}

void ChangePassword(QWidget* owner) {
    TChangePasswordForm form(owner);
    form.exec();
}
