// The terminal front end: input, output, time, sound and the terminal's life.
#include "pc/term/terminal.h"

#include "pc/sim/machine.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace term {

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---- what a signal handler needs to give the terminal back.  Only one
// terminal is open at a time.

volatile sig_atomic_t gActive = 0;     // the screen is open and the terminal is ours
volatile sig_atomic_t gResized = 0;    // SIGWINCH came
volatile sig_atomic_t gContinued = 0;  // SIGCONT came
int gTtyFd = -1;
struct termios gShellModes;
char gRestore[512];
size_t gRestoreLength = 0;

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
void RestoreTerminalNow() {
    if (!gActive) return;
    size_t done = 0;
    while (done < gRestoreLength) {
        ssize_t n = write(gTtyFd, gRestore + done, gRestoreLength - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        done += size_t(n);
    }
    tcsetattr(gTtyFd, TCSANOW, &gShellModes);
}

void OnFatalSignal(int sig) {
    RestoreTerminalNow();
    sim::RemoveFileOnSignalNow();
    gActive = 0;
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

void InstallHandlers() {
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

void RemoveHandlers() {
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

bool WindowSize(int fd, int* rows, int* columns) {
    struct winsize ws {};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    *rows = ws.ws_row;
    *columns = ws.ws_col;
    return true;
}

// How long the bell stays quiet after ringing, in seconds.
constexpr double kBellGap = 0.25;
// While the program is busy drawing (waiting for retraces), the screen is
// brought up to date at most this often.
constexpr double kBusyPaintGap = 0.04;
// How often a retrace wait looks at the terminal at all.
constexpr double kRetraceServiceGap = 0.02;

}  // namespace

Terminal::Terminal(sim::Machine& m, FILE* in, FILE* out, const Options& options)
    : m_(m), in_(in), out_(out), options_(options) {}

Terminal::~Terminal() { Close(); }

bool Terminal::Open() {
    if (screen_) return true;
    if (failed_) return false;
    int inFd = fileno(in_), outFd = fileno(out_);
    if (inFd < 0 || outFd < 0 || !isatty(inFd) || !isatty(outFd)) {
        error_ = "standard input and output must be a terminal";
        failed_ = true;
        return false;
    }
    if (tcgetattr(outFd, &gShellModes) != 0) {
        error_ = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        failed_ = true;
        return false;
    }
    gTtyFd = outFd;
    // Ours before ncurses starts, so that it leaves the signals to us.
    InstallHandlers();
    screen_.reset(new Screen(out_, in_, nullptr));
    if (!screen_->ok()) {
        error_ = screen_->error();
        screen_.reset();
        RemoveHandlers();
        failed_ = true;
        return false;
    }
    screen_->SetSmallNote(options_.smallNote ? options_.smallNote : "");
    std::string restore = screen_->RestoreBytes();
    gRestoreLength = restore.size() < sizeof gRestore ? restore.size() : sizeof gRestore;
    std::memcpy(gRestore, restore.data(), gRestoreLength);
    gActive = 1;
    gResized = 1;  // take the window's real size
    gContinued = 0;
    everOpened_ = true;
    needPaint_ = true;
    consoleSeen_ = m_.console.size();
    return true;
}

void Terminal::Close() {
    if (!screen_) return;
    screen_->Leave();
    gActive = 0;
    screen_.reset();
    RemoveHandlers();
    pending_.clear();
}

void Terminal::HandleSignals() {
    if (gContinued) {
        gContinued = 0;
        // The stop handler gave the terminal back behind ncurses' back: leave
        // properly, and the next paint comes back with everything.
        screen_->Leave();
        gResized = 1;
    }
    if (gResized) {
        gResized = 0;
        int rows = 0, columns = 0;
        if (WindowSize(fileno(out_), &rows, &columns)) screen_->Resize(rows, columns);
        else screen_->Invalidate();
        needPaint_ = true;
    }
}

void Terminal::Suspend() {
    // Ctrl-Z: leave the screen, stop the whole job as the terminal's own
    // Ctrl-Z would, and come back with a full redraw.
    if (gStopIgnored) {
        Ring();  // as the terminal's own Ctrl-Z would be, it is refused
        return;
    }
    screen_->Leave();
    gActive = 0;
    struct sigaction dfl {}, old {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &old);
    kill(0, SIGTSTP);
    sigaction(SIGTSTP, &old, nullptr);
    gActive = 1;
    gContinued = 0;
    gResized = 1;
    needPaint_ = true;
}

bool Terminal::Idle(sim::Wait what) {
    if (failed_) return false;
    if (!screen_ && !Open()) return false;
    double now = Now();
    if (what == sim::Wait::Retrace && now - lastService_ < kRetraceServiceGap) return true;
    lastService_ = now;
    Service(what, now);
    return !failed_;
}

void Terminal::Service(sim::Wait what, double now) {
    HandleSignals();
    // INSTALL rings the bell with the BEL character of its console output.
    if (m_.consoleToScreen && m_.console.size() > consoleSeen_) {
        for (size_t i = consoleSeen_; i < m_.console.size(); ++i)
            if (m_.console[i] == '\a') Ring();
        consoleSeen_ = m_.console.size();
    }
    if (repaintAll_) {
        repaintAll_ = false;
        screen_->Invalidate();
    }
    bool changed = needPaint_ || m_.videoVersion() != paintedVersion_;
    if (changed && (what != sim::Wait::Retrace || now - lastPaint_ >= kBusyPaintGap)) {
        paintedVersion_ = m_.videoVersion();
        needPaint_ = false;
        screen_->Paint(m_);
        lastPaint_ = now;
    }
    Feed();
    int timeout = 0;
    switch (what) {
    case sim::Wait::Key:
    case sim::Wait::Interrupt: timeout = m_.PendingKeys() || !queue_.empty() ? 0 : 50; break;
    case sim::Wait::Tick: {
        double toNext = (double(uint64_t(m_.ticks()) + 1) - m_.ticks()) / 18.2065;
        timeout = int(toNext * 1000) + 1;
        if (timeout > 56) timeout = 56;
        break;
    }
    case sim::Wait::Retrace: timeout = 0; break;
    }
    if (!pending_.empty()) {
        int left = int((lastByte_ + PendingDelay() - now) * 1000) + 1;
        if (left < timeout) timeout = left < 0 ? 0 : left;
    }
    ReadInput(timeout, now, what == sim::Wait::Key || what == sim::Wait::Interrupt);
}

double Terminal::PendingDelay() const {
    return (pending_ == "\x1b" && !pasting_ ? kEscapeDigitMs : kEscapeDelayMs) / 1000.0;
}

void Terminal::ReadInput(int timeoutMs, double now, bool waiting) {
    struct pollfd p {};
    p.fd = fileno(in_);
    p.events = POLLIN;
    int r = poll(&p, 1, timeoutMs);
    if (r < 0) return;  // a signal: handled on the next pass
    if (r > 0) {
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            uint8_t buffer[4096];
            ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n > 0) {
                TakeInput(buffer, size_t(n), Now(), waiting);
                return;
            }
            if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // The terminal is gone: no key will come.
                error_ = "the terminal closed";
                failed_ = true;
                return;
            }
        }
    }
    if (!pending_.empty()) DecodePending(timeoutMs > 0 ? Now() : now);
}

