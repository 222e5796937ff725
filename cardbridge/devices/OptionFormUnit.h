#pragma once
// Edits the member device's port and sector.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TOptionForm : public QDialog {
    Q_OBJECT
public:
    TOptionForm();

    QLabel* Label3;
    QComboBox* PortNameCmb;
    QLabel* Label4;
    QLineEdit* SectorEdt;
    QLabel* Label1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private slots:
    void OKBtnClick();

private:
    void FormCreate();
};

// Shows the dialog modally and frees it; the device's ShowOptions.
void ShowOptionForm();
