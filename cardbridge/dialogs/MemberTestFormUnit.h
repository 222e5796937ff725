#pragma once
// Drives the member-card device by hand: open, close, beep, write and read a card.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TMemberTestForm : public QDialog {
    Q_OBJECT
public:
    TMemberTestForm();

    QPushButton* OpenPortBtn;
    QPushButton* beepBtn;
    QPushButton* ClosePortBtn;
    QLabel* Label3;
    QComboBox* ChannelCmb;
    QLabel* Label1;
    QLineEdit* CardNoEdit;
    QLabel* Label2;
    QLineEdit* PasswordEdit;
    QPushButton* ReadCardBtn;
    QPushButton* WriteCardBtn;

    // -1 only for the exact text "酒店会员卡"; 11 for the alliance card and anything typed.
    int Channel() const;

private slots:
    void OpenPortBtnClick();
    void ClosePortBtnClick();
    void beepBtnClick();
    void WriteCardBtnClick();
    void ReadCardBtnClick();
};

void ShowMemberTestForm();