namespace {

const char kPasteStart[] = "\x1b[200~";
const char kPasteEnd[] = "\x1b[201~";
constexpr size_t kPasteMarkLength = sizeof kPasteStart - 1;

bool IsLoneEsc(const std::string& s) { return s.size() == 1 && s[0] == 0x1B; }

}  // namespace

void Terminal::TakeInput(const uint8_t* bytes, size_t n, double now, bool waiting) {
    // What waited longer than its delay stands as it is (a lone Esc, Alt-[)
    // before the new bytes join it: they are the next key, not its end.
    if (!pending_.empty() && now - lastByte_ >= PendingDelay()) DecodePending(now);
    if (pasting_ && now - lastByte_ >= kPasteGapMs / 1000.0) {
        pasting_ = false;  // its end mark was lost
        pending_.clear();
    }
    if (IsLoneEsc(pending_) && !pasting_ && n > 0) {
        // An Esc that came alone: a digit after it is an F-key, "[" or "O"
        // very soon after it the rest of a sequence cut in two; anything
        // else is the next key after the Esc key.
        uint8_t next = bytes[0];
        if (next >= '0' && next <= '9') {
            pending_.clear();
            Typed(FunctionKeyOfDigit(next), pendingKept_);
            ++bytes;
            --n;
        } else if (!((next == '[' || next == 'O') && now - lastByte_ < kSplitSequenceMs / 1000.0)) {
            pending_.clear();
            Typed(KeyFromMake(1, 0), pendingKept_);
        }
    }
    if (n == 0) return;
    // Keys that come together while the program waits are a paste; so are
    // the rest of keys begun in such a read.  A terminal sends a long paste
    // in pieces, and the later pieces come while the program is busy with
    // the first: a read soon after a read of several kept keys goes on with
    // that paste.  (A key held down sends one key a read, so that its
    // repeats, typed ahead, still stop at the BIOS buffer's 15.)
    bool kept = waiting || (lastPasteRead_ >= 0 && now - lastPasteRead_ < kPastePieceGapMs / 1000.0);
    pendingKept_ = pending_.empty() ? kept : (pendingKept_ || kept);
    pending_.append(reinterpret_cast<const char*>(bytes), n);
    lastByte_ = now;
    uint64_t before = keysTyped_;
    decodingRead_ = true;
    DecodeBytes(now, pendingKept_);
    decodingRead_ = false;
    if (kept && keysTyped_ - before >= 2) {
        // Several keys in one read: a paste, whose keys can be dropped
        // together should the program refuse them (see Refused).
        lastPasteRead_ = now;
    } else if (!pasting_) {
        // One key in its read: typed, not pasted.
        for (Queued& q : queue_)
            if (q.number > before) q.paste = false;
    }
}

