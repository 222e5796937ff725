/*
 * Builds the main window's menus, tool bar, information memo and status bar, then starts the
 * request server for the current interface kind. The server is stopped when the window is
 * destroyed. Closing passes through closeEvent, which asks for the administrator password unless
 * CloseWithoutPassword was used. Menu actions wrap their work in RunShowingErrors, so errors
 * become message boxes, and they dispatch to the device of the current GInterfaceKind. Device
 * access from here takes GDeviceLock, the same lock request handlers use.
 */
#include "MainFormUnit.h"

#include "AboutFormUnit.h"
#include "BaseDoorlockUnit.h"
#include "BaseMemberUnit.h"
#include "BasePoliceUnit.h"
#include "ChangePasswordFormUnit.h"
#include "CheckPasswordFormUnit.h"
#include "DeviceLockUnit.h"
#include "DoorlockTestFormUnit.h"
#include "InterfaceKindUnit.h"
#include "MemberTestFormUnit.h"
#include "MessageBoxUnit.h"
#include "PicturesUnit.h"
#include "PoliceMessageHandlerUnit.h"
#include "RequestServerUnit.h"
#include "SysOptionUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <mutex>

namespace {

// Gives the memo's start line for kinds 1 to 3; any other kind gets no line.
const char* StartLine(int kind) {
    switch (kind) {
    case 1:
        return "门锁接口监听服务器已经启动...";
    case 2:
        return "公安接口监听服务器已经启动...";
    case 3:
        return "会员卡接口监听服务器已经启动...";
    default:
        return nullptr;
    }
}

// Any kind other than 1 or 2, including an unset 0, listens on the member port.
int PortOfKind(int kind) {
    switch (kind) {
    case 1:
        return GSysOption->DoorlockPortNo;
    case 2:
        return GSysOption->PolicePortNo;
    default:
        return GSysOption->MemberPortNo;
    }
}

// The action is parented to owner, so Qt deletes it with the window.
QAction* MakeAction(QObject* owner, const char* name, const char* caption, const QIcon& icon) {
    auto* action = new QAction(icon, caption, owner);
    action->setObjectName(name);
    return action;
}

} // namespace

// The server object exists from construction, so StartServer, StopServer and ServerPort can always
// dereference FServer.
TMainForm::TMainForm() : FServer(std::make_unique<TRequestServer>()) {
    setObjectName("MainForm");
    setWindowIcon(PictureIcon(TPicture::Application));

    OptionAction = MakeAction(this, "OptionAction", "选项(&O)...", PictureIcon(TPicture::Options));
    ChangePasswordAction =
        MakeAction(this, "ChangePasswordAction", "更改管理员密码(&C)", PictureIcon(TPicture::ChangePassword));
    AboutAction = MakeAction(this, "AboutAction", "关于(&A)...", PictureIcon(TPicture::About));
    ExitAction = MakeAction(this, "ExitAction", "退出(&X)", PictureIcon(TPicture::Exit));
    // The test command has no icon and appears only in the tools menu, not on the tool bar.
    TestAction = MakeAction(this, "TestAction", "测试(&T)", QIcon());
    connect(OptionAction, &QAction::triggered, this, &TMainForm::OptionActionExecute);
    connect(ChangePasswordAction, &QAction::triggered, this, &TMainForm::ChangePasswordActionExecute);
    connect(AboutAction, &QAction::triggered, this, &TMainForm::AboutActionExecute);
    connect(ExitAction, &QAction::triggered, this, &TMainForm::ExitActionExecute);
    connect(TestAction, &QAction::triggered, this, &TMainForm::TestActionExecute);

    MainMenu = menuBar();
    MainMenu->setObjectName("MainMenu");
    QMenu* fileMenu = MainMenu->addMenu("文件(&F)");
    fileMenu->setObjectName("FileMenu");
    fileMenu->addAction(ExitAction);
    QMenu* toolsMenu = MainMenu->addMenu("工具(&T)");
    toolsMenu->setObjectName("ToolsMenu");
    toolsMenu->addAction(OptionAction);
    toolsMenu->addAction(TestAction);
    toolsMenu->addSeparator();
    toolsMenu->addAction(ChangePasswordAction);
    QMenu* helpMenu = MainMenu->addMenu("帮助(&H)");
    helpMenu->setObjectName("HelpMenu");
    helpMenu->addAction(AboutAction);

    ToolBar = addToolBar("ToolBar");
    ToolBar->setObjectName("ToolBar");
    ToolBar->setMovable(false);
    ToolBar->setIconSize(QSize(24, 24));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar->addAction(OptionAction);
    ToolBar->addAction(ChangePasswordAction);
    ToolBar->addSeparator();
    ToolBar->addAction(AboutAction);
    ToolBar->addSeparator();
    ToolBar->addAction(ExitAction);

    InfoMemo = new QPlainTextEdit(this);
    InfoMemo->setObjectName("InfoMemo");
    InfoMemo->setMinimumSize(200, 100);
    setCentralWidget(InfoMemo);

    StatusBar = statusBar();
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(true);

    // Client area 857 x 461 below the title, centred on the screen.
    const int chrome = MainMenu->sizeHint().height();
    resize(857, 461 + chrome);
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Runs last, because StartServer writes into InfoMemo, which must already exist.
    FormCreate();
}

