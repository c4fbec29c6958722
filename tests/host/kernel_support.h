// Helpers for the kernel tests: a `machine` command running in the background.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"

namespace kerneltest {

// Starts the machine tool with `args`; Ready() waits for its first output line.
class BackgroundTool {
public:
    explicit BackgroundTool(const std::vector<std::string>& args) {
        const char* tool = std::getenv("MACHINE_TOOL");
        std::string path = tool && *tool ? tool : (testsupport::BuildDir() / "tools" / "machine").string();
        std::vector<std::string> argv{path};
        argv.insert(argv.end(), args.begin(), args.end());
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> p;
            for (auto& a : argv) p.push_back(a.data());
            p.push_back(nullptr);
            execv(p[0], p.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
    }
    ~BackgroundTool() {
        Kill();
        if (out_ >= 0) close(out_);
    }
    std::string Ready() {
        std::string line;
        char c;
        while (read(out_, &c, 1) == 1 && c != '\n') line.push_back(c);
        return line;
    }
    // Kills it (SIGKILL, as a crash would) and reaps it.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

}  // namespace kerneltest
