// The terminal front end's service loop: on every wait of the program it
// draws, reads the terminal, and moves the keys typed on to the PC.
#include "pc/term/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "pc/term/codeset.h"
#include "pc/term/restore.h"

namespace term {

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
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
// The hot-key editor gives the keyboard interrupt back between two reads
// (to beep, to show its help); keys that come meanwhile are still its.
constexpr double kHotKeysLinger = 0.5;

// Unambiguous key reporting, for terminals that speak xterm's private
// modes: the kitty keyboard protocol's disambiguation (pushed on its stack
// of flags, and asked for what is in force), and xterm's modifyOtherKeys at
// level 2 (and asked for its level).  Terminals that know neither ignore
// them; tmux passes both on with its extended-keys option.  Taken back in
// the same screen they were asked in: the kitty flags are kept per screen.
const char kKeyReportingOn[] = "\x1b[>1u\x1b[?u\x1b[>4;2m\x1b[?4m";
const char kKeyReportingOff[] = "\x1b[<u\x1b[>4m";
// The kitty protocol's flags in force set to disambiguation, event types and
// all keys as sequences (1 + 2 + 8), and back to disambiguation alone.
// (Asked again for the flags in force, so that the answer says when the
// terminal has taken them.)
const char kAllKeysOn[] = "\x1b[=11;1u\x1b[?u";
const char kAllKeysOff[] = "\x1b[=1;1u";

// PC make codes the loop looks for.
enum : uint8_t { kMakeC = 46, kMakeL = 38 };

}  // namespace

Terminal::Terminal(sim::Machine& m, FILE* in, FILE* out, const Options& options)
    : m_(m), in_(in), out_(out), options_(options) {
    input_.SetEscapeDelay(EscapeDelayFromEnvironment());
}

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
    struct termios shellModes {};
    if (tcgetattr(outFd, &shellModes) != 0) {
        error_ = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        failed_ = true;
        return false;
    }
    // The key the terminal's BackSpace sends, as the shell has it.
    uint8_t erase = shellModes.c_cc[VERASE];
    if (erase == 0x08 || erase == 0x7F) input_.SetErase(erase);
    // Ours before ncurses starts, so that it leaves the signals to us.
    restore::InstallHandlers();
    screen_.reset(new Screen(out_, in_, nullptr));
    if (!screen_->ok()) {
        error_ = screen_->error();
        screen_.reset();
        restore::RemoveHandlers();
        failed_ = true;
        return false;
    }
    screen_->SetSmallNote(options_.smallNote ? options_.smallNote : "");
    // The terminal speaks xterm's private modes where the screen found its
    // bracketed paste there: ask it for unambiguous keys too.
    keyReportingOff_ = screen_->marksPastes() ? kKeyReportingOff : "";
    restore::Arm(outFd, shellModes, keyReportingOff_ + screen_->RestoreBytes());
    restore::NoteResized();  // take the window's real size
    everOpened_ = true;
    needPaint_ = true;
    consoleSeen_ = m_.console.size();
    return true;
}

void Terminal::LeaveScreen() {
    if (flashEnds_ >= 0) {
        screen_->EndFlash();
        restore::ClearFirst();
        flashEnds_ = -1;
    }
    if (keyReportingOn_) {
        std::fwrite(keyReportingOff_.data(), 1, keyReportingOff_.size(), out_);
        std::fflush(out_);
        keyReportingOn_ = false;
    }
    allKeys_ = false;
    input_.SetAllKeys(false);
    screen_->Leave();
}

void Terminal::Close() {
    if (!screen_) return;
    LeaveScreen();
    restore::Disarm();
    screen_.reset();
    restore::RemoveHandlers();
    input_.Clear();
}

void Terminal::HandleSignals() {
    if (restore::TakeContinued()) {
        // The stop handler gave the terminal back behind ncurses' back: leave
        // properly, and the next paint comes back with everything.
        keyReportingOn_ = false;  // the handler took it back
        LeaveScreen();
        restore::NoteResized();
    }
    if (restore::TakeResized()) {
        int rows = 0, columns = 0;
        if (WindowSize(fileno(out_), &rows, &columns)) screen_->Resize(rows, columns);
        else screen_->Invalidate();
        needPaint_ = true;
    }
}