void Terminal::DecodePending(double now) {
    Feed();
    DecodeBytes(now, pendingKept_);
}

void Terminal::DecodeBytes(double now, bool keep) {
    bool complete = now - lastByte_ >= PendingDelay();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pending_.data());
    size_t used = 0;
    while (used < pending_.size()) {
        size_t rest = pending_.size() - used;
        const uint8_t* at = bytes + used;
        if (pasting_) {
            // Pasted text: characters only, until the end mark.
            if (rest >= kPasteMarkLength && std::memcmp(at, kPasteEnd, kPasteMarkLength) == 0) {
                pasting_ = false;
                used += kPasteMarkLength;
                continue;
            }
            if (rest < kPasteMarkLength && !complete && std::memcmp(at, kPasteEnd, rest) == 0) break;  // the mark, cut
            if (at[0] < 0x20 || at[0] == 0x7F) {
                // Line breaks, tabs, Esc and the other control bytes of a
                // paste are not typed: each would be a key of its own
                // (Enter, a hot key) that the user did not press.
                ++used;
                continue;
            }
            Decoded d = DecodeInput(at, rest, complete);
            if (d.what == Input::NeedMore) break;
            used += d.length ? d.length : 1;
            if (d.what == Input::Key) {
                typingPaste_ = true;
                Typed(d.key, true);
                typingPaste_ = false;
            }
            continue;
        }
        if (rest >= kPasteMarkLength && std::memcmp(at, kPasteStart, kPasteMarkLength) == 0) {
            pasting_ = true;
            used += kPasteMarkLength;
            continue;
        }
        Decoded d = DecodeInput(at, rest, complete);
        if (d.what == Input::NeedMore) break;
        used += d.length ? d.length : 1;
        if (d.what == Input::Key) {
            Typed(d.key, keep);
            if (interrupted_) break;
        } else if (d.what == Input::Suspend && screen_) {
            Suspend();
        }
    }
    pending_.erase(0, used);
    if (pending_.empty()) pendingKept_ = false;
}

