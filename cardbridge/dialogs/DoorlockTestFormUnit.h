/*
 * Declares the door-lock test dialog: public pointers to its port, card and beep buttons, to line
 * edits for card, room, floor, building and check-in and check-out times, and to a copy check box.
 * It also declares one private slot per button, a private set-up routine, and a free function that
 * shows the dialog.
 */
#pragma once
// Drives the installed door-lock device by hand, issuing cards by the same start-time rule as requests.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TDoorlockTestForm : public QDialog {
    Q_OBJECT
public:
    TDoorlockTestForm();

    QPushButton* OpenPortBtn;
    QPushButton* ClosePortBtn;
    QLineEdit* CardNoTxt;
    QLineEdit* RoomNoTxt;
    QLineEdit* RoomFloorCodeTxt;
    QLineEdit* RoomBuildingCodeTxt;
    QPushButton* ReadCardBtn;
    QPushButton* WriteCardBtn;
    QPushButton* EraseCardBtn;
    QLineEdit* CheckInDateTimeTxt;
    QLineEdit* CheckOutDateTimeTxt;
    QPushButton* beepBtn;
    QCheckBox* IsCopyCheckBox;

private slots:
    void OpenPortBtnClick();
    void ClosePortBtnClick();
    void ReadCardBtnClick();
    void WriteCardBtnClick();
    void EraseCardBtnClick();
    void beepBtnClick();

private:
    void FormCreate();
};

void ShowDoorlockTestForm();