void Terminal::Suspend() {
    // Ctrl-Z: leave the screen, stop the whole job as the terminal's own
    // Ctrl-Z would, and come back with a full redraw.
    if (restore::StopIgnored()) {
        Ring();  // as the terminal's own Ctrl-Z would be, it is refused
        return;
    }
    LeaveScreen();
    restore::Disarm();
    restore::StopJob();
    restore::Rearm();
    restore::NoteResized();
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

void Terminal::Paint(double now) {
    paintedVersion_ = m_.videoVersion();
    needPaint_ = false;
    screen_->Paint(m_);
    lastPaint_ = now;
    if (!keyReportingOn_ && !keyReportingOff_.empty()) {
        // Asked for once the program's screen is up, and again after a stop.
        std::fputs(kKeyReportingOn, out_);
        std::fflush(out_);
        keyReportingOn_ = true;
    }
}

void Terminal::Service(sim::Wait what, double now) {
    HandleSignals();
    if (m_.KeyboardHooked()) lastHooked_ = now;
    if (flashEnds_ >= 0 && now >= flashEnds_) {
        // The flash is undone by time: the program never waits for it.
        screen_->EndFlash();
        restore::ClearFirst();
        flashEnds_ = -1;
    }
    // INSTALL rings the bell with the BEL character of its console output.
    if (m_.consoleToScreen && m_.console.size() > consoleSeen_) {
        for (size_t i = consoleSeen_; i < m_.console.size(); ++i)
            if (m_.console[i] == '\a') Ring();
        consoleSeen_ = m_.console.size();
        // Where the screen is shown and stays at the end, the console's text
        // is never printed (see RunInTerminal): it is not held either (an
        // install writes a line for each of thousands of files).
        if (options_.screenStays && everOpened_) {
            m_.console.clear();
            consoleSeen_ = 0;
        }
    }
    if (repaintAll_) {
        repaintAll_ = false;
        screen_->Invalidate();
    }
    bool changed = needPaint_ || m_.videoVersion() != paintedVersion_;
    if (changed && (what != sim::Wait::Retrace || now - lastPaint_ >= kBusyPaintGap)) Paint(now);
    // A terminal of the kitty protocol reports every press and release
    // while the hot-key editor reads keys (flags 1, 2 and 8 in place of 1).
    bool allKeys = keyReportingOn_ && input_.kittyFlags() >= 0 && HotKeys(now);
    if (allKeys != allKeys_) {
        std::fputs(allKeys ? kAllKeysOn : kAllKeysOff, out_);
        std::fflush(out_);
        allKeys_ = allKeys;
        input_.SetAllKeys(allKeys);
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
    for (double deadline : {input_.Deadline(), flashEnds_}) {
        if (deadline < 0) continue;
        int left = int((deadline - now) * 1000) + 1;
        if (left < timeout) timeout = left < 0 ? 0 : left;
    }
    ReadInput(timeout, now, what == sim::Wait::Key || what == sim::Wait::Interrupt);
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
    if (input_.pending()) DecodePending(timeoutMs > 0 ? Now() : now);
}

bool Terminal::HotKeys(double now) const {
    return m_.KeyboardHooked() || (rawWaiting_ && m_.PendingKeys() > 0) || (lastHooked_ >= 0 && now - lastHooked_ < kHotKeysLinger);
}

InputContext Terminal::Context(bool waiting, double now) const {
    InputContext c;
    c.waiting = waiting;
    c.hotKeys = HotKeys(now);
    return c;
}

void Terminal::TakeInput(const uint8_t* bytes, size_t n, double now, bool waiting) {
    std::vector<TypedKey> keys;
    input_.Take(bytes, n, now, Context(waiting, now), &keys);
    Typed(keys);
}

void Terminal::DecodePending(double now) {
    Feed();
    std::vector<TypedKey> keys;
    input_.Settle(now, Context(false, now), &keys);
    Typed(keys);
}

void Terminal::Typed(const std::vector<TypedKey>& keys) {
    for (const TypedKey& t : keys) {
        if (interrupted_) return;
        if (screen_ && screen_->tooSmall()) {
            // Nothing to type into: the key is refused with the bell, and
            // never reaches the program later.  Ctrl-C leaves, as the
            // request says.
            if (t.key.make == kMakeC && t.key.modifiers == kCtrl) {
                interrupted_ = true;
                failed_ = true;
            } else {
                Ring();
            }
            continue;
        }
        if (t.kind == TypedKey::Suspend) {
            if (screen_) Suspend();
            continue;
        }
        // Ctrl-L, as in other full-screen programs, also draws the whole
        // screen again (after something else wrote over it).
        if (t.key.make == kMakeL && t.key.modifiers == kCtrl) {
            needPaint_ = true;
            repaintAll_ = true;
        }
        Deliver(t.key, t.keep, t.paste);
    }
}

void Terminal::Deliver(const PcKey& key, bool keep, bool paste) {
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
    queue_.push_back({key, paste});
    Feed();
}

void Terminal::Feed() {
    while (!queue_.empty()) {
        bool hooked = m_.KeyboardHooked();
        if (!hooked && m_.PendingKeys() >= kBiosBufferKeys) return;  // the rest when there is room
        // A paste's keys go into the BIOS buffer one at a time, as the
        // program takes them, so that those it refuses can be dropped.
        if (!hooked && queue_.front().paste && m_.PendingKeys() > 0) return;
        // A press or release of the hot-key editor's (its keyboard the
        // BIOS's for a moment, to beep) waits for its next read.
        if (!hooked && queue_.front().key.event != PcKey::Whole && HotKeys(Now())) return;
        PcKey key = queue_.front().key;
        queue_.pop_front();
        if (hooked) {
            // The program reads the keyboard controller itself (the hot-key
            // editor): the bytes of the key with its shift keys.
            for (uint8_t code : ScanCodesOf(key)) m_.QueueScanCode(code);
            rawWaiting_ = true;
        } else if (key.buffered && key.event != PcKey::Release) {
            m_.TypeKey(key.scan, key.character);
        }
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
    if (flashEnds_ >= 0) {
        screen_->EndFlash();
        flashEnds_ = -1;
    }
    double shows = screen_->Bell(options_.bell);
    if (shows > 0) {
        // A flash whose normal video comes back after a pause: the service
        // loop sends it when the time has come, and a signal meanwhile does.
        flashEnds_ = now + shows;
        restore::SetFirst(screen_->FlashUndo());
    } else {
        restore::ClearFirst();
    }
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
        // The reason can name a terminal type from the environment.
        std::string message = std::string(options.program) + ": " + terminal.error() + "\n";
        if (isatty(STDERR_FILENO) == 1) message = TerminalText(message, UserCodesetIsUtf8());
        std::fputs(message.c_str(), stderr);
        return -1;
    }
    return status;
}

}  // namespace term
