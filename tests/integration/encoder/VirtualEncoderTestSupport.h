#pragma once
// A virtual encoder folder per test, the libraries bound from the build, and the virtual-encoder command.
#include "EncoderBinderUnit.h"
#include "TempDir.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

struct TCommandResult {
    int ExitCode;
    std::string Output;
};

inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the built command with the test's environment; stdout and stderr together.
inline TCommandResult RunVirtualEncoder(const std::vector<std::string>& arguments) {
    std::string command = ShellQuoted(std::string(CB_BIN_DIR) + "/virtual-encoder");
    for (const auto& argument : arguments)
        command += " " + ShellQuoted(argument);
    command += " 2>&1";
    TCommandResult result{-1, ""};
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> chunk{};
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        result.Output.append(chunk.data(), n);
    int status = ::pclose(pipe);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class TVirtualEncoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Bound once per process: the libraries stay loaded and read the folder anew at every call.
        static bool bound = false;
        if (!bound)
            BindEncoderLibraries(std::string(CB_BIN_DIR) + "/", TEncoderImports::TestTool);
        bound = true;
    }

    void SetUp() override {
        Folder = Dir.Path() + "encoder/";
        ::setenv("QX_VIRTUAL_ENCODER_DIR", Folder.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("QX_VIRTUAL_ENCODER_DIR"); }

    // The command must succeed; its output.
    std::string Ve(const std::vector<std::string>& arguments) {
        TCommandResult result = RunVirtualEncoder(arguments);
        EXPECT_EQ(result.ExitCode, 0) << result.Output;
        return result.Output;
    }

    std::string CardImage() const { return Dir.Read("encoder/card.mfd"); }
    std::string Block(int block) const { return CardImage().substr(static_cast<size_t>(block) * 16, 16); }
    // The journal's lines since the last look, and an empty journal.
    std::vector<std::string> Calls() {
        std::vector<std::string> lines;
        std::string text = Ve({"calls"});
        size_t start = 0, end;
        while ((end = text.find('\n', start)) != std::string::npos) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // Key load, halt, wake-up select and authentication of `block`'s sector, as both programs run them.
    int32_t Prepare(int32_t block, const std::string& key = "FFFFFFFFFFFF", int32_t keyMode = 0x60) {
        std::array<char, 51> keyText{};
        std::snprintf(keyText.data(), keyText.size(), "%s%s", key.c_str(), std::string(36, '0').c_str());
        int32_t status = GQxusbApi.st_loadkey(30, 0, keyText.data());
        if (status != 0)
            return status;
        GQxusbApi.m1_halt();
        std::array<char, 51> serial{};
        std::snprintf(serial.data(), serial.size(), "%s", std::string(50, '0').c_str());
        status = GQxusbApi.m1_hiselect(0x52, serial.data());
        if (status != 0)
            return status;
        return GQxusbApi.m1_authkey(keyMode, serial.data(), block);
    }
    int32_t ReadHex(int32_t block, std::string& hex) {
        std::array<char, 51> buffer{};
        std::snprintf(buffer.data(), buffer.size(), "%s", std::string(50, '0').c_str());
        int32_t status = GQxusbApi.st_rdcard(30, block, 16, buffer.data());
        hex = buffer.data();
        return status;
    }
    int32_t WriteHex(int32_t block, const std::string& hex, int32_t length = 16) {
        std::array<char, 51> buffer{};
        std::snprintf(buffer.data(), buffer.size(), "%s", hex.c_str());
        return GQxusbApi.st_wrcard(30, block, length, buffer.data());
    }

    TTempDir Dir;
    std::string Folder;
};
