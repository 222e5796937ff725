/*
 * Builds the about box from fixed-position widgets and fills its labels from the current interface
 * kind. ShowAboutForm runs it modally and destroys it when it returns. The picture is drawn at
 * exactly the size of its label.
 */
#include "AboutFormUnit.h"

#include "InterfaceKindUnit.h"
#include "PicturesUnit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

// Kinds 1, 2 and 3 name the door-lock, police and member-card interfaces; any other kind gives an
// empty title.
QString InterfaceTitle(int kind) {
    switch (kind) {
    case 1:
        return "VelmorQuelmo门锁接口";
    case 2:
        return "VelmorQuelmo公安接口";
    case 3:
        return "VelmorQuelmo会员卡接口";
    default:
        return QString();
    }
}

TAboutForm::TAboutForm() {
    setObjectName("AboutForm");
    setWindowTitle("关于...");
    setFixedSize(413, 262);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QFont font("宋体");
    font.setPixelSize(12);
    setFont(font);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(12, 12, 132, 238);
    Image1->setPixmap(DrawAboutPicture(132, 238));

    auto label = [this](const char* name, int y) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setGeometry(156, y, 245, 16);
        return l;
    };
    lblAppTitle = label("lblAppTitle", 16);
    lblVersion = label("lblVersion", 35);
    lblCopyright = label("lblCopyright", 53);
    lblCompany = label("lblCompany", 72);

    mmo = new QPlainTextEdit(this);
    mmo->setObjectName("mmo");
    mmo->setGeometry(156, 96, 245, 125);
    // Disabled, so the text can be neither edited nor focused; the scroll bar is still always
    // shown.
    mmo->setEnabled(false);
    mmo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    btnOK = new QPushButton("确定(&O)", this);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(330, 230, 73, 23);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();
}

void TAboutForm::FormCreate() {
    // GInterfaceKind is read once, so the label and the window caption use the same kind.
    const int kind = GInterfaceKind.load();
    const QString title = InterfaceTitle(kind);
    lblAppTitle->setText(title);
    // Only the door-lock and police kinds put the title into the window caption. The member-card
    // kind and unknown kinds keep the generic caption.
    if (kind == 1 || kind == 2)
        setWindowTitle("关于 " + title);
    lblVersion->setText("版本 1.0.0.0");
    lblCopyright->setText("Copyright © 2026 Velmor Quelmo");
    lblCompany->setText("Velmor Quelmo Systems Ltd.");
}

void ShowAboutForm() {
    TAboutForm form;
    form.exec();
}
