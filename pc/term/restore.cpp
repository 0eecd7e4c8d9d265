// Giving the terminal back on every way out: the signal handlers and what
// they write.
#include "pc/term/restore.h"

#include "pc/sim/machine.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace term {
namespace restore {

namespace {

// What a signal handler needs to give the terminal back.  Only one terminal
// is open at a time.

volatile sig_atomic_t gActive = 0;     // the screen is open and the terminal is ours
volatile sig_atomic_t gResized = 0;    // SIGWINCH came
volatile sig_atomic_t gContinued = 0;  // SIGCONT came
int gTtyFd = -1;
struct termios gShellModes;
char gRestore[512];
size_t gRestoreLength = 0;
char gFirst[64];                      // sent before gRestore while gFirstLength is set
volatile sig_atomic_t gFirstLength = 0;

// Every signal whose default action ends the process, but SIGXFSZ, which the
// host programs ignore (a write beyond a file size limit is then the
// program's write error, EFBIG).  A signal ignored when the screen opens
// (nohup's SIGHUP) stays ignored.
const int kFatalSignals[] = {SIGTERM, SIGHUP,  SIGQUIT,   SIGINT,  SIGSEGV, SIGABRT, SIGBUS,
                             SIGFPE,  SIGILL,  SIGPIPE,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                             SIGXCPU, SIGXFSZ, SIGTRAP,   SIGSYS,  SIGPROF};
constexpr int kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction gOldFatal[kFatalCount];
bool gFatalOurs[kFatalCount];
struct sigaction gOldStop, gOldContinue, gOldResize;
bool gHandlersInstalled = false;
bool gStopIgnored = false;  // SIGTSTP was ignored: Ctrl-Z does not stop the program
bool gAtExitRegistered = false;
// The handlers run on a stack of their own, so that a stack overflow (a
// SIGSEGV with no stack left) still gives the terminal back.
alignas(16) char gSignalStack[64 * 1024];
stack_t gOldSignalStack;
bool gSignalStackSet = false;

// Async-signal-safe: writes the restoring bytes and puts the shell's terminal
// modes back.
void WriteAll(const char* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(gTtyFd, bytes + done, length - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        done += size_t(n);
    }
}

void RestoreTerminalNow() {
    if (!gActive) return;
    WriteAll(gFirst, size_t(gFirstLength));
    WriteAll(gRestore, gRestoreLength);
    tcsetattr(gTtyFd, TCSANOW, &gShellModes);
}

void OnFatalSignal(int sig) {
    RestoreTerminalNow();
    gActive = 0;
    // A file the program created and has not finished goes with it.
    sim::RemoveFileOnSignalNow();
    // Die as the signal says: with its default action, the handler being
    // reset (SA_RESETHAND) and the signal unblocked.  A fault (SIGSEGV,
    // SIGBUS, SIGFPE, SIGILL) raised by the program comes again when the
    // handler returns, now with the default action.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void OnStop(int) {
    int savedErrno = errno;
    bool wasActive = gActive;
    RestoreTerminalNow();
    // Stop with the default action; SIGCONT brings the program back here.
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    if (wasActive) gContinued = 1;
    errno = savedErrno;
}

void OnContinue(int) { gContinued = 1; }
void OnResize(int) { gResized = 1; }

void AtExit() { RestoreTerminalNow(); }

void InstallHandlersNow() {
    if (gHandlersInstalled) return;
    stack_t ss {};
    ss.ss_sp = gSignalStack;
    ss.ss_size = sizeof gSignalStack;
    gSignalStackSet = sigaltstack(&ss, &gOldSignalStack) == 0;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnFatalSignal;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    for (int i = 0; i < kFatalCount; ++i) {
        sigaction(kFatalSignals[i], nullptr, &gOldFatal[i]);
        gFatalOurs[i] = gOldFatal[i].sa_handler != SIG_IGN;
        if (gFatalOurs[i]) sigaction(kFatalSignals[i], &sa, nullptr);
    }
    sa.sa_flags = SA_ONSTACK;
    sa.sa_handler = OnStop;
    // A SIGTSTP ignored when the screen opens (a parent without job
    // control, which could never continue the program) stays ignored, and
    // so is Ctrl-Z.
    sigaction(SIGTSTP, nullptr, &gOldStop);
    gStopIgnored = gOldStop.sa_handler == SIG_IGN;
    if (!gStopIgnored) sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = OnContinue;
    sigaction(SIGCONT, &sa, &gOldContinue);
    sa.sa_handler = OnResize;
    sigaction(SIGWINCH, &sa, &gOldResize);
    gHandlersInstalled = true;
    if (!gAtExitRegistered) {
        std::atexit(AtExit);
        gAtExitRegistered = true;
    }
}

void RemoveHandlersNow() {
    if (!gHandlersInstalled) return;
    for (int i = 0; i < kFatalCount; ++i)
        if (gFatalOurs[i]) sigaction(kFatalSignals[i], &gOldFatal[i], nullptr);
    sigaction(SIGTSTP, &gOldStop, nullptr);
    sigaction(SIGCONT, &gOldContinue, nullptr);
    sigaction(SIGWINCH, &gOldResize, nullptr);
    if (gSignalStackSet) sigaltstack(&gOldSignalStack, nullptr);
    gSignalStackSet = false;
    gHandlersInstalled = false;
}

}  // namespace

void Arm(int fd, const struct termios& shellModes, const std::string& bytes) {
    gTtyFd = fd;
    gShellModes = shellModes;
    gRestoreLength = bytes.size() < sizeof gRestore ? bytes.size() : sizeof gRestore;
    std::memcpy(gRestore, bytes.data(), gRestoreLength);
    gFirstLength = 0;
    gContinued = 0;
    gActive = 1;
}

void Disarm() { gActive = 0; }

void Rearm() {
    gActive = 1;
    gContinued = 0;
}

void SetFirst(const std::string& bytes) {
    gFirstLength = 0;
    size_t n = bytes.size() < sizeof gFirst ? bytes.size() : sizeof gFirst;
    std::memcpy(gFirst, bytes.data(), n);
    gFirstLength = sig_atomic_t(n);
}

void ClearFirst() { gFirstLength = 0; }

void RestoreNow() { RestoreTerminalNow(); }

void InstallHandlers() { InstallHandlersNow(); }
void RemoveHandlers() { RemoveHandlersNow(); }
bool StopIgnored() { return gStopIgnored; }

void StopJob() {
    struct sigaction dfl {}, old {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &old);
    kill(0, SIGTSTP);
    sigaction(SIGTSTP, &old, nullptr);
}

bool TakeResized() {
    if (!gResized) return false;
    gResized = 0;
    return true;
}

bool TakeContinued() {
    if (!gContinued) return false;
    gContinued = 0;
    return true;
}

void NoteResized() { gResized = 1; }

}  // namespace restore
}  // namespace term
