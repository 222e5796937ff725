// A library call sees what another process did to the folder since this process's previous call.
#include "VirtualEncoderTestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

// Each test reuses the one encoder folder set up by the base fixture, so every session started in
// a test runs against that same folder.
class VirtualEncoderSharingTest : public TVirtualEncoderTest {
protected:
    // A fresh card A1B2C3D4, block 4 holding 0x11 bytes, sector 1 authenticated: all of it read by now.
    void StartSession() {
        Ve({"plug"});
        Ve({"place", "--blank", "--uid", "A1B2C3D4"});
        // Prepare(7) loads the all-F key and authenticates sector 1 through its block 7, the
        // sector that block 4 is in, so the write and read that follow need no further
        // authentication.
        ASSERT_EQ(Prepare(7), 0);
        ASSERT_EQ(WriteHex(4, std::string(32, '1')), 0);
        std::string hex;
        ASSERT_EQ(ReadHex(4, hex), 0);
        ASSERT_EQ(hex, std::string(32, '1'));
    }

    int32_t Select(std::string& uid) {
        std::array<char, 51> serial{};
        // The buffer starts as 50 '0' characters plus a terminator; the uid is whatever C string
        // the call leaves in it.
        std::snprintf(serial.data(), serial.size(), "%s", std::string(50, '0').c_str());
        int32_t status = GQxusbApi.m1_hiselect(0x52, serial.data());
        uid = serial.data();
        return status;
    }
};

TEST_F(VirtualEncoderSharingTest, TheNextCallSeesWhatTheCommandChanged) {
    const std::string kImage = "<image with block 4 changed>";
    struct Case {
        const char* name;
        std::vector<std::string> change;
        int32_t readStatus;   // st_rdcard right after the change
        int32_t selectStatus; // m1_hiselect(0x52) after that
        std::string uid;      // its answer, and block 4 after a fresh authentication, when it succeeds
        std::string block4;
    } cases[] = {
        {"another card placed",
         {"place", "--blank", "--uid", "0A0B0C0D"},
         246,
         0,
         "0A0B0C0D",
         std::string(32, '0')},
        {"the same card placed again with a block changed",
         {"place", kImage},
         246,
         0,
         "A1B2C3D4",
         std::string(32, '2')},
        {"card removed", {"remove"}, 255, 255, "", ""},
        {"encoder unplugged", {"unplug"}, 12, 12, "", ""},
        {"read faulted", {"fail", "st_rdcard", "238"}, 238, 0, "A1B2C3D4", std::string(32, '1')},
    };
    // StartSession plugs the encoder and places a new blank card each round, so a removal or
    // unplug from the previous case does not carry into the next.
    for (const auto& c : cases) {
        StartSession();
        std::vector<std::string> change = c.change;
        // An argument equal to kImage becomes the path of a copy of the current card image with
        // block 4 (bytes 64 to 79) set to 0x22, so block 4 then reads as 32 '2' digits.
        for (auto& argument : change)
            if (argument == kImage) {
                std::string image = CardImage();
                image.replace(4 * 16, 16, std::string(16, '\x22'));
                Dir.Write("changed.mfd", image);
                argument = Dir.File("changed.mfd");
            }
        // The change is made by a separate process; the read right after it shows whether this
        // process's library noticed.
        Ve(change);
        std::string hex, uid;
        EXPECT_EQ(ReadHex(4, hex), c.readStatus) << c.name;
        EXPECT_EQ(Select(uid), c.selectStatus) << c.name;
        // A failed select leaves no uid or block to compare.
        if (c.selectStatus != 0)
            continue;
        EXPECT_EQ(uid, c.uid) << c.name;
        // Block 4 is read again only after a fresh key load, select and authentication.
        ASSERT_EQ(Prepare(7), 0) << c.name;
        EXPECT_EQ(ReadHex(4, hex), 0) << c.name;
        EXPECT_EQ(hex, c.block4) << c.name;
    }
}

TEST_F(VirtualEncoderSharingTest, AWriteByAnotherProcessIsReadHere) {
    StartSession();
    // The child inherits this process's loaded library and its authenticated session, and writes
    // 0x33 bytes into block 4 through them.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        ::_exit(WriteHex(4, std::string(32, '3')) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string hex;
    EXPECT_EQ(ReadHex(4, hex), 0);
    EXPECT_EQ(hex, std::string(32, '3'));
    auto calls = Calls();
    ASSERT_FALSE(calls.empty());
    // The journal's last line is the parent's read: 30, block 4 and length 16 in decimal, and the
    // hex it returned.
    EXPECT_EQ(calls.back(), "qxusbapi st_rdcard(30, 4, 16, \"" + std::string(32, '3') + "\") = 0");
}

TEST_F(VirtualEncoderSharingTest, AFolderSwitchedBetweenCallsIsUsedFromTheNextCall) {
    StartSession();
    TTempDir second;
    const std::string secondFolder = second.Path() + "encoder/";
    ::setenv("QX_VIRTUAL_ENCODER_DIR", secondFolder.c_str(), 1);
    // The command inherits the switched variable, so the card is placed in the second folder only.
    Ve({"place", "--blank", "--uid", "0A0B0C0D"});
    std::string uid;
    EXPECT_EQ(Select(uid), 0);
    EXPECT_EQ(uid, "0A0B0C0D");
    // The second folder's journal holds only the select, with its mode 0x52 logged as 82.
    EXPECT_EQ(second.Read("encoder/calls.log"), "qxusbapi m1_hiselect(82, \"0A0B0C0D\") = 0\n");
    ::setenv("QX_VIRTUAL_ENCODER_DIR", Folder.c_str(), 1);
    std::string hex;
    // Back in the first folder, the earlier authentication still holds, so block 4 reads without
    // Prepare.
    EXPECT_EQ(ReadHex(4, hex), 0) << "the first folder's session is still there";
    EXPECT_EQ(hex, std::string(32, '1'));
}
