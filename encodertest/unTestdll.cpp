/*
 * Builds the encoder test window and drives the two bound libraries: GQxusbApi for the USB encoder
 * and GTamrexApi for the serial one. The left panel chooses the port and lock type. The hotel,
 * cabinet and MIFARE tabs compose card texts through CardTextsUnit, call a library, log what was
 * written or read into RichEdit1, and report the status code's text in the status bar's middle
 * panel through show. State shared between handlers lives in the G globals, which ResetTestGlobals
 * returns to their start values.
 */
#include "unTestdll.h"

#include "CabinetChecksumUnit.h"
#include "CardTextsUnit.h"
#include "CodePageUnit.h"
#include "DateTimeUnit.h"
#include "EncoderBinderUnit.h"
#include "IntegerTextUnit.h"
#include "MessageSeamUnit.h"
#include "StatusTextUnit.h"
#include "TypedLengthValidatorUnit.h"
#include "UpDownUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <functional>
#include <tuple>
#include <vector>

// Set only by a successful serial open and cleared only by a successful close. Every serial branch
// refuses to call the library while it is false.
bool GComOpen = false;
// Set true by FormShow and then follows the port choice. The cabinet write and read and the
// QxK-Echo read branch on it, while the hotel and beep handlers ask PortIsUsb directly.
bool GUsbSelected = false;
// Each of these two lock codes is updated only when a row of its family is checked, so it keeps
// its last value, 0 until one is picked.
int32_t GHotelLockCode = 0;
int32_t GCabinetLockCode = 0;
std::array<std::string, 7> GCardKinds;
// The last composed cabinet text. Button3Click appends the checksum to it before writing.
std::string GCabinetCardData;
// Shared by cabinet writes and reads and the QxK-Echo read. CopyToBuffer truncates anything longer
// than the buffer can hold with its terminator.
TCardBuffer GCardBuffer{};
// Cleared after each cabinet call, so the "FF" a read sets when the beep box is unchecked applies
// to that read only.
TCardBuffer GOptionBuffer{};
int32_t GLastResult = 0;

namespace {

// Never written: copied into GOptionBuffer after every cabinet call.
const TCardBuffer GEmptyBuffer{};

constexpr const char* WindowCaption = "测试窗口";

const QColor Navy(0, 0, 128);

// The family list falls back to fonts found on other systems when SimSun is absent.
QFont SongFont(int pixelSize, bool bold = false) {
    QFont font;
    font.setFamilies({"宋体", "SimSun", "WenQuanYi Zen Hei", "WenQuanYi Micro Hei"});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QLabel* NewLabel(const char* text, QWidget* parent, bool bold, const QColor& color = Qt::black) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    SetTextColor(label, color);
    return label;
}

// The red bold width hint beside a field.
QLabel* NewWidthLabel(const char* text, QWidget* parent) {
    return NewLabel(text, parent, true, Qt::red);
}

// A maxLength of 0 leaves QLineEdit's default limit in place.
QLineEdit* NewEdit(const char* name, const char* text, int maxLength, QWidget* parent) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setObjectName(name);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

QPushButton* NewButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    return button;
}

// A test tab's page and its column layout.
QVBoxLayout* NewTabSheet(QWidget*& sheet, const char* name, int topMargin) {
    // The new page is returned through `sheet`, so the caller's member points at it before any
    // field is parented to it.
    sheet = new QWidget;
    sheet->setObjectName(name);
    sheet->setFont(SongFont(13));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(6, topMargin, 6, 6);
    return layout;
}

// The caption-field grid of a test tab.
QGridLayout* NewFieldGrid(int verticalSpacing) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(verticalSpacing);
    return grid;
}

