// A pseudo terminal for the front end's tests: the front end gets the
// terminal side (a real tty, 80 x 25 unless told), the test writes keys into
// the other side and collects what the front end sent.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace term_testing {

// A new pseudo terminal's master side, ready for its terminal side to be
// opened by the name in *name; -1 when the host gives none.
inline int OpenPtyMaster(std::string* name) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return -1;
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        close(master);
        return -1;
    }
    *name = ptsname(master);
    return master;
}

class Pty {
public:
    explicit Pty(int rows = 25, int columns = 80) {
        std::string name;
        master_ = OpenPtyMaster(&name);
        if (master_ < 0) std::abort();
        slave_ = open(name.c_str(), O_RDWR | O_NOCTTY);
        if (slave_ < 0) std::abort();
        SetSize(rows, columns);
        in = fdopen(dup(slave_), "r");
        out = fdopen(dup(slave_), "w");
        reader_ = std::thread([this] { Drain(); });
    }
    ~Pty() {
        stop_ = true;
        reader_.join();
        std::fclose(in);
        std::fclose(out);
        close(slave_);
        close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    void SetSize(int rows, int columns) {
        struct winsize ws {};
        ws.ws_row = (unsigned short)rows;
        ws.ws_col = (unsigned short)columns;
        ioctl(master_, TIOCSWINSZ, &ws);
    }
    // Bytes as typed at the keyboard.
    void Type(const std::string& bytes) {
        if (write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
    }
    // Everything the front end wrote so far, once it has stopped writing.
    std::string Output() {
        Settle();
        std::lock_guard<std::mutex> lock(mutex_);
        return output_;
    }
    // The output since the last call of Take, and forgets it.
    std::string Take() {
        Settle();
        std::lock_guard<std::mutex> lock(mutex_);
        std::string s = output_.substr(taken_);
        taken_ = output_.size();
        return s;
    }
    struct termios Modes() const {
        struct termios t {};
        tcgetattr(slave_, &t);
        return t;
    }
    int slave() const { return slave_; }

    FILE* in = nullptr;
    FILE* out = nullptr;

private:
    void Settle() {
        std::fflush(out);
        size_t last = size_t(-1);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            std::lock_guard<std::mutex> lock(mutex_);
            if (output_.size() == last) return;
            last = output_.size();
        }
    }
    void Drain() {
        char buffer[4096];
        while (!stop_) {
            struct pollfd p {master_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            output_.append(buffer, size_t(n));
        }
    }

    int master_ = -1, slave_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string output_;
    size_t taken_ = 0;
};

}  // namespace term_testing
