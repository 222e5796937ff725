/*
 * Tests the reader option dialog against the global GOption loaded from a temporary Option.ini.
 * Given writes the file only when it gets text, so an empty string checks the defaults of COM1 and
 * sector 4 with no file. OK copies the port and sector into GOption, saves them, asks for a
 * restart and closes the dialog. A bad sector or a failed save shows an error instead of the
 * restart message, and the dialog still closes.
 */
#include "OptionFormUnit.h"
#include "GuiTestSupport.h"
#include "OptionUnit.h"
#include "TempDir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
class OptionFormTest : public ::testing::Test {
protected:
    TTempDir Dir;
    TMessageRecorder Boxes;
    void Given(const std::string& ini) {
        if (!ini.empty())
            Dir.Write("Option.ini", ini);
        GOption = std::make_unique<TOption>(Dir.File("Option.ini"));
        GOption->Load();
    }
    void TearDown() override { GOption.reset(); }
};
} // namespace

TEST_F(OptionFormTest, ShowsThePortIgnoringCaseAndTheSector) {
    struct Case {
        const char* ini;
        const char* selected; // "" = no selection
        const char* sector;
    } cases[] = {{"", "COM1", "4"},
                 {"[MemberOption]\r\nPortName=com2\r\nSector=0\r\n", "COM2", "0"},
                 {"[MemberOption]\r\nPortName=usb\r\nSector=$10\r\n", "USB", "16"},
                 {"[MemberOption]\r\nPortName=LPT1\r\n", "", "4"}};
    for (const auto& c : cases) {
        Given(c.ini);
        TOptionForm form;
        EXPECT_EQ(form.windowTitle(), "Tamrex读卡器接口配置");
        EXPECT_EQ(form.PortNameCmb->currentIndex() < 0 ? QString() : form.PortNameCmb->currentText(),
                  c.selected);
        EXPECT_EQ(form.SectorEdt->text(), c.sector);
    }
}

TEST_F(OptionFormTest, OkStoresSavesAndAsksForARestart) {
    Given("[SysOption]\r\nMemberPortNo=9000\r\n");
    TOptionForm form;
    form.show();
    form.PortNameCmb->setCurrentText("USB");
    form.SectorEdt->setText("16");
    form.OKBtn->click();
    EXPECT_EQ(GOption->PortName, "USB");
    EXPECT_EQ(GOption->Sector, 16);
    // The save keeps the existing SysOption section and adds the MemberOption section after it.
    EXPECT_EQ(Dir.Read("Option.ini"),
              "[SysOption]\r\nMemberPortNo=9000\r\n[MemberOption]\r\nPortName=USB\r\nSector=16\r\n");
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Caption, "提示");
    EXPECT_EQ(Boxes.Calls[0].Text, "请重新启动程序,以启用设置的参数！");
    EXPECT_EQ(Boxes.Calls[0].Icon, TMessageIcon::Information);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(OptionFormTest, UnknownPortSavesAnEmptyName) {
    Given("[MemberOption]\r\nPortName=LPT1\r\n");
    TOptionForm form;
    form.OKBtn->click();
    EXPECT_EQ(GOption->PortName, "");
    // The empty port name maps to port number -1.
    EXPECT_EQ(GOption->PortNumber(), -1);
    EXPECT_NE(Dir.Read("Option.ini").find("PortName=\r\n"), std::string::npos);
}

TEST_F(OptionFormTest, BadSectorKeepsTheNewPortAndSavesNothing) {
    Given("");
    TOptionForm form;
    form.show();
    form.PortNameCmb->setCurrentText("COM3");
    form.SectorEdt->setText("abc");
    form.OKBtn->click();
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Text, "'abc' is not a valid integer value");
    EXPECT_EQ(Boxes.Calls[0].Icon, TMessageIcon::Error);
    // The port is already stored when the sector fails to parse, but the sector keeps its default
    // and no file is created.
    EXPECT_EQ(GOption->PortName, "COM3");
    EXPECT_EQ(GOption->Sector, 4);
    EXPECT_FALSE(Dir.Exists("Option.ini"));
    EXPECT_FALSE(form.isVisible());
}

TEST_F(OptionFormTest, UnwritableFileKeepsValuesInMemoryWithoutTheRestartMessage) {
    Given("[MemberOption]\r\nPortName=COM1\r\n");
    ::chmod(Dir.File("Option.ini").c_str(), 0444);
    TOptionForm form;
    form.show();
    form.SectorEdt->setText("7");
    form.OKBtn->click();
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Icon, TMessageIcon::Error);
    // The error names the file, and the new sector is still kept in memory.
    EXPECT_TRUE(Boxes.Calls[0].Text.contains("Option.ini"));
    EXPECT_EQ(GOption->Sector, 7);
    EXPECT_FALSE(form.isVisible());
}