// The write, read and beep buttons along the bottom of a test tab.
void AddCardButtons(QBoxLayout* layout, QWidget* tab, const char* writeName, const char* readName,
                    const char* beepName, const std::function<void()>& write,
                    const std::function<void()>& read, const std::function<void()>& beep) {
    auto* buttons = new QHBoxLayout;
    for (auto [name, caption, handler] :
         {std::tuple{writeName, "写卡", &write}, std::tuple{readName, "读卡", &read},
          std::tuple{beepName, "蜂鸣", &beep}}) {
        QPushButton* button = NewButton(name, caption, tab);
        // connect copies the std::function, so the temporaries the callers pass may end once this
        // call returns.
        QObject::connect(button, &QPushButton::clicked, tab, *handler);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
}

// A field's text as the libraries take it.
std::string Cp936Of(const QLineEdit* edit) {
    // After this conversion, field widths are checked in code page 936 bytes rather than in
    // characters.
    return Utf8ToCp936(edit->text().toStdString());
}

std::vector<char> WritableText(const std::string& text) {
    // The libraries take char*, so they get a mutable, terminated copy rather than the string's
    // own storage.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

} // namespace

// Clears every G global the handlers share, so that a new form starts as the program does.
void ResetTestGlobals() {
    GComOpen = false;
    GUsbSelected = false;
    GHotelLockCode = 0;
    GCabinetLockCode = 0;
    GCardKinds = {};
    GCabinetCardData.clear();
    GCardBuffer = {};
    GOptionBuffer = {};
    GLastResult = 0;
}

// Builds the port panel, the three tabs and the log, then centers the window. The handlers' start
// state is set later, in FormShow.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Form1");
    setWindowTitle(QString::fromUtf8(WindowCaption));
    setFont(SongFont(12));
    resize(568, 362);

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    QWidget* panel1 = CreatePortPanel();
    panel1->setParent(central);
    layout->addWidget(panel1);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setFixedWidth(263);
    // Narrow tabs, so all three captions fit the 263 pixels without scroll arrows.
    PageControl1->setStyleSheet("QTabBar::tab { padding: 3px 4px; }");
    PageControl1->addTab(CreateHotelTab(), QString::fromUtf8("酒店门锁测试"));
    PageControl1->addTab(CreateCabinetTab(), QString::fromUtf8("桑拿柜锁测试"));
    PageControl1->addTab(CreateMifareTab(), QString::fromUtf8("MIFARE1卡测试"));
    layout->addWidget(PageControl1);

    RichEdit1 = new QTextEdit(central);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The log's context menu holds a single clear action, shown at the mouse position mapped from
    // the viewport.
    PopupMenu1 = new QMenu(RichEdit1);
    PopupMenu1->setObjectName("PopupMenu1");
    QAction* n1 = PopupMenu1->addAction(QString::fromUtf8("清空"));
    n1->setObjectName("N1");
    connect(n1, &QAction::triggered, this, [this] { N1Click(); });
    connect(RichEdit1, &QTextEdit::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(RichEdit1->viewport()->mapToGlobal(pos)); });
    layout->addWidget(RichEdit1, 1);

    setCentralWidget(central);
    CreateStatusBar();

    // Centers the window on the available area of its screen, when it has one.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() = default;

