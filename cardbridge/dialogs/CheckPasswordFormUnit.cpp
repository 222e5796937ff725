/*
 * Asks for the administrator password and closes with Accepted only when GSysOption accepts the
 * trimmed entry. A wrong entry shows an error and keeps the dialog open for another try.
 * TrimControls is shared with the change dialog and defines how typed text is cleaned.
 */
#include "CheckPasswordFormUnit.h"

#include "MessageBoxUnit.h"
#include "PicturesUnit.h"
#include "SysOptionUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QString TrimControls(const QString& text) {
    qsizetype begin = 0, end = text.size();
    // Works on UTF-16 code units. Tabs, newlines and spaces at the ends go, but a non-breaking
    // space (160) stays; for example, "\t pw \n" gives "pw".
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

TCheckPasswordForm::TCheckPasswordForm(QWidget* owner) : QDialog(owner) {
    setObjectName("CheckPasswordForm");
    setWindowTitle("请输入管理员密码");
    setFixedSize(306, 140);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(20, 24, 32, 32);
    Image1->setPixmap(DrawPicture(TPicture::Password, 32));

    Label1 = new QLabel("密码：", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(68, 33, 48, 16);

    edtPswd = new QLineEdit(this);
    edtPswd->setObjectName("edtPswd");
    edtPswd->setGeometry(120, 30, 164, 22);
    edtPswd->setEchoMode(QLineEdit::Password);

    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(128, 96, 75, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(212, 96, 75, 25);

    connect(btnOK, &QPushButton::clicked, this, &TCheckPasswordForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edtPswd->setFocus();
}

void TCheckPasswordForm::btnOKClick() {
    // When no option object exists, every entry is refused and the dialog can only be cancelled.
    if (GSysOption && GSysOption->MatchesPassword(TrimControls(edtPswd->text()).toStdString())) {
        accept();
        return;
    }
    ShowMessageBox(this, "提示", "密码错误 ！", TMessageIcon::Error);
    // The typed text is kept and focus returns to the field.
    edtPswd->setFocus();
}

bool CheckPassword(QWidget* owner) {
    TCheckPasswordForm form(owner);
    // Cancel, Escape or closing the window give Rejected, and so false.
    return form.exec() == QDialog::Accepted;
}
