// Two processes writing through one virtual encoder folder never leave a torn card image.
#include "VirtualEncoderTestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

class VirtualEncoderConcurrencyTest : public TVirtualEncoderTest {};

TEST_F(VirtualEncoderConcurrencyTest, TwoWritingProcessesNeverTearTheCard) {
    Ve({"place", "--blank", "--uid", "01020304"});
    // One authentication for both writers: each then writes whole blocks of its own byte.
    ASSERT_EQ(Prepare(7), 0);
    const int kWrites = 60;
    std::vector<pid_t> children;
    for (char digit : {'A', '5'}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            std::string hex(32, digit);
            for (int i = 0; i < kWrites; ++i)
                for (int block : {4, 5, 6})
                    failures += WriteHex(block, hex) != 0;
            ::_exit(failures > 0 ? 1 : 0);
        }
        children.push_back(pid);
    }

    // Meanwhile every look at the image finds a whole card whose blocks are each one writer's.
    std::vector<int> statuses(children.size(), -1);
    int looks = 0;
    for (bool running = true; running; ++looks) {
        running = false;
        for (size_t i = 0; i < children.size(); ++i) {
            int status = 0;
            if (statuses[i] < 0 && ::waitpid(children[i], &status, WNOHANG) == children[i])
                statuses[i] = status;
            running = running || statuses[i] < 0;
        }
        std::string image = CardImage();
        ASSERT_EQ(image.size(), 1024u);
        for (int block : {4, 5, 6}) {
            std::string bytes = image.substr(static_cast<size_t>(block) * 16, 16);
            EXPECT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "block " << block;
        }
    }
    EXPECT_GT(looks, 1);
    for (int status : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer saw a failed write";
    for (int block : {4, 5, 6}) {
        char first = Block(block)[0];
        EXPECT_TRUE(first == '\xAA' || first == '\x55') << "block " << block;
    }
    auto calls = Calls();
    size_t writes = 0, failures = 0;
    for (const auto& line : calls)
        if (line.find("st_wrcard(") != std::string::npos) {
            ++writes;
            failures += line.size() < 4 || line.compare(line.size() - 4, 4, " = 0") != 0;
        }
    EXPECT_EQ(writes, 2u * 3u * kWrites) << "every call is journalled";
    EXPECT_EQ(failures, 0u);
}

TEST_F(VirtualEncoderConcurrencyTest, WritesOfTwoProcessesNeverUndoEachOther) {
    Ve({"place", "--blank", "--uid", "01020304"});
    // This process's calls came first, so the children start with its handles and must take their own lock.
    ASSERT_EQ(Prepare(7), 0);
    const int kWrites = 100;
    auto hexOf = [](int value) {
        char text[33];
        std::snprintf(text, sizeof text, "%032X", value);
        return std::string(text);
    };
    std::vector<pid_t> children;
    for (int block : {4, 5}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child owns one block: reading it back must find its own last write, never an older image.
            int lost = 0;
            for (int i = 0; i < kWrites; ++i) {
                std::string hex;
                lost += WriteHex(block, hexOf(i)) != 0 || ReadHex(block, hex) != 0 || hex != hexOf(i);
            }
            ::_exit(lost > 0 ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child read back an older block";
    }
    std::string hex;
    for (int block : {4, 5}) {
        EXPECT_EQ(ReadHex(block, hex), 0) << "block " << block;
        EXPECT_EQ(hex, hexOf(kWrites - 1)) << "block " << block;
    }
}
