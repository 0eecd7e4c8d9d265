// Terminal input to PC keys.
//
// A terminal sends bytes: plain characters, control characters and escape
// sequences whose forms differ between terminals (xterm, rxvt, the Linux
// console, screen and tmux).  DecodeInput turns the front of such a byte
// string into one key as a PC keyboard gives it: the (scan code, character)
// pair that INT 16h service 00h returns, and the physical key with its shift
// keys for a program that reads the keyboard controller itself.
//
// Terminals that report keys unambiguously send the keys that others send
// alike (Ctrl+H and BackSpace, Ctrl+I and Tab, Ctrl+M and Enter, Ctrl+[ and
// Esc, Alt+X and Esc then X) as sequences of their own: the kitty keyboard
// protocol's "CSI code ; modifiers u" and xterm's modifyOtherKeys
// "CSI 27 ; modifiers ; code ~".  Both are read here, whoever sends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace term {

// The shift keys held with a key.
enum : uint8_t { kShift = 1, kAlt = 2, kCtrl = 4 };

struct PcKey {
    uint8_t scan = 0;       // INT 16h/00h: high byte
    uint8_t character = 0;  // INT 16h/00h: low byte
    bool buffered = false;  // the BIOS puts it in its key buffer (service 00h has it)
    uint8_t make = 0;       // make code of the key in scan code set 1 (0: no single key)
    bool gray = false;      // a key of the separate cursor block, sent with the E0 prefix
    uint8_t modifiers = 0;  // kShift | kAlt | kCtrl
    // What the terminal reported: a whole key, pressed and released with
    // its shift keys; or, where it reports every press and release on its
    // own (the kitty protocol's "all keys" mode, the shift keys included),
    // only this key's press or release.
    enum Event : uint8_t { Whole, Press, Release };
    Event event = Whole;
};

enum class Input {
    NeedMore,  // the bytes may be the start of a longer sequence: wait for more
    Key,       // a key (which the BIOS may or may not buffer)
    Report,    // the terminal's answer to a question (see Decoded::report)
    Ignore,    // bytes that mean nothing here (unknown sequences, stray bytes)
};

// The answers the front end asks the terminal for at start.
enum class Report : uint8_t {
    None,
    KittyFlags,       // CSI ? flags u: the kitty keyboard protocol's flags now in force
    ModifyOtherKeys,  // CSI > 4 ; level m: xterm's modifyOtherKeys level now in force
};

struct Decoded {
    Input what = Input::Ignore;
    size_t length = 0;  // bytes used (0 with NeedMore)
    PcKey key;
    Report report = Report::None;  // with Input::Report
    int value = 0;                 // the report's number
};

// How the keys that terminals send alike are read.
struct KeyRules {
    // Esc and a key in one read are that key with Alt (a terminal's Alt sends
    // them so); otherwise they are the Esc key and then the key.  Only the
    // hot-key editor gives Alt combinations a meaning.
    bool escIsAlt = true;
    // The one of ^H (08h) and DEL (7Fh) that is not the terminal's erase
    // character (its BackSpace key) is Ctrl+BackSpace, which is what a
    // terminal sends for it (for the hot-key editor); otherwise both are
    // BackSpace, as the PC's key reader wants it.
    bool ctrlBackSpace = false;
    uint8_t erase = 0x7F;
    // The terminal reports every key's press and release as a sequence, the
    // shift keys' too (the kitty protocol's flags 2 and 8): its keys are
    // presses and releases (PcKey::event), its shift keys keys of their own.
    bool allKeys = false;
};

// Decodes the first key of bytes[0, n).  When `complete` is false and the
// bytes could be the start of a longer sequence, the result is NeedMore;
// with `complete` true (no more bytes came within the escape delay) the bytes
// are taken as they stand: a lone Esc is the Esc key, Esc and a letter is Alt
// with the letter (or, without rules.escIsAlt, the Esc key alone).  Ctrl-Z
// is a key like any other: whether it suspends the program is the front
// end's choice.
Decoded DecodeInput(const uint8_t* bytes, size_t n, bool complete, const KeyRules& rules = KeyRules());

// How long to wait for the rest of a sequence begun in one read ("ESC [" and
// no final byte yet), in milliseconds; shorter when ESCDELAY says so.
constexpr int kEscapeDelayMs = 100;
// A read that ends with an Esc: how long the Esc waits for a digit (Esc then
// 1-9 or 0 is F1-F10, for terminals that keep the F-keys for themselves)
// before it is the Esc key, unless ESCDELAY (milliseconds, as ncurses reads
// it) says otherwise; a key other than a digit ends the wait at once.  Where
// the terminal reports keys unambiguously, the Esc key is the Esc key at
// once.
constexpr int kEscapeDigitMs = 300;
// How soon "[" or "O" must follow a lone Esc to be the rest of one key's
// sequence cut in two (no one types two keys that fast).
constexpr int kSplitSequenceMs = 25;
// A bracketed paste whose end mark does not come ends when the input pauses
// this long (milliseconds), so that the keys after it are keys again.
constexpr int kPasteGapMs = 1000;
// A paste the terminal sends in pieces without bracketed paste: a read
// that comes within this time (milliseconds) of a read of several keys that
// were a paste goes on with that paste, although the program is busy.
constexpr int kPastePieceGapMs = 150;
// The F-key of Esc then `digit` (F1-F9, 0 for F10).
PcKey FunctionKeyOfDigit(uint8_t digit);

// The bytes the keyboard controller sends for a key: the make codes of its
// shift keys (Ctrl 29, Alt 56, LeftShift 42), the key's make code (after E0
// for a gray key), the key's release, then the shift keys' releases; for a
// press or a release alone, its own code only.  Empty for a key with no make
// code.
std::vector<uint8_t> ScanCodesOf(const PcKey& key);

// The PC key of a key named by its make code and shift keys, as the BIOS of
// an XT/AT keyboard reports it through service 00h (Alt with a digit gives
// 78h-81h, Ctrl-Left 73h, Shift-F1 54h, and so on).
PcKey KeyFromMake(uint8_t make, uint8_t modifiers, bool gray = false);

}  // namespace term
