/*
 * Tests the member-card test dialog through a TBaseMember subclass that logs every call as text,
 * including the WriteCard and ReadCard arguments. Each logged call also checks that the device
 * lock is held. The fixture installs the device as GMemberDevice and clears it afterward. The form
 * is a fixture member, so it exists before SetUp runs. The tests cover the buttons, how the
 * channel combo text maps to a channel number, that read outputs are shown even on failure, that a
 * button waits for a thread holding GDeviceLock, and that no device means no call.
 */
#include "MemberTestFormUnit.h"
#include "BaseMemberUnit.h"
#include "DeviceLockSupport.h"
#include "GuiTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <thread>

namespace {
// Records each call and whether the caller held the device lock.
class TRecordingMember : public TBaseMember {
public:
    std::vector<std::string> Calls;
    bool ReadResult = true;
    std::string CardOnDevice = "M123";
    // When set, each call must find the flag already true, which shows it did not run while
    // another holder kept the lock.
    std::atomic<bool>* MustBeSetBeforeUse = nullptr;

    void Note(std::string call) {
        EXPECT_TRUE(DeviceLockHeld()) << call << " ran without the device lock";
        if (MustBeSetBeforeUse != nullptr) {
            EXPECT_TRUE(MustBeSetBeforeUse->load()) << call << " overlapped a request";
        }
        Calls.push_back(std::move(call));
    }
    // The comma operator records the call and then returns true.
    bool Open() override { return Note("Open"), true; }
    bool Close() override { return Note("Close"), true; }
    void Beep() override { Note("Beep"); }
    bool WriteCard(const std::string& cardNo, const std::string& e1, const std::string& e2,
                   const std::string& e3, int32_t channel) override {
        // The three extra fields are joined with no separator, so empty extras leave nothing
        // between the bars.
        Note("WriteCard(" + cardNo + "|" + e1 + e2 + e3 + "|" + std::to_string(channel) + ")");
        return true;
    }
    bool ReadCard(bool readFlag, std::string& cardNo, std::string& password, std::string&, std::string&,
                  std::string&, int32_t channel) override {
        Note("ReadCard(" + std::to_string(readFlag) + "|" + std::to_string(channel) + ")");
        if (!ReadResult)
            return false;
        cardNo = CardOnDevice;
        password = "pw";
        return true;
    }
};

class MemberTestFormTest : public ::testing::Test {
protected:
    TRecordingMember Device;
    TMemberTestForm Form;
    void SetUp() override { GMemberDevice = &Device; }
    void TearDown() override { GMemberDevice = nullptr; }
};
} // namespace

TEST_F(MemberTestFormTest, ButtonsCallTheDeviceUnderTheLock) {
    EXPECT_EQ(Form.windowTitle(), "测试");
    EXPECT_EQ(Form.ChannelCmb->currentText(), "酒店会员卡");
    Form.OpenPortBtn->click();
    Form.beepBtn->click();
    Form.ClosePortBtn->click();
    Form.CardNoEdit->setText("12345678");
    Form.PasswordEdit->setText("ignored");
    Form.WriteCardBtn->click();
    // The password box is not passed to WriteCard: the extras are empty, and the hotel card text
    // gives channel -1.
    EXPECT_EQ(Device.Calls, (std::vector<std::string>{"Open", "Beep", "Close", "WriteCard(12345678||-1)"}));
}

TEST_F(MemberTestFormTest, OnlyTheExactHotelTextSelectsChannelMinusOne) {
    struct Case {
        const char* text;
        int channel;
    } cases[] = {{"酒店会员卡", -1}, {"Velmor联盟卡", 11}, {"酒店会员卡 ", 11}, {"", 11}, {"anything", 11}};
    for (const auto& c : cases) {
        Form.ChannelCmb->setEditText(c.text);
        Device.Calls.clear();
        Form.ReadCardBtn->click();
        ASSERT_EQ(Device.Calls.size(), 1u);
        // The read button passes 0 as readFlag.
        EXPECT_EQ(Device.Calls[0], "ReadCard(0|" + std::to_string(c.channel) + ")") << c.text;
    }
}

TEST_F(MemberTestFormTest, ReadShowsTheOutputsWhateverTheResult) {
    Form.ReadCardBtn->click();
    EXPECT_EQ(Form.CardNoEdit->text(), "M123");
    EXPECT_EQ(Form.PasswordEdit->text(), "pw");
    Device.ReadResult = false;
    Form.ReadCardBtn->click();
    // A failed read leaves the outputs unset, yet the form still copies them into the boxes, so
    // the boxes end up empty.
    EXPECT_EQ(Form.CardNoEdit->text(), "");
    EXPECT_EQ(Form.PasswordEdit->text(), "");
}

TEST_F(MemberTestFormTest, AButtonWaitsForARunningRequest) {
    std::atomic<bool> requestDone{false};
    Device.MustBeSetBeforeUse = &requestDone;
    std::atomic<bool> locked{false};
    std::thread request([&] {
        // The thread holds GDeviceLock, the same lock the form takes, for 100 ms and sets
        // requestDone before releasing it.
        std::lock_guard<std::mutex> lock(GDeviceLock);
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        requestDone = true;
    });
    // Waiting until the thread owns the lock makes sure the click really has to wait for it.
    while (!locked)
        std::this_thread::yield();
    // The click blocks until the thread releases the lock, so Note finds requestDone already true.
    Form.beepBtn->click();
    request.join();
    EXPECT_EQ(Device.Calls, std::vector<std::string>{"Beep"});
}

TEST_F(MemberTestFormTest, NoDeviceNoCall) {
    GMemberDevice = nullptr;
    Form.CardNoEdit->setText("x");
    Form.ReadCardBtn->click();
    EXPECT_TRUE(Device.Calls.empty());
    // Without a device the read makes no call but still empties the card box.
    EXPECT_EQ(Form.CardNoEdit->text(), "");
}
