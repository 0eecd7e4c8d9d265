// The host programs as a power cut or a closed terminal meets them: qvdrv's
// build puts the journal on the disk (the file's data, then its directory)
// before it rewrites the file, the file before the journal goes, and the
// directory after that; QVSETUP
// ended by a signal with a new printer configuration open leaves no empty
// NAME.DRV behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/qvdrv_text.h"
#include "tests/support/drive.h"
#include "tests/support/tree.h"

namespace {

using testing_support::TempDir;

// Runs the built programs as child processes and judges them from outside. The first test runs a
// qvdrv build under strace; ReadTrace turns the log into Call records in log order, and the test
// compares the positions at which syncs, writes and the journal's removal first appear. The
// second, built where QVSETUP_BINARY is defined, drives qvsetup through a pseudo-terminal, with
// ReadUntil collecting its output until a condition holds. It then ends the program and compares
// the directory with a snapshot taken before the start.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// The name goes into the shell command unquoted, so it must be a single plain word.
bool HaveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// One traced call: its name, its descriptor argument (or -1), the path it
// names (or ""), its result.
struct Call {
    std::string name;
    int fd;
    std::string path;
    long result;
};

// strace's lines: [PID] NAME(ARGS) = RESULT.
std::vector<Call> ReadTrace(const std::string& log) {
    std::vector<Call> calls;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // Skips the PID that strace -f puts first. In "412 fsync(5) = 0" the name starts at 4, the
        // parenthesis opens at 9 and closes at 11, and " = " is at 12, which gives fsync,
        // descriptor 5, result 0.
        size_t start = line.find_first_not_of("0123456789 ");
        size_t open = line.find('(', start);
        // Searched from the end because written data quoted in the arguments may itself hold " =
        // ". The closing parenthesis is then sought backwards from here, which keeps out the one
        // in an error text such as "= -1 ENOENT (No such file or directory)".
        size_t equals = line.rfind(" = ");
        size_t close = equals == std::string::npos ? std::string::npos : line.rfind(')', equals);
        // A line without all these parts is dropped, such as a signal notice or the unfinished
        // half of a call that strace splits in two.
        if (start == std::string::npos || open == std::string::npos || close == std::string::npos || close < open)
            continue;
        Call c{line.substr(start, open - start), -1, "", 0};
        std::string args = line.substr(open + 1, close - open - 1);
        c.result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
        // Parsing stops at the comma, so "5, ..." gives 5. A first argument such as AT_FDCWD or a
        // quoted path leaves -1.
        if (!args.empty() && std::isdigit(uint8_t(args[0]))) c.fd = std::atoi(args.c_str());
        size_t q = args.find('"');
        // For a write this is the start of the data, not a path, so the path is to be used for
        // opens and removals.
        if (q != std::string::npos) c.path = args.substr(q + 1, args.find('"', q + 1) - q - 1);
        calls.push_back(c);
    }
    return calls;
}

