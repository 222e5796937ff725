#pragma once
// The encoder test window: port and lock-type choice, the hotel, cabinet and MIFARE tabs, log and status.
#include "CardTextsUnit.h"

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTextEdit;
class TTypedLengthValidator;
class TUpDown;

// The library buffers of the cabinet calls and the reader button: 51 bytes, zero-terminated text.
using TCardBuffer = std::array<char, 51>;

extern bool GComOpen;
extern bool GUsbSelected;
extern int32_t GHotelLockCode;
extern int32_t GCabinetLockCode;
extern std::array<std::string, 7> GCardKinds;
extern std::string GCabinetCardData; // code page 936, as handed to the library
extern TCardBuffer GCardBuffer;
extern TCardBuffer GOptionBuffer;
extern int32_t GLastResult;

// Puts every global back to its value at program start.
void ResetTestGlobals();

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Window frame
    void FormShow();
    void ComboBox4Change();
    void ComboBox5Change();
    void btnOpenComClick();
    void btnCloseComClick();
    void RadioGroup2Click();
    void btnLbSpeedButton1Click();
    void N1Click();
    void show(int32_t code);
    void SelectLockCodes();

    // Hotel tab
    void btnWriteCardClick();
    void btnReadCardClick();
    void Button1Click();

    // Cabinet tab
    void Button3Click();
    void Button4Click();
    void Button2Click();
    void ComboBox2Change();
    void cmb1Change();
    void Label15Click();
    void BuildCabinetData();

    // MIFARE tab
    void Button5Click();
    void Button6Click();
    void Button7Click();

    using QMainWindow::show;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* CreatePortPanel();
    QWidget* CreateHotelTab();
    QWidget* CreateCabinetTab();
    QWidget* CreateMifareTab();
    void CreateStatusBar();

    int ItemIndex() const;
    bool PortIsUsb() const;
    void SetStatusPanel(int panel, const QString& text);
    void AppendLog(const QString& line);
    // The log line of a library text: our own UTF-8 prefix, then the code page 936 text.
    void AppendLogCp936(const char* prefix, const std::string& cp936Text);
    void ShowBox(const char* text);
    void ApplyFieldEnabling(const TCabinetFieldEnabling& on);
    bool BlockNumber(int32_t& block);
    bool LoadKeyAndSelect(char* serialBuffer);
    bool Authenticate(char* serialBuffer, int32_t block);

    // Frame
    QLabel* lbl1;
    QComboBox* ComboBox4;
    QPushButton* btnOpenCom;
    QPushButton* btnCloseCom;
    QPushButton* btnLbSpeedButton1;
    QGroupBox* RadioGroup2;
    QButtonGroup* FLockTypeButtons;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QTextEdit* RichEdit1;
    QMenu* PopupMenu1;
    std::array<QLabel*, 3> FStatusPanels;

    // Hotel tab
    QComboBox* ComboBox1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit1;
    QLineEdit* Edit5;

    // Cabinet tab
    QComboBox* cmb1;
    QComboBox* ComboBox2;
    QLabel* Label18;
    QLineEdit* Edit9;
    QLabel* Label23;
    QLineEdit* Edit11;
    QLabel* Label16;
    QLineEdit* Edit7;
    TTypedLengthValidator* FTimeValidator;
    QLabel* Label17;
    QLineEdit* Edit8;
    QLabel* Label15;
    QLineEdit* Edit6;
    QLabel* lbl3;
    QLineEdit* edt1;
    QLabel* FKeyCardCountWidth;
    QCheckBox* chk1;

    // MIFARE tab
    QLineEdit* edLong;
    TUpDown* UpDown1;
    QLineEdit* edLdz;
    QLineEdit* edVipNo;
};