void Terminal::Typed(const PcKey& key, bool keep) {
    ++keysTyped_;
    if (screen_ && screen_->tooSmall()) {
        // Nothing to type into; Ctrl-C leaves, as the request says.
        if (key.character == 0x03) {
            interrupted_ = true;
            failed_ = true;
        }
        return;
    }
    // Ctrl-L, as in other full-screen programs, also draws the whole screen
    // again (after something else wrote over it).
    if (key.scan == 0x26 && key.character == 0x0C) {
        needPaint_ = true;
        repaintAll_ = true;
    }
    Deliver(key, keep);
}

void Terminal::Deliver(const PcKey& key, bool keep) {
    bool hooked = m_.KeyboardHooked();
    // Keys typed ahead: those in the BIOS buffer and those queued that are
    // not a paste's.  Behind a paste they have room for 15 of their own, so
    // that a key typed while a long paste goes in is not lost behind it.
    // While a paste's keys wait, the BIOS buffer holds only the one key the
    // program is about to read (see Feed).
    size_t ahead = 0;
    bool pasteWaits = false;
    for (const Queued& q : queue_) {
        ahead += q.paste ? 0 : 1;
        pasteWaits = pasteWaits || q.paste;
    }
    if (!pasteWaits) ahead += m_.PendingKeys();
    // Keyboard controller bytes still waiting (the hot-key editor reads
    // them, and between two reads it beeps with the keyboard its own again)
    // are not BIOS keys: they leave no key out.
    if (m_.PendingKeys() == 0) rawWaiting_ = false;
    if (!keep && !hooked && !rawWaiting_ && key.buffered && ahead >= kBiosBufferKeys) {
        // The BIOS keyboard buffer holds 15 keys; a key typed ahead while it
        // is full is lost with a beep, so that a storm of typed-ahead keys
        // never keeps the program busy long after the typing stops.
        Ring();
        return;
    }
    // A kept key of a read counts as a paste's from the start (TakeInput
    // takes that back when its read held that one key only).
    queue_.push_back({key, keysTyped_, typingPaste_ || (keep && decodingRead_)});
    Feed();
}

void Terminal::Feed() {
    while (!queue_.empty()) {
        bool hooked = m_.KeyboardHooked();
        if (!hooked && m_.PendingKeys() >= kBiosBufferKeys) return;  // the rest when there is room
        // A paste's keys go into the BIOS buffer one at a time, as the
        // program takes them, so that those it refuses can be dropped.
        if (!hooked && queue_.front().paste && m_.PendingKeys() > 0) return;
        PcKey key = queue_.front().key;
        queue_.pop_front();
        Put(key);
    }
}

void Terminal::Put(const PcKey& key) {
    if (m_.KeyboardHooked()) {
        // The program reads the keyboard controller itself (the hot-key
        // editor): the bytes of the key with its shift keys.
        for (uint8_t code : ScanCodesOf(key)) m_.QueueScanCode(code);
        rawWaiting_ = true;
    } else if (key.buffered) {
        m_.QueueKey(key.scan, key.character);
    }
}

uint64_t Terminal::ScreenHash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) mix(uint64_t(m_.CellChar(r, c)) | uint64_t(m_.CellAttr(r, c)) << 8);
    mix(uint64_t(m_.CursorRow()) << 8 | uint64_t(m_.CursorColumn()));
    return h;
}

