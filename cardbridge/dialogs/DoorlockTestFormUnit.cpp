/*
 * A test dialog that drives the installed door-lock device by hand: it can open, close, beep, read
 * and erase, and issue a card for a room and stay. Each device button runs its call under
 * GDeviceLock and does nothing when no device is installed. Issuing goes through IssueDoorlockCard
 * with the parsed fields. FormCreate prefills a stay from one hour ago to two days ahead. Results
 * of device calls are not shown, except the number a read returns.
 */
#include "DoorlockTestFormUnit.h"

#include "BaseDoorlockUnit.h"
#include "DateTimeUnit.h"
#include "DeviceLockUnit.h"
#include "DoorlockIssueUnit.h"
#include "MessageBoxUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <mutex>

namespace {

// The dialog exists only while a device is installed; the lock keeps requests off it meanwhile.
template <typename Call> void WithDevice(Call call) {
    // The lock is held for the whole call, so request handling can neither use the device nor
    // change the slot in the middle of it.
    std::lock_guard<std::mutex> lock(GDeviceLock);
    if (GDoorlockDevice != nullptr)
        call(*GDoorlockDevice);
}

} // namespace

TDoorlockTestForm::TDoorlockTestForm() {
    setObjectName("DoorlockTestForm");
    setWindowTitle("测试");
    setFixedSize(599, 394);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    setFont(font);

    auto button = [this](const char* name, const char* caption, int x, int y) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(x, y, 75, 25);
        // With auto-default off, pressing Enter in a field presses no button.
        b->setAutoDefault(false);
        return b;
    };
    auto edit = [this](const char* name, const char* text, int x, int y, int width) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(name);
        e->setGeometry(x, y, width, 21);
        return e;
    };
    auto label = [this](const char* caption, int x, int y) {
        auto* l = new QLabel(caption, this);
        // Labels are placed 3 pixels below the given y, beside the 21-pixel edits.
        l->setGeometry(x, y + 3, 64, 16);
        return l;
    };

    // Created in tab order.
    OpenPortBtn = button("OpenPortBtn", "打开串口", 144, 24);
    ClosePortBtn = button("ClosePortBtn", "关闭串口", 424, 24);
    CardNoTxt = edit("CardNoTxt", "", 160, 304, 121);
    // The room fields start as building "00", floor "01", room "01".
    RoomNoTxt = edit("RoomNoTxt", "01", 424, 152, 71);
    RoomFloorCodeTxt = edit("RoomFloorCodeTxt", "01", 280, 152, 71);
    RoomBuildingCodeTxt = edit("RoomBuildingCodeTxt", "00", 160, 152, 71);
    ReadCardBtn = button("ReadCardBtn", "读卡", 320, 304);
    WriteCardBtn = button("WriteCardBtn", "写卡", 424, 248);
    EraseCardBtn = button("EraseCardBtn", "销卡", 424, 304);
    CheckInDateTimeTxt = edit("CheckInDateTimeTxt", "", 160, 200, 121);
    CheckOutDateTimeTxt = edit("CheckOutDateTimeTxt", "", 336, 200, 121);
    beepBtn = button("beepBtn", "Beep", 280, 24);
    IsCopyCheckBox = new QCheckBox("复制", this);
    IsCopyCheckBox->setObjectName("IsCopyCheckBox");
    IsCopyCheckBox->setGeometry(320, 256, 57, 17);

    label("卡号", 104, 304);
    label("楼号:", 104, 152);
    label("楼层:", 248, 152);
    label("房号:", 392, 152);
    // These two labels get a new geometry after creation, replacing the default one.
    label("起始时间：", 96, 200)->setGeometry(90, 203, 68, 16);
    label("到", 304, 200)->setGeometry(304, 203, 24, 16);

    connect(OpenPortBtn, &QPushButton::clicked, this, &TDoorlockTestForm::OpenPortBtnClick);
    connect(ClosePortBtn, &QPushButton::clicked, this, &TDoorlockTestForm::ClosePortBtnClick);
    connect(ReadCardBtn, &QPushButton::clicked, this, &TDoorlockTestForm::ReadCardBtnClick);
    connect(WriteCardBtn, &QPushButton::clicked, this, &TDoorlockTestForm::WriteCardBtnClick);
    connect(EraseCardBtn, &QPushButton::clicked, this, &TDoorlockTestForm::EraseCardBtnClick);
    connect(beepBtn, &QPushButton::clicked, this, &TDoorlockTestForm::beepBtnClick);
    FormCreate();
}

void TDoorlockTestForm::FormCreate() {
    const TDateTime now = Now();
    CheckInDateTimeTxt->setText(
        QString::fromStdString(FormatDateTime("YYYY-MM-DD HH:NN:SS", now - 1.0 / 24)));
    CheckOutDateTimeTxt->setText(QString::fromStdString(FormatDateTime("YYYY-MM-DD HH:NN:SS", now + 2)));
}

void TDoorlockTestForm::OpenPortBtnClick() {
    WithDevice([](TBaseDoorlock& device) { device.Open(); });
}

void TDoorlockTestForm::ClosePortBtnClick() {
    WithDevice([](TBaseDoorlock& device) { device.Close(); });
}

void TDoorlockTestForm::beepBtnClick() {
    WithDevice([](TBaseDoorlock& device) { device.Beep(); });
}

void TDoorlockTestForm::EraseCardBtnClick() {
    WithDevice([](TBaseDoorlock& device) { device.EraseCard(); });
}

void TDoorlockTestForm::ReadCardBtnClick() {
    int64_t cardNo = 0;
    WithDevice([&](TBaseDoorlock& device) { device.ReadCard(cardNo); });
    // The field shows 0 when no device is installed or when the read leaves the number unchanged.
    CardNoTxt->setText(QString::number(cardNo));
}

void TDoorlockTestForm::WriteCardBtnClick() {
    RunShowingErrors(this, [this] {
        TIssueCardInput input;
        input.BuildingCode = RoomBuildingCodeTxt->text().toStdString();
        input.FloorCode = RoomFloorCodeTxt->text().toStdString();
        input.RoomNo = RoomNoTxt->text().toStdString();
        // Parsed before anything is stored or sent; unlike a request, neither time is shifted.
        input.CheckInTime = StrToDateTime(CheckInDateTimeTxt->text().toStdString());
        // A text that StrToDateTime rejects throws and ends the lambda, so IssueDoorlockCard is
        // never reached.
        input.CheckOutTime = StrToDateTime(CheckOutDateTimeTxt->text().toStdString());
        input.IsCopy = IsCopyCheckBox->isChecked();
        // The guest name is fixed for every test card.
        input.GuestName = "Test";
        int64_t cardNo = 0;
        // The issued number is discarded and not copied into the card number field.
        IssueDoorlockCard(input, cardNo);
    });
}

void ShowDoorlockTestForm() {
    TDoorlockTestForm form;
    form.exec();
}
