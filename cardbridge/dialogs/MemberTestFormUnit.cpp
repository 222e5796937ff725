/*
 * Builds a fixed-size modal dialog that drives the member-card device by hand. Each button slot
 * reads what it needs from the widgets on the GUI thread, then runs one device call through
 * WithDevice under the shared device lock. A read's results are copied back into the edits only
 * after the lock is released. The combo box text picks the channel number passed to every card
 * call.
 */
#include "MemberTestFormUnit.h"

#include "BaseMemberUnit.h"
#include "DeviceLockUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <mutex>

namespace {

// Each button's device call waits for a running request and holds requests off while it runs.
template <typename Call> void WithDevice(Call call) {
    // Held for the whole call, so a request handler that also takes GDeviceLock waits until the
    // button's call returns.
    std::lock_guard<std::mutex> lock(GDeviceLock);
    // With no member device installed, the button does nothing and reports nothing.
    if (GMemberDevice != nullptr)
        call(*GMemberDevice);
}

// Every button is 90 x 28 pixels. Turning off auto-default keeps Enter in a line edit from
// clicking whichever button last had focus.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int x, int y) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(x, y, 90, 28);
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int x, int y) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setGeometry(x, y, 60, 22);
    return label;
}

} // namespace

TMemberTestForm::TMemberTestForm() {
    setObjectName("MemberTestForm");
    setWindowTitle("测试");
    setFixedSize(441, 311);

    OpenPortBtn = MakeButton(this, "OpenPortBtn", "打开串口", 40, 24);
    beepBtn = MakeButton(this, "beepBtn", "Beep", 176, 24);
    ClosePortBtn = MakeButton(this, "ClosePortBtn", "关闭串口", 312, 24);

    Label3 = MakeLabel(this, "Label3", "类型", 60, 90);
    ChannelCmb = new QComboBox(this);
    ChannelCmb->setObjectName("ChannelCmb");
    // Editable, so the operator may type any text; Channel treats any typed text other than the
    // hotel card caption like the alliance card.
    ChannelCmb->setEditable(true);
    ChannelCmb->addItems({"酒店会员卡", "Velmor联盟卡"});
    ChannelCmb->setCurrentIndex(0);
    ChannelCmb->setGeometry(130, 90, 240, 24);

    Label1 = MakeLabel(this, "Label1", "卡号", 60, 140);
    CardNoEdit = new QLineEdit(this);
    CardNoEdit->setObjectName("CardNoEdit");
    CardNoEdit->setGeometry(130, 140, 240, 24);

    Label2 = MakeLabel(this, "Label2", "密码:", 60, 190);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName("PasswordEdit");
    PasswordEdit->setGeometry(130, 190, 240, 24);

    ReadCardBtn = MakeButton(this, "ReadCardBtn", "读卡", 110, 252);
    WriteCardBtn = MakeButton(this, "WriteCardBtn", "写卡", 240, 252);

    connect(OpenPortBtn, &QPushButton::clicked, this, &TMemberTestForm::OpenPortBtnClick);
    connect(ClosePortBtn, &QPushButton::clicked, this, &TMemberTestForm::ClosePortBtnClick);
    connect(beepBtn, &QPushButton::clicked, this, &TMemberTestForm::beepBtnClick);
    connect(WriteCardBtn, &QPushButton::clicked, this, &TMemberTestForm::WriteCardBtnClick);
    connect(ReadCardBtn, &QPushButton::clicked, this, &TMemberTestForm::ReadCardBtnClick);
}

int TMemberTestForm::Channel() const {
    return ChannelCmb->currentText() == "酒店会员卡" ? -1 : 11;
}

void TMemberTestForm::OpenPortBtnClick() {
    WithDevice([](TBaseMember& device) { device.Open(); });
}

void TMemberTestForm::ClosePortBtnClick() {
    WithDevice([](TBaseMember& device) { device.Close(); });
}

void TMemberTestForm::beepBtnClick() {
    WithDevice([](TBaseMember& device) { device.Beep(); });
}

void TMemberTestForm::WriteCardBtnClick() {
    // The text and channel are read before WithDevice, so the lock covers only the device call,
    // not widget access.
    const std::string cardNo = CardNoEdit->text().toStdString();
    const int channel = Channel();
    // Only the card number is written; the three empty strings and the channel go to the device as
    // given.
    WithDevice([&](TBaseMember& device) { device.WriteCard(cardNo, "", "", "", channel); });
}

void TMemberTestForm::ReadCardBtnClick() {
    // The outputs start empty. If no device is installed they stay empty, and both edits are
    // cleared below.
    std::string cardNo, password, expireDate, guestName, score;
    const int channel = Channel();
    WithDevice([&](TBaseMember& device) {
        device.ReadCard(false, cardNo, password, expireDate, guestName, score, channel);
    });
    // Only the card number and password are shown; expireDate, guestName and score are read but
    // not displayed.
    CardNoEdit->setText(QString::fromStdString(cardNo));
    PasswordEdit->setText(QString::fromStdString(password));
}

void ShowMemberTestForm() {
    // The dialog lives on the stack, so exec blocks until it is closed and the form is destroyed
    // on return.
    TMemberTestForm form;
    form.exec();
}