void Terminal::Refused() {
    bool pasteWaits = false;
    for (const Queued& q : queue_) pasteWaits = pasteWaits || q.paste;
    if (!pasteWaits) {
        refusedInRow_ = 0;
        return;
    }
    uint64_t screen = ScreenHash();
    refusedInRow_ = refusedInRow_ > 0 && screen == screenAtRefusal_ ? refusedInRow_ + 1 : 1;
    screenAtRefusal_ = screen;
    if (refusedInRow_ < kRefusedPasteKeys) return;
    // The rest of the paste would be refused as well: it is dropped, the
    // keys typed after it stay.
    std::deque<Queued> typed;
    for (const Queued& q : queue_)
        if (!q.paste) typed.push_back(q);
    queue_.swap(typed);
    refusedInRow_ = 0;
}

void Terminal::Speaker(uint16_t divisor, bool on) {
    (void)divisor;
    if (!on) return;
    // The program's beep: the answer to a key it refuses.
    Refused();
    Ring();
}

void Terminal::Ring() {
    if (!screen_) return;
    double now = Now();
    if (lastBell_ >= 0 && now - lastBell_ < kBellGap) return;
    lastBell_ = now;
    screen_->Bell(options_.bell);
}

void PrepareLocale() {
    const char* chosen = std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (chosen && codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return;
    // The locale the user asked for, as the C library looks for it.
    const char* wanted = nullptr;
    for (const char* n : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(n);
        if (v && *v) {
            wanted = v;
            break;
        }
    }
    std::string w = wanted ? wanted : "";
    for (char& c : w) c = char(std::tolower(static_cast<unsigned char>(c)));
    // No locale chosen, or a UTF-8 one this system lacks: today's terminals
    // speak UTF-8.  A locale of another character set is the user's choice.
    bool none = w.empty() || w == "c" || w == "posix";
    bool utf8 = w.find("utf-8") != std::string::npos || w.find("utf8") != std::string::npos;
    if (!none && !utf8 && chosen) return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

namespace {

// A code page 437 character in the locale's character set: its glyph where
// the locale has it, else the screen's ASCII stand-in.
std::string LocaleGlyph(uint8_t c) {
    if (c >= 0x20 && c < 0x7F) return std::string(1, char(c));
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(buffer, GlyphOf(c), &state);
    return n == size_t(-1) ? std::string("?") : std::string(buffer, n);
}

}  // namespace

std::string ConsoleText(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == 7 || c == 8 || c == 9 || c == 10 || c == 13) text.push_back(char(c));
        else if (c == 0) continue;
        else text += LocaleGlyph(c);
    }
    return text;
}

std::string ScreenText(const sim::Machine& m) {
    std::string lines[kRows];
    int last = -1;
    for (int r = 0; r < kRows; ++r) {
        int end = kColumns;
        while (end > 0 && (m.CellChar(r, end - 1) == ' ' || m.CellChar(r, end - 1) == 0)) --end;
        for (int c = 0; c < end; ++c) lines[r] += LocaleGlyph(m.CellChar(r, c));
        if (end > 0) last = r;
    }
    std::string text;
    for (int r = 0; r <= last; ++r) text += lines[r] + "\n";
    return text;
}

int RunInTerminal(sim::Machine& m, const std::function<int()>& entry, const Options& options) {
    PrepareLocale();
    m.realTime = true;
    Terminal terminal(m, stdin, stdout, options);
    m.host = &terminal;
    int status;
    try {
        status = sim::Run(entry);
    } catch (...) {
        terminal.Close();
        m.host = nullptr;
        throw;
    }
    terminal.Close();
    m.host = nullptr;
    if (options.screenStays && terminal.everOpened()) {
        std::string text = ScreenText(m);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    } else {
        WriteConsole(stdout, m.console);
    }
    if (terminal.interrupted()) return options.interruptStatus;
    if (!terminal.error().empty()) {
        std::fprintf(stderr, "%s: %s\n", options.program, terminal.error().c_str());
        return -1;
    }
    return status;
}

bool WriteConsole(FILE* out, const std::string& bytes) {
    std::string text = bytes;
    if (isatty(fileno(out))) {
        text = ConsoleText(bytes);
        if (!text.empty() && text.back() != '\n') text += "\n";
    }
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fflush(out) == 0 && written && !std::ferror(out);
}

}  // namespace term
