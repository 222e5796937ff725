/*
 * Runs the built encodertest program from a temporary directory that holds only its copy, so no
 * encoder library sits beside it. The test checks that the program exits with status 1 and names
 * qxusbapi in its combined output.
 */
#include "TempDir.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

// The program stops at start, naming the library, when the encoder libraries are not beside it.
TEST(EncoderTestStart, MissingLibraryStopsTheProgramWithItsName) {
    TTempDir dir;
    std::filesystem::copy_file(std::string(CB_BIN_DIR) + "/encodertest", dir.File("encodertest"));
    std::filesystem::permissions(dir.File("encodertest"), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    // The offscreen platform lets the program start without a display, and 2>&1 folds its error
    // output into the pipe that is read.
    std::string command = "QT_QPA_PLATFORM=offscreen " + dir.File("encodertest") + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[1024];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("qxusbapi"), std::string::npos) << output;
}