QWidget* TForm1::CreatePortPanel() {
    auto* panel1 = new QWidget;
    panel1->setObjectName("Panel1");
    panel1->setFixedWidth(113);
    auto* layout = new QVBoxLayout(panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* pnl1 = new QFrame(panel1);
    pnl1->setObjectName("pnl1");
    pnl1->setFrameShape(QFrame::NoFrame);
    pnl1->setFixedHeight(120);
    auto* top = new QVBoxLayout(pnl1);
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(4);

    lbl1 = NewLabel("端口选择", pnl1, true, Qt::red);
    lbl1->setObjectName("lbl1");
    top->addWidget(lbl1);

    ComboBox4 = new QComboBox(pnl1);
    ComboBox4->setObjectName("ComboBox4");
    // Item 0 is USB and item n is COMn. btnOpenComClick relies on this order when it turns COM1
    // into port 0.
    ComboBox4->addItems({"USB", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7"});
    QFont comboFont = ComboBox4->font();
    comboFont.setBold(true);
    ComboBox4->setFont(comboFont);
    SetTextColor(ComboBox4, Qt::red);
    QPalette comboPalette = ComboBox4->palette();
    comboPalette.setColor(QPalette::Base, Qt::white);
    comboPalette.setColor(QPalette::Button, Qt::white);
    ComboBox4->setPalette(comboPalette);
    // Every port change updates both the serial buttons and GUsbSelected.
    connect(ComboBox4, &QComboBox::currentIndexChanged, this, [this] {
        ComboBox4Change();
        ComboBox5Change();
    });
    top->addWidget(ComboBox4);

    auto* portButtons = new QHBoxLayout;
    portButtons->setSpacing(4);
    btnOpenCom = NewButton("btnOpenCom", "开端口", pnl1);
    // Disabled at start because USB, item 0, is selected first.
    btnOpenCom->setEnabled(false);
    connect(btnOpenCom, &QPushButton::clicked, this, [this] { btnOpenComClick(); });
    btnCloseCom = NewButton("btnCloseCom", "关端口", pnl1);
    btnCloseCom->setEnabled(false);
    connect(btnCloseCom, &QPushButton::clicked, this, [this] { btnCloseComClick(); });
    portButtons->addWidget(btnOpenCom);
    portButtons->addWidget(btnCloseCom);
    top->addLayout(portButtons);

    btnLbSpeedButton1 = NewButton("btnLbSpeedButton1", "QxK-Echo读卡", pnl1);
    connect(btnLbSpeedButton1, &QPushButton::clicked, this, [this] { btnLbSpeedButton1Click(); });
    top->addWidget(btnLbSpeedButton1);
    top->addStretch(1);
    layout->addWidget(pnl1);

    RadioGroup2 = new QGroupBox(QString::fromUtf8("锁类型"), panel1);
    RadioGroup2->setObjectName("RadioGroup2");
    SetTextColor(RadioGroup2, Navy);
    auto* rows = new QVBoxLayout(RadioGroup2);
    rows->setContentsMargins(6, 2, 2, 2);
    rows->setSpacing(0);
    FLockTypeButtons = new QButtonGroup(RadioGroup2);
    for (int i = 0; i < static_cast<int>(LockTypes.size()); ++i) {
        auto* row = new QRadioButton(QString::fromUtf8(LockTypes[i].Caption), RadioGroup2);
        row->setObjectName(QString("RadioGroup2Item%1").arg(i));
        row->setFixedHeight(18);
        // The button id is the LockTypes index, which ItemIndex reads back through checkedId.
        FLockTypeButtons->addButton(row, i);
        rows->addWidget(row);
    }
    // The first row is checked, which matches the "QXD-IC" status text set in FormShow.
    FLockTypeButtons->button(0)->setChecked(true);
    connect(FLockTypeButtons, &QButtonGroup::idClicked, this, [this] { RadioGroup2Click(); });
    layout->addWidget(RadioGroup2, 1);
    return panel1;
}

QWidget* TForm1::CreateHotelTab() {
    QVBoxLayout* layout = NewTabSheet(TabSheet1, "TabSheet1", 8);
    QGridLayout* grid = NewFieldGrid(8);

    ComboBox1 = new QComboBox(TabSheet1);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    // Editable without inserting, so typed text that matches no item remains possible.
    // btnWriteCardClick treats such text as a key card.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems(
        {QString::fromUtf8("A | 客人卡A"), QString::fromUtf8("B | 客人卡B"), QString::fromUtf8("注销卡")});
    ComboBox1->setCurrentIndex(0);

    // The default values fill each width exactly: 8, 6, 10, 10 and 6 bytes.
    Edit2 = NewEdit("Edit2", "40725836", 8, TabSheet1);
    Edit3 = NewEdit("Edit3", "010101", 6, TabSheet1);
    Edit4 = NewEdit("Edit4", "0501021200", 10, TabSheet1);
    // Edit4 holds the check-in time and Edit1 the check-out time, as the grid rows below label
    // them.
    Edit1 = NewEdit("Edit1", "0501021200", 10, TabSheet1);
    Edit5 = NewEdit("Edit5", "100001", 6, TabSheet1);

    struct Row {
        const char* caption;
        QWidget* field;
        const char* width;
    } rows[] = {
        {"卡    类：", ComboBox1, nullptr}, {"宾馆密码：", Edit2, "8B"},         {"房    号：", Edit3, "6B"},
        {"Check in 时间：", Edit4, "10B"},  {"Check out  时间：", Edit1, "10B"}, {"帐    号：", Edit5, "6B"},
    };
    int r = 0;
    for (const Row& row : rows) {
        grid->addWidget(NewLabel(row.caption, TabSheet1, true), r, 0, Qt::AlignRight);
        grid->addWidget(row.field, r, 1);
        if (row.width != nullptr)
            grid->addWidget(NewWidthLabel(row.width, TabSheet1), r, 2);
        ++r;
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);

    AddCardButtons(
        layout, TabSheet1, "btnWriteCard", "btnReadCard", "Button1", [this] { btnWriteCardClick(); },
        [this] { btnReadCardClick(); }, [this] { Button1Click(); });
    return TabSheet1;
}

QWidget* TForm1::CreateCabinetTab() {
    QVBoxLayout* layout = NewTabSheet(TabSheet2, "TabSheet2", 6);
    QGridLayout* grid = NewFieldGrid(4);

    cmb1 = new QComboBox(TabSheet2);
    cmb1->setObjectName("cmb1");
    // Item order must match TCabinetFirmware, because the handlers cast this index to that enum.
    cmb1->addItems({"QXLockerOS 2.6", QString::fromUtf8("其他版本")});
    connect(cmb1, &QComboBox::currentIndexChanged, this, [this] { cmb1Change(); });

    ComboBox2 = new QComboBox(TabSheet2);
    ComboBox2->setObjectName("ComboBox2");
    ComboBox2->addItems({QString::fromUtf8("A1|系统卡"), QString::fromUtf8("A2|设定卡"),
                         QString::fromUtf8("A3|清除卡"), QString::fromUtf8("B0|紧急卡"),
                         QString::fromUtf8("B1|区域卡"), QString::fromUtf8("C1|钥匙卡"),
                         QString::fromUtf8("C1|注销卡")});
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });

    Edit9 = NewEdit("Edit9", "40725836", 8, TabSheet2);
    Edit11 = NewEdit("Edit11", "40725836", 8, TabSheet2);
    // The tool writes 12 characters into the time field; typing stops at 10.
    Edit7 = NewEdit("Edit7", "050102120000", 0, TabSheet2);
    // The validator also lets BuildCabinetData write 12 characters through SetText.
    FTimeValidator = new TTypedLengthValidator(10, Edit7);
    Edit7->setValidator(FTimeValidator);
    Edit8 = NewEdit("Edit8", "010101", 6, TabSheet2);
    Edit6 = NewEdit("Edit6", "01", 6, TabSheet2);
    edt1 = NewEdit("edt1", "01", 6, TabSheet2);

    auto* firmwareLabel = NewLabel("软件版本号：", TabSheet2, true, Navy);
    grid->addWidget(firmwareLabel, 0, 0, Qt::AlignRight);
    grid->addWidget(cmb1, 0, 1, 1, 2);
    grid->addWidget(NewLabel("卡类：", TabSheet2, true), 1, 0, Qt::AlignRight);
    grid->addWidget(ComboBox2, 1, 1, 1, 2);

    struct Row {
        QLabel*& label;
        const char* name;
        const char* caption;
        QLineEdit* field;
        const char* width;
    } rows[] = {
        {Label18, "Label18", "旧密码：", Edit9, "8B"},    {Label23, "Label23", "新密码：", Edit11, "8B"},
        {Label16, "Label16", "读卡时间：", Edit7, "12B"}, {Label17, "Label17", "箱柜ID：", Edit8, "6B"},
        {Label15, "Label15", "区域ID：", Edit6, "2B"},    {lbl3, "lbl3", "钥匙卡数量：", edt1, "2B"},
    };
    int r = 2;
    for (Row& row : rows) {
        row.label = NewLabel(row.caption, TabSheet2, true);
        row.label->setObjectName(row.name);
        grid->addWidget(row.label, r, 0, Qt::AlignRight);
        grid->addWidget(row.field, r, 1);
        QLabel* width = NewWidthLabel(row.width, TabSheet2);
        grid->addWidget(width, r, 2);
        // Kept so ComboBox2Change can hide this width hint together with its field.
        if (row.field == edt1)
            FKeyCardCountWidth = width;
        ++r;
    }
    // Both labels show the checksum of the card as it would be written now.
    for (QLabel* label : {Label15, lbl3}) {
        label->setCursor(Qt::PointingHandCursor);
        // The window's eventFilter turns a release on either label into Label15Click.
        label->installEventFilter(this);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);

    chk1 = new QCheckBox(QString::fromUtf8("读卡蜂鸣"), TabSheet2);
    chk1->setObjectName("chk1");
    chk1->setChecked(true);
    layout->addWidget(chk1);

    AddCardButtons(
        layout, TabSheet2, "Button3", "Button4", "Button2", [this] { Button3Click(); },
        [this] { Button4Click(); }, [this] { Button2Click(); });
    return TabSheet2;
}

