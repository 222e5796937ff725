/*
 * Checks the about dialog's texts against the global interface kind, and that its OK button ends
 * the modal dialog opened by ShowAboutForm. Each test sets GInterfaceKind before the form is built
 * and puts it back to 0 at the end, so later tests start with no kind.
 */
#include "AboutFormUnit.h"
#include "GuiTestSupport.h"
#include "InterfaceKindUnit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TEST(AboutForm, TextsFollowTheInterfaceKind) {
    struct Case {
        int kind;
        const char* title;
        const char* caption;
    } cases[] = {{1, "VelmorQuelmo门锁接口", "关于 VelmorQuelmo门锁接口"},
                 {2, "VelmorQuelmo公安接口", "关于 VelmorQuelmo公安接口"},
                 {3, "VelmorQuelmo会员卡接口", "关于..."}};
    // Kinds 1 and 2 repeat their title after the about prefix in the caption, while kind 3 gets
    // only the generic caption.
    for (const auto& c : cases) {
        GInterfaceKind = c.kind;
        TAboutForm form;
        EXPECT_EQ(form.lblAppTitle->text(), c.title);
        EXPECT_EQ(form.windowTitle(), c.caption);
        EXPECT_EQ(form.lblVersion->text(), "版本 1.0.0.0");
        EXPECT_FALSE(form.lblCopyright->text().isEmpty());
        EXPECT_FALSE(form.lblCompany->text().isEmpty());
        EXPECT_FALSE(form.mmo->isEnabled());
        EXPECT_EQ(form.btnOK->text(), "确定(&O)");
        EXPECT_EQ(form.size(), QSize(413, 262));
    }
    GInterfaceKind = 0;
}

TEST(AboutForm, OkClosesIt) {
    GInterfaceKind = 3;
    // DriveNextModal arranges the click for the next modal widget, so the blocking ShowAboutForm
    // call returns once OK is pressed and no modal is left behind.
    DriveNextModal([](QWidget* modal) { modal->findChild<QPushButton*>("btnOK")->click(); });
    ShowAboutForm();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    GInterfaceKind = 0;
}
