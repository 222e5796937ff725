#pragma once
// Headless widget tests: one QApplication for the run, recorded message boxes, and modal dialogs driven
// from inside their own event loop.
#include "MessageBoxUnit.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

class TQtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "gui-tests";
        static char* argv[] = {name, nullptr};
        FApp = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete FApp;
        FApp = nullptr;
    }

private:
    QApplication* FApp = nullptr;
};

// Records every box shown through the seam instead of showing it; `OnShow` may act while the box is "up".
class TMessageRecorder {
public:
    TMessageRecorder() {
        SetMessageBoxHandler([this](const TMessageBoxCall& call) {
            Calls.push_back(call);
            if (OnShow)
                OnShow(call);
        });
    }
    ~TMessageRecorder() { SetMessageBoxHandler({}); }
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    std::vector<TMessageBoxCall> Calls;
    std::function<void(const TMessageBoxCall&)> OnShow;
};

// Runs `driver` on the next modal widget once its event loop is running; fails the test if none appears.
inline void DriveNextModal(std::function<void(QWidget*)> driver) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, driver] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            driver(modal);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
    timer->start(10);
}