QWidget* TForm1::CreateMifareTab() {
    QVBoxLayout* layout = NewTabSheet(TabSheet3, "TabSheet3", 8);
    layout->setSpacing(8);

    auto* usb = NewLabel("USB接口", TabSheet3, true);
    usb->setObjectName("lblUsb");
    layout->addWidget(usb);

    QGridLayout* grid = NewFieldGrid(8);
    edLong = NewEdit("edLong", "FFFFFFFFFFFF", 12, TabSheet3);
    grid->addWidget(NewLabel("密码:", TabSheet3, false), 0, 0, Qt::AlignRight);
    grid->addWidget(edLong, 0, 1);

    // The arrows step the block within 1 to 63, but typed text is free. BlockNumber parses it
    // without a range check.
    UpDown1 = new TUpDown(1, 63, TabSheet3);
    UpDown1->setObjectName("UpDown1");
    edLdz = UpDown1->Edit();
    edLdz->setObjectName("edLdz");
    edLdz->setText("1");
    grid->addWidget(NewLabel("块地址：", TabSheet3, false), 1, 0, Qt::AlignRight);
    grid->addWidget(UpDown1, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    layout->addWidget(NewLabel("数据：", TabSheet3, false));
    edVipNo = NewEdit("edVipNo", "", 0, TabSheet3);
    layout->addWidget(edVipNo);
    auto* hint = NewLabel("数据为0--9或A到F的数据,字符串的长度为32", TabSheet3, false);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch(1);

    AddCardButtons(
        layout, TabSheet3, "Button5", "Button6", "Button7", [this] { Button5Click(); },
        [this] { Button6Click(); }, [this] { Button7Click(); });
    return TabSheet3;
}

void TForm1::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    // The first two panels are fixed at 150 and 300 pixels. The third only has a minimum width and
    // takes the rest.
    const int widths[] = {150, 300, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QString("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // The last panel reaches to the window's edge, as a status bar's last panel does.
        if (i < 2)
            panel->setFixedWidth(widths[i]);
        else
            panel->setMinimumWidth(widths[i]);
        bar->addWidget(panel, i < 2 ? 0 : 1);
        FStatusPanels[i] = panel;
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow runs for each show the program starts, and not again for spontaneous shows from the
    // window system.
    if (!event->spontaneous())
        FormShow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Only a release on an enabled label counts, and it is consumed so that nothing else handles
    // it.
    if ((watched == Label15 || watched == lbl3) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QWidget*>(watched)->isEnabled()) {
        Label15Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

int TForm1::ItemIndex() const {
    // checkedId is -1 when no row is checked, and every caller returns early on a negative index.
    return FLockTypeButtons->checkedId();
}

bool TForm1::PortIsUsb() const {
    return ComboBox4->currentText() == "USB";
}

void TForm1::SetStatusPanel(int panel, const QString& text) {
    FStatusPanels[panel]->setText(text);
}

void TForm1::AppendLog(const QString& line) {
    QTextCursor cursor(RichEdit1->document());
    cursor.movePosition(QTextCursor::End);
    // A new block is added only after existing text, so the first line has no empty line before
    // it.
    if (!RichEdit1->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    RichEdit1->setTextCursor(cursor);
    RichEdit1->ensureCursorVisible();
}

void TForm1::AppendLogCp936(const char* prefix, const std::string& cp936Text) {
    // The libraries' texts are code page 936 and are converted to UTF-8 for display.
    AppendLog(QString::fromUtf8(prefix) + QString::fromStdString(Cp936ToUtf8(cp936Text)));
}

void TForm1::ShowBox(const char* text) {
    ShowMessageOf(TMessageKind::Box, WindowCaption, text);
}

// ---- Window frame

void TForm1::FormShow() {
    GUsbSelected = true;
    SetStatusPanel(2, QString::fromUtf8("通讯端口：") + ComboBox4->currentText());
    SetStatusPanel(0, QString::fromUtf8("锁类型:QXD-IC"));
    PageControl1->setCurrentWidget(TabSheet1);
    // Starts with the field enabling of a System card on other firmware: old password, new
    // password and time.
    ApplyFieldEnabling(CabinetFieldEnabling(TCabinetCardKind::System, TCabinetFirmware::Other));
}

void TForm1::ComboBox4Change() {
    const bool serial = ComboBox4->currentIndex() != 0;
    btnOpenCom->setEnabled(serial);
    btnCloseCom->setEnabled(serial);
}

void TForm1::ComboBox5Change() {
    GUsbSelected = PortIsUsb();
}

void TForm1::btnOpenComClick() {
    SetStatusPanel(1, QString());
    // The item found is the current one, so COM3 at index 3 gives port 2. USB would give -1, but
    // its buttons are disabled then.
    const int32_t port = ComboBox4->findText(ComboBox4->currentText()) - 1;
    if (GComOpen) {
        ShowBox("串口已打开！");
        return;
    }
    // The port is always opened at 9600 baud. GComOpen changes only on success.
    const int32_t r = GTamrexApi.dev_opencom(port, 9600);
    if (r != 0) {
        ShowBox("错误！");
        show(r);
        return;
    }
    ShowBox("开串口成功！");
    show(0);
    GComOpen = true;
}

void TForm1::btnCloseComClick() {
    SetStatusPanel(1, QString());
    // Closing calls the library even when GComOpen is already false.
    const int32_t r = GTamrexApi.dev_closecom();
    if (r != 0) {
        ShowBox("错误！");
        show(r);
        return;
    }
    GComOpen = false;
    ShowBox("关通讯口成功！");
    show(0);
}

void TForm1::RadioGroup2Click() {
    const int index = ItemIndex();
    if (index < 0)
        return;
    SetStatusPanel(0, QString::fromUtf8("锁类型:") + QString::fromUtf8(LockTypes[index].Caption));
    // Rows after 5 are the cabinet locks and switch to the cabinet tab. All other rows switch to
    // the hotel tab.
    PageControl1->setCurrentWidget(index > 5 ? TabSheet2 : TabSheet1);
}

void TForm1::btnLbSpeedButton1Click() {
    SetStatusPanel(1, QString());
    if (!GUsbSelected) {
        ShowMessageOf(TMessageKind::Dialog, ProgramName, "端口选择错误！");
        return;
    }
    // Reads 8 characters from block 1 with the reader lock code into the shared buffer. The beep's
    // own result is ignored.
    GLastResult = GQxusbApi.st_rdcard(ReaderLockCode, 1, 8, GCardBuffer.data());
    if (GLastResult == 0) {
        GQxusbApi.dev_openbuzz(ReaderLockCode);
        AppendLogCp936("", BufferText(GCardBuffer).substr(0, 8));
    }
    show(GLastResult);
}

void TForm1::N1Click() {
    RichEdit1->clear();
}

void TForm1::show(int32_t code) {
    SetStatusPanel(1, QString::fromStdString(StatusText(code)));
}

void TForm1::SelectLockCodes() {
    const int index = ItemIndex();
    if (index < 0)
        return;
    // Only the code of the checked row's family changes, so the other family's code stays as it
    // was.
    if (LockTypes[index].Cabinet)
        GCabinetLockCode = LockTypes[index].LockCode;
    else
        GHotelLockCode = LockTypes[index].LockCode;
}

// ---- Hotel tab

void TForm1::btnWriteCardClick() {
    SetStatusPanel(1, QString());
    SelectLockCodes();
    // Typed text that matches no item counts as a key card, as item -1.
    const bool keyCard = ComboBox1->findText(ComboBox1->currentText()) < 2;
    std::string cardText;
    if (keyCard) {
        // ClassText is the whole choice text, or whatever was typed, converted to code page 936.
        THotelKeyCardFields fields{Utf8ToCp936(ComboBox1->currentText().toStdString()),
                                   Cp936Of(Edit2),
                                   Cp936Of(Edit3),
                                   Cp936Of(Edit4),
                                   Cp936Of(Edit1),
                                   Cp936Of(Edit5)};
        if (!HotelKeyCardFieldsValid(fields)) {
            ShowBox("检查输入是否正确！");
            return;
        }
        cardText = HotelKeyCardText(fields);
    }
    int32_t result;
    if (PortIsUsb()) {
        if (keyCard) {
            std::vector<char> data = WritableText(cardText);
            result = GQxusbApi.st_wrkeycard(GHotelLockCode, data.data());
        } else {
            // A cancel card needs only the lock code, with no card text.
            result = GQxusbApi.st_cancelkey(GHotelLockCode);
        }
    } else {
        if (!GComOpen) {
            ShowBox("请打开串口！");
            return;
        }
        // The serial library has no cancel operation, and no card text exists to hand it instead.
        if (!keyCard) {
            ShowBox("串口编码器不能写注销卡，请选择USB！");
            return;
        }
        std::vector<char> data = WritableText(cardText);
        result = GTamrexApi.st_wrkeycard(GHotelLockCode, data.data());
    }
    show(result);
    if (keyCard)
        AppendLogCp936("写卡数据:", cardText.substr(0, 41));
}

void TForm1::btnReadCardClick() {
    SetStatusPanel(1, QString());
    SelectLockCodes();
    // The card's text is read over the buffer in place: its capacity is the text's length.
    std::vector<char> buffer = WritableText(HotelReadBufferText(Cp936Of(Edit2)));
    int32_t result;
    if (PortIsUsb()) {
        result = GQxusbApi.st_rdkeycard(GHotelLockCode, buffer.data());
    } else {
        if (!GComOpen) {
            ShowBox("请打开串口！");
            return;
        }
        result = GTamrexApi.st_rdkeycard(GHotelLockCode, buffer.data());
    }
    if (result != 0) {
        show(result);
        return;
    }
    // Terminates the text even when the library filled the buffer to its last byte.
    buffer.back() = '\0';
    const std::string text = BufferText(buffer.data(), buffer.size());
    {
        const QSignalBlocker blocker(ComboBox1);
        // The class letter of the card read selects the choice item without sending change
        // signals.
        ComboBox1->setCurrentIndex(HotelClassIndexOfCard(text));
    }
    AppendLogCp936("卡数据:", text.substr(0, 41));
    show(0);
}

void TForm1::Button1Click() {
    SetStatusPanel(1, QString());
    SelectLockCodes();
    int32_t result;
    if (PortIsUsb()) {
        result = GQxusbApi.dev_openbuzz(GHotelLockCode);
    } else {
        if (!GComOpen) {
            ShowBox("请打开通讯口！");
            return;
        }
        result = GTamrexApi.dev_openbuzz(GHotelLockCode);
    }
    // Success leaves the status panel empty. Only an error code is shown.
    if (result != 0)
        show(result);
}

// ---- Cabinet tab

void TForm1::BuildCabinetData() {
    // Fills GCardKinds with the kind codes before each build.
    for (size_t i = 0; i < GCardKinds.size(); ++i)
        GCardKinds[i] = CabinetKindCodes[i];
    TCabinetFields fields{Cp936Of(Edit9), Cp936Of(Edit11), Cp936Of(Edit8),
                          Cp936Of(Edit6), Cp936Of(edt1),   FormatDateTime("yymmddhhnnss", Now())};
    // The current time goes into Edit7 through the validator, so its 12 characters show despite
    // the 10-character typing limit.
    FTimeValidator->SetText(QString::fromStdString(fields.Time));
    // The choice indices are cast directly, so the item order of ComboBox2 and cmb1 must follow
    // the enums.
    GCabinetCardData = CabinetCardText(static_cast<TCabinetCardKind>(ComboBox2->currentIndex()),
                                       static_cast<TCabinetFirmware>(cmb1->currentIndex()), fields);
}

void TForm1::Button3Click() {
    SetStatusPanel(1, QString());
    SelectLockCodes();
    BuildCabinetData();
    // The checksum is computed over the 30-character text and appended after it, and the whole is
    // then logged.
    GCabinetCardData += CardChecksum(GCabinetCardData);
    CopyToBuffer(GCardBuffer, GCabinetCardData);
    // Branches on GUsbSelected, the port choice tracked since FormShow, rather than asking
    // PortIsUsb.
    if (GUsbSelected) {
        GLastResult = GQxusbApi.qx50x_wrcard(GCabinetLockCode, GCardBuffer.data(), GOptionBuffer.data());
    } else {
        if (!GComOpen) {
            ShowBox("请先打开通讯端口！");
            return;
        }
        GLastResult = GTamrexApi.qx50x_wrcard(GCabinetLockCode, GCardBuffer.data(), GOptionBuffer.data());
    }
    show(GLastResult);
    // Clears the option buffer even when the serial branch returned early without a call.
    GOptionBuffer = GEmptyBuffer;
    AppendLogCp936("写卡数据:", GCabinetCardData);
}

void TForm1::Button4Click() {
    SetStatusPanel(1, QString());
    SelectLockCodes();
    // At most the first 8 bytes of the new password go into the card buffer, ahead of the read.
    CopyToBuffer(GCardBuffer, std::string_view(Cp936Of(Edit11)).substr(0, 8));
    if (GUsbSelected) {
        if (!chk1->isChecked())
            CopyToBuffer(GOptionBuffer, "FF");
        GLastResult = GQxusbApi.qx50x_rdcard(GCabinetLockCode, GCardBuffer.data(), GOptionBuffer.data());
    } else {
        if (!GComOpen) {
            ShowBox("请先打开通讯端口！");
            return;
        }
        GLastResult = GTamrexApi.qx50x_rdcard(GCabinetLockCode, GCardBuffer.data(), GOptionBuffer.data());
    }
    const std::string cardText = BufferText(GCardBuffer);
    const std::string line = CabinetReadLogText(cardText, BufferText(GOptionBuffer));
    // The kind is selected from whatever the buffer holds, even after a failed read. The log line
    // is added only on success.
    if (std::optional<int> kind = CabinetKindIndexOfCard(cardText)) {
        const QSignalBlocker blocker(ComboBox2);
        ComboBox2->setCurrentIndex(*kind);
    }
    if (GLastResult == 0)
        AppendLogCp936("", line);
    show(GLastResult);
    GOptionBuffer = GEmptyBuffer;
}

void TForm1::Button2Click() {
    SetStatusPanel(1, QString());
    SelectLockCodes();
    if (PortIsUsb()) {
        // The USB beep shows its result even on success, while the serial beep below shows only
        // errors.
        show(GQxusbApi.dev_openbuzz(GCabinetLockCode));
        return;
    }
    if (!GComOpen) {
        ShowBox("请打开通讯口！");
        return;
    }
    const int32_t result = GTamrexApi.dev_openbuzz(GCabinetLockCode);
    if (result != 0)
        show(result);
}

void TForm1::ApplyFieldEnabling(const TCabinetFieldEnabling& on) {
    Label18->setEnabled(on.OldPassword);
    Edit9->setEnabled(on.OldPassword);
    Label23->setEnabled(on.NewPassword);
    Edit11->setEnabled(on.NewPassword);
    Label16->setEnabled(on.Time);
    Edit7->setEnabled(on.Time);
    Label17->setEnabled(on.CabinetId);
    Edit8->setEnabled(on.CabinetId);
    Label15->setEnabled(on.AreaId);
    Edit6->setEnabled(on.AreaId);
    lbl3->setEnabled(on.KeyCardCount);
    edt1->setEnabled(on.KeyCardCount);
}

void TForm1::ComboBox2Change() {
    // The key-card-count row is shown only on "QXLockerOS 2.6", then every row is enabled by kind
    // and firmware.
    const bool visible = KeyCardCountVisible(static_cast<TCabinetFirmware>(cmb1->currentIndex()));
    lbl3->setVisible(visible);
    edt1->setVisible(visible);
    FKeyCardCountWidth->setVisible(visible);
    ApplyFieldEnabling(CabinetFieldEnabling(static_cast<TCabinetCardKind>(ComboBox2->currentIndex()),
                                            static_cast<TCabinetFirmware>(cmb1->currentIndex())));
}

void TForm1::cmb1Change() {
    ComboBox2Change();
}

void TForm1::Label15Click() {
    // Rebuilds the text from the current fields and time, which also refreshes Edit7 and
    // GCabinetCardData, and logs only its checksum.
    BuildCabinetData();
    AppendLogCp936("", CardChecksum(GCabinetCardData));
}

// ---- MIFARE tab

bool TForm1::BlockNumber(int32_t& block) {
    const std::string text = edLdz->text().toStdString();
    std::optional<int32_t> value = TryStrToInt(text);
    if (!value) {
        // The range is not checked here. Any integer passes, and the caller decides what to do
        // with it.
        ShowMessageOf(TMessageKind::Error, ProgramName, "'" + text + "' is not a valid integer value");
        return false;
    }
    block = *value;
    return true;
}

bool TForm1::LoadKeyAndSelect(char* serialBuffer) {
    std::array<char, 51> key{};
    CopyToBuffer(key, MifareKeyText(Cp936Of(edLong)));
    // The key text is loaded with mode 0, before any card is selected.
    int32_t r = GQxusbApi.st_loadkey(MifareLockCode, 0, key.data());
    if (r != 0) {
        show(r);
        return false;
    }
    // The halt's result is ignored. The select then writes the card's serial into the buffer that
    // authentication takes.
    GQxusbApi.m1_halt();
    r = GQxusbApi.m1_hiselect(82, serialBuffer);
    if (r != 0) {
        show(r);
        return false;
    }
    return true;
}

bool TForm1::Authenticate(char* serialBuffer, int32_t block) {
    // Authenticates against the trailer of the block's sector, so blocks 4 to 7 all use block 7.
    const int32_t r = GQxusbApi.m1_authkey(96, serialBuffer, SectorTrailer(block));
    if (r != 0) {
        show(r);
        return false;
    }
    return true;
}

void TForm1::Button5Click() {
    int32_t block;
    if (!BlockNumber(block))
        return;
    // Trailer blocks, such as 3, 7 and 11, are refused before any library call.
    if (IsSectorTrailer(block)) {
        ShowMessageOf(TMessageKind::Dialog, ProgramName, edLdz->text().toStdString() + "块为密码块");
        return;
    }
    std::array<char, 51> serial{};
    CopyToBuffer(serial, MifareSerialText());
    // The order is: load the key, halt, select, then authenticate. The write stops at the first
    // failure, whose code show has already reported.
    if (!LoadKeyAndSelect(serial.data()) || !Authenticate(serial.data(), block))
        return;
    std::array<char, 51> data{};
    CopyToBuffer(data, MifareDataText(Cp936Of(edVipNo)));
    // Writes 16 bytes given as 32 hex digits, and beeps through Button7Click on success.
    const int32_t r = GQxusbApi.st_wrcard(MifareLockCode, block, 16, data.data());
    show(r);
    if (r == 0)
        Button7Click();
}

void TForm1::Button6Click() {
    std::array<char, 51> serial{};
    CopyToBuffer(serial, MifareSerialText());
    // Unlike the write, the card is selected before the block text is parsed, and no trailer check
    // is made.
    if (!LoadKeyAndSelect(serial.data()))
        return;
    int32_t block;
    if (!BlockNumber(block) || !Authenticate(serial.data(), block))
        return;
    std::array<char, 51> data{};
    // The buffer is pre-filled with the data field's text, and a successful read replaces it.
    CopyToBuffer(data, MifareDataText(Cp936Of(edVipNo)));
    const int32_t r = GQxusbApi.st_rdcard(MifareLockCode, block, 16, data.data());
    show(r);
    if (r != 0)
        return;
    Button7Click();
    // Logs the 32 hex digits of the block, after the beep.
    AppendLogCp936("", BufferText(data).substr(0, 32));
}

void TForm1::Button7Click() {
    // The MIFARE beep uses the fixed MIFARE lock code and always shows its result.
    show(GQxusbApi.dev_openbuzz(MifareLockCode));
}
