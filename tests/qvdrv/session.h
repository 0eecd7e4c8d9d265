// Host programs on a pseudo terminal for the qvdrv tests: keys typed, and
// waits on what the program writes.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

namespace qvdrv_testing {

// A host program on a new terminal of 80 x 25 (xterm) in a locale, run as
// the shell runs prefix, the program and args (prefix: empty, or a command
// such as setpriv that runs it as another user).
class Session {
public:
    Session(const std::string& program, const std::string& prefix, const std::string& args,
            const char* locale = "C.UTF-8", const std::string& directory = ".") {
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        child_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (child_ == 0) {
            setenv("TERM", "xterm", 1);
            setenv("LC_ALL", locale, 1);
            std::string command = "cd '" + directory + "' && " + prefix + " '" + program + "' " + args;
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Session() {
        if (child_ > 0 && status_ == kRunning) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return child_ > 0; }
    void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    // Reads until text has come (true) or the program has closed the
    // terminal (false); a minute at most, as a safeguard for a hung program.
    bool WaitFor(const std::string& text) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (output_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !ReadSome()) return false;
        }
        return true;
    }
    // Reads to the end and returns the exit status.
    int Status() {
        while (ReadSome()) {
        }
        int raw = 0;
        waitpid(child_, &raw, 0);
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status_;
    }
    const std::string& output() const { return output_; }

private:
    bool ReadSome() {
        struct pollfd p {master_, POLLIN, 0};
        if (poll(&p, 1, 1000) == 0) return true;
        char chunk[4096];
        ssize_t n = read(master_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) return false;  // EIO: the program has closed the terminal
        output_.append(chunk, size_t(n));
        return true;
    }
    static constexpr int kRunning = -2;
    int master_ = -1;
    pid_t child_ = -1;
    int status_ = kRunning;
    std::string output_;
};

}  // namespace qvdrv_testing
