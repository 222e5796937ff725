/*
 * Starts a program with posix_spawn, with stdin from /dev/null and stdout and stderr truncated
 * into the given files. It passes this process's environment followed by the extra entries. Wait
 * polls waitpid without blocking every 20 ms up to a limit and keeps the exit status in FExit, so
 * later Wait and Running calls answer from it and the child is reaped once. The destructor kills
 * and reaps a child not yet seen ending, and RunToEnd ties start and wait together.
 */
#pragma once
// Runs a built program of the project as its own process, with its output kept in files.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class TChildProcess {
public:
    // Starts `program` with `args` in `workDir`; `env` entries ("NAME=value") are added to this environment.
    TChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& outFile, const std::string& errFile,
                  const std::vector<std::string>& env = {}) {
        std::vector<std::string> argvStrings{program};
        argvStrings.insert(argvStrings.end(), args.begin(), args.end());
        // These pointers point into argvStrings, which stays alive until posix_spawn returns.
        std::vector<char*> argv;
        for (auto& s : argvStrings)
            argv.push_back(s.data());
        argv.push_back(nullptr);

        std::vector<std::string> envStrings;
        for (char** e = environ; *e != nullptr; ++e)
            envStrings.emplace_back(*e);
        envStrings.insert(envStrings.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With stdin on /dev/null, the child never waits for terminal input.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The program is taken as a path; posix_spawn does no PATH search.
        int rc = posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The file actions are destroyed before throwing, so none leak on failure.
        if (rc != 0)
            throw std::runtime_error("cannot start " + program);
    }
    ~TChildProcess() {
        if (!FExit) {
            ::kill(FPid, SIGKILL);
            Wait();
        }
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Records nothing itself; Wait or Running pick up any exit the signal causes.
    void Signal(int signal) const { ::kill(FPid, signal); }

    // The exit code (128 + signal when killed by one); nullopt when it has not ended within `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::minutes(2)) {
        if (FExit)
            return FExit;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (true) {
            int status = 0;
            pid_t r = ::waitpid(FPid, &status, WNOHANG);
            if (r == FPid) {
                // For example, a child ended by SIGTERM (15) reports 143.
                FExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return FExit;
            }
            // The limit is checked after waitpid, so even a zero limit gets one look.
            if (std::chrono::steady_clock::now() > end)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool Running() {
        if (FExit)
            return false;
        int status = 0;
        pid_t r = ::waitpid(FPid, &status, WNOHANG);
        if (r == FPid) {
            FExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return true;
    }

private:
    pid_t FPid = -1;
    std::optional<int> FExit;
};

// Runs a program to its end and gives its exit code.
inline int RunToEnd(const std::string& program, const std::vector<std::string>& args,
                    const std::string& outFile, const std::string& errFile,
                    const std::vector<std::string>& env = {}) {
    TChildProcess child(program, args, outFile, errFile, env);
    // Gives -1 when the program still runs after two minutes; the destructor then kills it.
    return child.Wait().value_or(-1);
}