TMainForm::~TMainForm() {
    // FormDestroy stops the server before the members and widgets are destroyed.
    FormDestroy();
}

void TMainForm::FormCreate() {
    // Dates and times are converted in one place with fixed forms; numbers must not follow the system locale
    // either.
    QLocale::setDefault(QLocale::c());
    const int kind = GInterfaceKind.load();
    // For a kind outside 1 to 3, the window and application keep their default titles, so error
    // boxes have no interface name in their caption.
    if (kind >= 1 && kind <= 3) {
        const QString title = InterfaceTitle(kind);
        QApplication::setApplicationDisplayName(title);
        setWindowTitle(title);
    }
    StartServer();
}

void TMainForm::FormDestroy() {
    // Makes a second call a no-op, so the server is stopped and the stop line written only once.
    if (FDestroyed)
        return;
    FDestroyed = true;
    StopServer();
}

void TMainForm::StartServer() {
    const int kind = GInterfaceKind.load();
    const int port = PortOfKind(kind);
    // The start line is written before Start runs, so it appears even when Start fails; the
    // failure then shows in an error box and the window stays open without a server.
    if (const char* line = StartLine(kind))
        InfoMemo->appendPlainText(line);
    RunShowingErrors(this, [&] { FServer->Start(static_cast<unsigned short>(port)); });
}

void TMainForm::StopServer() {
    // Safe to call when the server never started, because Stop returns at once with no state; the
    // stop line is still appended.
    FServer->Stop();
    InfoMemo->appendPlainText("接口监听服务器已经停止。");
}

unsigned short TMainForm::ServerPort() const {
    return FServer->Port();
}

void TMainForm::CloseWithoutPassword() {
    // Set before close so that FormCloseQuery, called from closeEvent, lets the window close
    // without the password dialog.
    FClosingWithoutPassword = true;
    close();
}

bool TMainForm::FormCloseQuery() {
    // Short-circuits: when the flag is set, CheckPassword is never called.
    return FClosingWithoutPassword || CheckPassword(this);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TMainForm::OptionActionExecute() {
    RunShowingErrors(this, [this] {
        // The password is asked before anything else; when it is refused, no options dialog opens.
        if (!CheckPassword(this))
            return;
        const int kind = GInterfaceKind.load();
        // The dialogs run without the device lock: they only read and save settings.
        if (kind == 3 && GMemberDevice != nullptr)
            GMemberDevice->ShowOptions();
        else if (kind == 1 && GDoorlockDevice != nullptr)
            GDoorlockDevice->ShowOptions();
        else if (kind == 2 && GPoliceDevice != nullptr)
            GPoliceDevice->ShowOptions();
    });
}

void TMainForm::ChangePasswordActionExecute() {
    RunShowingErrors(this, [this] {
        if (CheckPassword(this))
            ChangePassword(this);
    });
}

void TMainForm::AboutActionExecute() {
    RunShowingErrors(this, [] { ShowAboutForm(); });
}

void TMainForm::ExitActionExecute() {
    // Goes through closeEvent like any other close, so the operator still has to enter the
    // password.
    close();
}

void TMainForm::TestActionExecute() {
    RunShowingErrors(this, [this] {
        const int kind = GInterfaceKind.load();
        if (kind == 1 && GDoorlockDevice != nullptr) {
            // The test forms are opened without the lock; the member form takes GDeviceLock itself
            // for each device call.
            ShowDoorlockTestForm();
        } else if (kind == 2 && GPoliceDevice != nullptr) {
            std::string xml;
            {
                // The guest is read and turned into XML while the lock is held. The box is shown
                // only after the lock is released, so an open box does not hold off requests.
                std::lock_guard<std::mutex> lock(GDeviceLock);
                if (const TGuest* guest = GPoliceDevice->ReadGuest())
                    xml = BuildGuestXml(*guest);
            }
            // With no guest read, or empty XML, no box is shown.
            if (!xml.empty())
                ShowPlainMessage(this, QString::fromStdString(xml));
        } else if (kind == 3 && GMemberDevice != nullptr) {
            ShowMemberTestForm();
        }
    });
}
