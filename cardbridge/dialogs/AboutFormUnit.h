#pragma once
// The about box: which interface the host runs as, its version and maker.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm();

    QLabel* Image1;
    QLabel* lblAppTitle;
    QLabel* lblVersion;
    QLabel* lblCopyright;
    QLabel* lblCompany;
    QPlainTextEdit* mmo;
    QPushButton* btnOK;

private:
    void FormCreate();
};

void ShowAboutForm();

// The title of an interface kind: "VelmorQuelmo门锁接口", "VelmorQuelmo公安接口", "VelmorQuelmo会员卡接口";
// "" otherwise.
QString InterfaceTitle(int kind);
