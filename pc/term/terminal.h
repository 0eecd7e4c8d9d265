// The terminal front end: a program on the simulated PC in a real terminal.
//
// Terminal is the machine's Host.  Whenever the program waits (for a key, a
// timer tick, a retrace or the keyboard interrupt) it draws what changed on
// the simulated screen, reads what the user typed and hands it to the PC as
// keys: into the BIOS key buffer, or, while the program owns the keyboard
// interrupt, as the bytes the keyboard controller would send.  Time follows
// the real clock and a beep rings the terminal's bell.  The terminal is
// opened when the program first waits, so that a program that only prints
// (its help text, an early error) never leaves the normal screen, and it is
// given back as it was on every way out, signals and crashes included.
//
// The front end by concern:
//   restore.h   signals, and the terminal given back on every way out
//   input.h     the bytes of each read to keys: Esc timing, pastes
//   keys.h      terminal sequences to PC keys, and their controller bytes
//   screen.h    video memory drawn with ncurses
//   console.h   console text in the locale's character set
//   terminal.h  the service loop that ties them to the machine (here)
//
// A key's way from the terminal to the program:
//
//   terminal --read()--> InputDecoder --TypedKey--> Terminal::Typed
//                      (Esc timing, pastes)            | refused while the window is
//                                                      | too small; type-ahead beyond
//                                                      v 15 keys lost with the bell
//                                               Terminal::queue_   (keys waiting for
//                                                      |            room, a paste's keys)
//                                       Feed, on every wait of the program
//                          +---------------------------+---------------------------+
//                          | INT 9 is the BIOS's                INT 9 is the program's |
//                          v                                                          v
//            BIOS key buffer (15 keys)                     keyboard controller bytes
//            Machine::TypeKey                              Machine::QueueScanCode, one
//                          |                               byte per keyboard interrupt
//                          v                                                          v
//            INT 16h: BiosReadKey / BiosKeyReady           the program's INT 9 handler
//
// So one queue of the front end's own, and the machine's two: the BIOS
// buffer, which the program sees, and the keyboard controller's bytes, which
// the hot-key editor's handler takes one interrupt at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "pc/sim/machine.h"
#include "pc/term/console.h"
#include "pc/term/input.h"
#include "pc/term/keys.h"
#include "pc/term/screen.h"

namespace term {

struct Options {
    const char* program = "qvsetup";  // the name in messages
    // When the program ends, its last screen stays in the normal terminal as
    // text (INSTALL, whose dialogue is its screen); otherwise its console
    // output is written there (QVSETUP's help text and error messages).
    bool screenStays = false;
    // How the PC's beep is given: the bell, a flash of the screen, or both
    // (so that a refused key is seen where the bell is off).
    BellKind bell = BellKind::Both;
    // In a window too small for the screen Ctrl-C leaves the program, which
    // then ends with this status; the note under the enlarge request says so.
    int interruptStatus = 0;
    const char* smallNote = "Ctrl-C leaves without saving.";
};

class Terminal : public sim::Host {
public:
    // The terminal is the one on `in` (keys) and `out` (the screen).
    Terminal(sim::Machine& m, FILE* in, FILE* out, const Options& options);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Opens the screen now (Idle does it on the first wait).  False when it
    // cannot: see error().
    bool Open();
    // Gives the terminal back.
    void Close();
    bool opened() const { return screen_ != nullptr; }
    bool everOpened() const { return everOpened_; }
    const std::string& error() const { return error_; }
    // Ctrl-C ended the run while the window was too small.
    bool interrupted() const { return interrupted_; }

    bool Idle(sim::Wait what) override;
    void Speaker(uint16_t divisor, bool on) override;

    // Takes the bytes of one read from the terminal at time `now` (seconds)
    // and hands the PC the keys they complete (see InputDecoder): `waiting`,
    // the program was waiting for a key when the bytes came.
    void TakeInput(const uint8_t* bytes, size_t n, double now, bool waiting = false);
    // Decodes what is pending at time `now`, and moves queued keys on.
    void DecodePending(double now);
    // Hands one key to the PC as a keyboard gives it.  A key typed ahead
    // while the BIOS buffer is full is lost with a beep (`keep` false); the
    // keys of a paste wait for room (`keep` true).
    void Deliver(const PcKey& key, bool keep = false, bool paste = false);
    // The input decoder, for what the terminal said about its keys.
    const InputDecoder& input() const { return input_; }
    // The hot-key editor reads keys (its handler owns the keyboard
    // interrupt, or did a moment ago, between two of its reads).
    bool HotKeys(double now) const;
    // Keys waiting for room in the BIOS buffer.
    size_t queuedKeys() const { return queue_.size(); }
    static constexpr size_t kBiosBufferKeys = 15;
    // A paste whose keys the program refuses this many times in a row, with
    // nothing on the screen changing between (a field that is full), has
    // its keys still waiting dropped: each refusal's beep takes the program
    // a fifth of a second, and a long paste would keep it busy for minutes.
    static constexpr int kRefusedPasteKeys = 5;

    Screen* screen() { return screen_.get(); }

private:
    void Service(sim::Wait what, double now);
    void ReadInput(int timeoutMs, double now, bool waiting);
    void Suspend();
    void HandleSignals();
    void Typed(const std::vector<TypedKey>& keys);
    void Feed();
    void LeaveScreen();
    void Paint(double now);
    void ReportKeysPlainly();
    InputContext Context(bool waiting, double now) const;

    sim::Machine& m_;
    FILE* in_;
    FILE* out_;
    Options options_;
    std::unique_ptr<Screen> screen_;
    bool everOpened_ = false;
    bool failed_ = false;
    std::string error_;
    InputDecoder input_;
    bool interrupted_ = false;
    struct Queued {
        PcKey key;
        bool paste;  // one of the keys of a paste (not a key typed after it)
    };
    bool rawWaiting_ = false;    // keyboard controller bytes were queued and may still wait
    double lastHooked_ = -1;     // when the program last owned the keyboard interrupt
    std::deque<Queued> queue_;   // keys waiting for room in the BIOS buffer
    // The program refusing a paste's keys one after the other (the field is
    // full): the refusals in a row, and the screen at the last one.
    int refusedInRow_ = 0;
    uint64_t screenAtRefusal_ = 0;
    uint64_t ScreenHash() const;
    void Refused();
    void Ring();  // the bell, or a flash, as options_.bell says
    // Key reporting asked of the terminal: the kitty protocol's
    // disambiguation and xterm's modifyOtherKeys, on while the screen is up.
    bool keyReportingOn_ = false;
    // The kitty protocol's report of every press and release, the shift
    // keys' too, asked for while the hot-key editor reads keys: there the
    // terminal is a PC keyboard (Alt then Ctrl, the right Shift, ...).
    bool allKeys_ = false;
    std::string keyReportingOff_;
    double flashEnds_ = -1;    // a flash shows until then (the screen's normal video back)
    double lastService_ = -1;  // when Idle last did its work
    double lastPaint_ = -1;
    double lastBell_ = -1;
    uint64_t paintedVersion_ = ~uint64_t(0);
    bool needPaint_ = true;
    bool repaintAll_ = false;  // Ctrl-L: send the whole screen again
    size_t consoleSeen_ = 0;
};

// Runs the program entry on the machine with the terminal of standard input
// and output; returns the program's exit status, or -1 when it could not run
// to its end (no usable terminal, or the terminal went away; the reason is on
// standard error).  Afterwards the console output, or the last screen, stands
// in the normal terminal.
int RunInTerminal(sim::Machine& m, const std::function<int()>& entry, const Options& options);

}  // namespace term
