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
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "pc/sim/machine.h"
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
    // and hands the PC the keys they complete; a sequence still open waits
    // for more bytes or for the escape delay to pass, a lone Esc for a digit
    // (Esc then 1-9 and 0 are F1-F10) or the Esc delay.  `waiting`: the
    // program was waiting for a key when the bytes came, so that several keys
    // in one read are a paste (a terminal without bracketed paste sends it
    // so) and none of them is lost; so are the pieces of a long paste that
    // follow within kPastePieceGapMs while the program is busy.  Text between the bracketed-paste marks
    // is a paste in any case: its characters are typed as they stand,
    // nothing in it is taken as a sequence or a control key.
    void TakeInput(const uint8_t* bytes, size_t n, double now, bool waiting = false);
    // Decodes what is pending at time `now`.
    void DecodePending(double now);
    // Hands one key to the PC as a keyboard gives it.  A key typed ahead
    // while the BIOS buffer is full is lost with a beep (`keep` false); the
    // keys of a paste wait for room (`keep` true).
    void Deliver(const PcKey& key, bool keep = false);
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
    double PendingDelay() const;
    void Suspend();
    void HandleSignals();
    void Typed(const PcKey& key, bool keep);
    void Feed();
    void Put(const PcKey& key);
    void DecodeBytes(double now, bool keep);

    sim::Machine& m_;
    FILE* in_;
    FILE* out_;
    Options options_;
    std::unique_ptr<Screen> screen_;
    bool everOpened_ = false;
    bool failed_ = false;
    std::string error_;
    std::string pending_;      // bytes of a sequence not yet complete
    bool pendingKept_ = false; // they came while the program waited for a key
    bool pasting_ = false;     // within the bracketed-paste marks
    uint64_t keysTyped_ = 0;   // keys decoded so far
    double lastPasteRead_ = -1;  // when the last read of several kept keys came
    bool interrupted_ = false;
    struct Queued {
        PcKey key;
        uint64_t number;  // keysTyped_ when it came
        bool paste;       // one of the keys of a paste (not a key typed after it)
    };
    bool typingPaste_ = false;  // Typed is handing over a bracketed paste's text
    bool decodingRead_ = false;  // TakeInput is decoding the keys of one read
    bool rawWaiting_ = false;    // keyboard controller bytes were queued and may still wait
    std::deque<Queued> queue_;  // keys waiting for room in the BIOS buffer
    // The program refusing a paste's keys one after the other (the field is
    // full): the refusals in a row, and the screen at the last one.
    int refusedInRow_ = 0;
    uint64_t screenAtRefusal_ = 0;
    uint64_t ScreenHash() const;
    void Refused();
    void Ring();  // the bell, or a flash, as options_.bell says
    double lastByte_ = 0;      // when the last byte came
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

// Chooses the character set for the terminal: the user's locale, or UTF-8
// when none is set.
void PrepareLocale();

// Console output as text for the terminal: code page 437 in the locale's
// character set (see PrepareLocale; the screen's ASCII stand-ins for glyphs
// it lacks), with the bell, backspace, tab, line feed and carriage return
// kept as they are (the DOS console acts on them); every other control byte
// shows as its glyph.
std::string ConsoleText(const std::string& bytes);
// Writes console output to `out`: on a terminal as ConsoleText with a line
// break after a last line that lacks one (so that it does not run into the
// shell's prompt); elsewhere (a file, a pipe) the program's bytes as they are.
// False when they could not all be written (errno says why: a full disk, a
// file size limit).
bool WriteConsole(FILE* out, const std::string& bytes);
// The simulated screen as lines of text in the locale's character set,
// without trailing blanks and blank rows at the bottom.
std::string ScreenText(const sim::Machine& m);

}  // namespace term