TEST(Durable, ABuildCommitsItsJournalBeforeTheFileAndTheFileBeforeTheJournalGoes) {
    if (!HaveTool("strace")) {
        // On CI a missing tool fails the test, since a skip there could go unnoticed.
        if (InCi()) FAIL() << "strace is not installed";
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    std::string drv = testing_support::ReadFile(std::string(QVDRV_DEMO_DIR) + "/GENERIC.DRV");
    // The text below is dumped from the record without this tail, so the later comparison also
    // checks that a build keeps the bytes beyond the record.
    dir.Write("GENERIC.DRV", drv + "the spooler's tail");
    std::string edited = drv;
    edited[300] = 'Z';  // a style name's letter
    dir.Write("T.TXT", qvdrv::Dump(Bytes(edited), false));
    for (const char* text : {"T.TXT"}) {
        // (The leak checker of a sanitizer build cannot run under ptrace.)
        std::string command = "cd '" + dir.path() + "' && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o .trace -e trace=openat,openat2,write,pwrite64," +
                              "fdatasync,fsync,unlinkat,unlink,renameat,renameat2,ftruncate '" QVDRV_BINARY "' build " +
                              text + " GENERIC.DRV >.out 2>&1";
        int raw = std::system(command.c_str());
        std::string log = dir.Exists(".trace") ? dir.Read(".trace") : "";
        // Must come before the exit status is checked: where tracing is not permitted, strace's
        // own failure would look like a failed build.
        if (log.find("PTRACE") != std::string::npos || log.empty())
            GTEST_SKIP() << "strace cannot trace here: " << dir.Read(".out");
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << dir.Read(".out");
        EXPECT_EQ(dir.Read("GENERIC.DRV"), edited + "the spooler's tail");

        // Descriptors to what they were opened as.
        std::map<int, std::string> opened;
        // Positions in calls, with -1 for not seen yet.
        int journalSynced = -1, directorySynced = -1, firstFileWrite = -1, fileSynced = -1, journalRemoved = -1;
        int removalSynced = -1;
        int journalFd = -1, fileFd = -1;
        std::vector<Call> calls = ReadTrace(log);
        for (size_t i = 0; i < calls.size(); ++i) {
            const Call& c = calls[i];
            int at = int(i);
            if ((c.name == "openat" || c.name == "openat2") && c.result >= 0) {
                // close is not traced, so an entry stays until a later open returns the same
                // number and replaces it.
                opened[int(c.result)] = c.path;
                if (c.path == "GENERIC.$J0") journalFd = int(c.result);
                continue;
            }
            auto it = opened.find(c.fd);
            std::string what = it == opened.end() ? "" : it->second;
            if (c.name == "fdatasync" && c.fd == journalFd && journalSynced < 0) journalSynced = at;
            // The first fsync after the journal's fdatasync counts as the directory's, whatever
            // its descriptor. This relies on qvdrv using fdatasync for files and fsync for
            // directories.
            if (c.name == "fsync" && journalSynced >= 0 && directorySynced < 0) directorySynced = at;
            if ((c.name == "write" || c.name == "pwrite64") && what == "GENERIC.DRV" && firstFileWrite < 0) {
                firstFileWrite = at;
                // Remembered so that the sync looked for next is on the descriptor that did the
                // writing.
                fileFd = c.fd;
            }
            if (c.name == "fdatasync" && c.fd == fileFd && fileFd >= 0 && fileSynced < 0) fileSynced = at;
            if ((c.name == "unlinkat" || c.name == "unlink") && c.path == "GENERIC.$J0") journalRemoved = at;
            if (c.name == "fsync" && journalRemoved >= 0 && removalSynced < 0) removalSynced = at;
        }
        SCOPED_TRACE(log.substr(0, 6000));
        // These must be fatal: a missing step is -1, which is less than any position and would
        // pass the order checks below.
        ASSERT_GE(journalSynced, 0) << "the journal was never synced";
        ASSERT_GE(directorySynced, 0) << "its directory was never synced";
        ASSERT_GE(firstFileWrite, 0) << "the file was never written";
        ASSERT_GE(fileSynced, 0) << "the file was never synced";
        ASSERT_GE(journalRemoved, 0) << "the journal was never removed";
        EXPECT_GE(removalSynced, 0) << "the directory was not synced after the journal's removal";
        EXPECT_LT(journalSynced, firstFileWrite);
        EXPECT_LT(directorySynced, firstFileWrite);
        EXPECT_LT(fileSynced, journalRemoved);
    }
}

#ifdef QVSETUP_BINARY
// Reads what the program shows until done says so or the time is up.
bool ReadUntil(int master, std::string* shown, const std::function<bool()>& done, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tested before reading, and shown keeps the output of earlier calls, so text
    // that has already arrived is found at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        struct pollfd p = {master, POLLIN, 0};
        // The 100 ms limit lets a condition on the directory be tested again, and the deadline
        // checked, while the program shows nothing.
        if (::poll(&p, 1, 100) > 0) {
            char chunk[4096];
            ssize_t n = ::read(master, chunk, sizeof chunk);
            // On Linux, reading the master fails with EIO once the other side is closed, so the
            // condition gets one last look.
            if (n > 0) shown->append(chunk, size_t(n));
            else if (n < 0 && errno != EINTR && errno != EAGAIN) return done();
        }
    }
    return true;
}

TEST(Durable, QvsetupEndedWithANewPrinterConfigurationOpenLeavesNoEmptyFile) {
    struct Case {
        const char* label;
        int signal;  // 0: the terminal is closed
    } cases[] = {{"SIGHUP", SIGHUP}, {"SIGTERM", SIGTERM}, {"the terminal closed", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.Write("QV.EXE", "MZ");
        dir.Write("PRNTSCRN.SPL", std::string(256, '\0'));
        dir.Write("QV.QUE", std::string(2304, '\0'));
        dir.Write("EPSON.DRV", testing_support::ReadFile(std::string(QVDRV_DEMO_DIR) + "/GENERIC.DRV"));
        testing_support::TreeSnapshot before = testing_support::SnapshotTree(dir.path());
        int master = -1;
        struct winsize size = {25, 80, 0, 0};
        // The child gets the new terminal as its controlling one, which is why closing master
        // later hangs up on it.
        pid_t child = forkpty(&master, nullptr, nullptr, &size);
        if (child == 0) {
            setenv("TERM", "xterm", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            // _exit keeps a failed child from running the test program's own exit handlers.
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            execl(QVSETUP_BINARY, "qvsetup", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(child, 0);
        std::string shown;
        ASSERT_TRUE(ReadUntil(master, &shown, [&] { return shown.find("Setup Utility") != std::string::npos; }, 60))
            << "the main screen never came: " << shown;
        // The 8 keys are p, the name newcfg and Enter; the subtraction leaves out the terminating
        // zero.
        const char keys[] = "pnewcfg\r";
        ASSERT_EQ(::write(master, keys, sizeof keys - 1), ssize_t(sizeof keys - 1));
        // Without this wait the program could end before the file exists, and the final comparison
        // would pass without testing anything.
        ASSERT_TRUE(ReadUntil(master, &shown, [&] { return dir.Exists("NEWCFG.DRV"); }, 60))
            << "NEWCFG.DRV was never opened";
        // The printer configuration's screen shows the file's name.
        ASSERT_TRUE(ReadUntil(master, &shown, [&] { return shown.find("NEWCFG.DRV") != std::string::npos; }, 60))
            << "the printer configuration's screen never came";
        if (c.signal) ::kill(child, c.signal);
        else ::close(master);
        int raw = 0;
        ASSERT_EQ(::waitpid(child, &raw, 0), child);
        // Cleaning up must not turn the signal into an ordinary exit. For the closed terminal the
        // way the program ends is left open.
        if (c.signal) {
            EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == c.signal) << raw;
            ::close(master);
        }
        EXPECT_EQ(testing_support::Changes(before, testing_support::SnapshotTree(dir.path())), "");
    }
}
#endif

}  // namespace
