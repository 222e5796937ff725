/*
 * A modal dialog that edits the member device's port name and sector in the global option object.
 * The constructor builds fixed-geometry widgets, then FormCreate copies GOption's values into
 * them. OK writes the values back, saves the file and asks for a restart; Cancel rejects without
 * changing anything. GOption must be set before the dialog is built.
 */
#include "OptionFormUnit.h"

#include "IntegerTextUnit.h"
#include "MessageBoxUnit.h"
#include "OptionUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

TOptionForm::TOptionForm() {
    setObjectName("OptionForm");
    setWindowTitle("Tamrex读卡器接口配置");
    setFixedSize(292, 195);

    Label3 = new QLabel("端    口：", this);
    Label3->setObjectName("Label3");
    Label3->setGeometry(40, 36, 72, 20);
    PortNameCmb = new QComboBox(this);
    PortNameCmb->setObjectName("PortNameCmb");
    // These are the nine names that PortNumber accepts, in the order of their numbers 0 to 8.
    PortNameCmb->addItems({"USB", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"});
    PortNameCmb->setGeometry(116, 34, 120, 24);

    Label4 = new QLabel("扇    区：", this);
    Label4->setObjectName("Label4");
    Label4->setGeometry(40, 80, 72, 20);
    SectorEdt = new QLineEdit(this);
    SectorEdt->setObjectName("SectorEdt");
    SectorEdt->setGeometry(116, 78, 80, 24);
    Label1 = new QLabel("(0~16)", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(202, 80, 60, 20);

    OKBtn = new QPushButton("确定", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(60, 140, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("取消", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(156, 140, 75, 25);

    connect(OKBtn, &QPushButton::clicked, this, &TOptionForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

void TOptionForm::FormCreate() {
    PortNameCmb->setCurrentIndex(
        PortNameCmb->findText(QString::fromStdString(GOption->PortName), Qt::MatchFixedString));
    SectorEdt->setText(QString::number(GOption->Sector));
}

void TOptionForm::OKBtnClick() {
    // The port is taken before the sector is converted, so a bad sector still leaves the new port in memory.
    RunShowingErrors(this, [this] {
        // With no selection, PortName becomes empty, which PortNumber maps to -1.
        GOption->PortName = PortNameCmb->currentIndex() >= 0 ? PortNameCmb->currentText().toStdString() : "";
        const std::string sector = SectorEdt->text().toStdString();
        auto value = TryStrToInt(sector);
        if (!value)
            throw std::runtime_error("'" + sector + "' is not a valid integer value");
        GOption->Sector = *value;
        GOption->Save();
        ShowMessageBox(this, "提示", "请重新启动程序,以启用设置的参数！", TMessageIcon::Information);
    });
    // This is reached whether or not the lambda finished, so the dialog also closes after a failed
    // conversion or save.
    accept();
}

void ShowOptionForm() {
    TOptionForm form;
    form.exec();
}
