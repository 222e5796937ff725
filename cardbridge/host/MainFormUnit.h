#pragma once
// The host's main window: information lines, the operator's commands, and the request server's life.
#include <QMainWindow>
#include <memory>

class QAction;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class TRequestServer;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    TMainForm();
    ~TMainForm() override;

    QMenuBar* MainMenu;
    QToolBar* ToolBar;
    QPlainTextEdit* InfoMemo;
    QStatusBar* StatusBar;
    QAction* OptionAction;
    QAction* ChangePasswordAction;
    QAction* AboutAction;
    QAction* ExitAction;
    QAction* TestAction;

    void StartServer();
    void StopServer();
    // The port the server listens on, 0 when it is not listening.
    unsigned short ServerPort() const;

    // A service stop (SIGTERM, SIGINT): close without asking for the password.
    void CloseWithoutPassword();

public slots:
    void OptionActionExecute();
    void ChangePasswordActionExecute();
    void AboutActionExecute();
    void ExitActionExecute();
    void TestActionExecute();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    bool FormCloseQuery();

    std::unique_ptr<TRequestServer> FServer;
    bool FClosingWithoutPassword = false;
    bool FDestroyed = false;
};
