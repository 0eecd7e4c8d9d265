// The terminal host: keys into the BIOS buffer or, while the program owns
// the keyboard interrupt, as keyboard controller bytes; the escape delay; the
// bell; a whole run on a pseudo terminal and the terminal given back after it.
#include "pc/term/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pc/sim/machine.h"
#include "tests/term/pty.h"

namespace {

using term_testing::OpenPtyMaster;
using term_testing::Pty;

std::vector<uint16_t> BiosKeys(sim::Machine& m) {
    std::vector<uint16_t> keys;
    uint16_t k;
    while (m.NextBiosKey(&k, true)) keys.push_back(k);
    return keys;
}

std::vector<uint8_t> RawBytes(const sim::Machine& m) {
    std::vector<uint8_t> bytes;
    for (const sim::KeyEvent& e : m.QueuedEvents()) {
        EXPECT_TRUE(e.raw);
        bytes.push_back(e.scan);
    }
    return bytes;
}

void Take(term::Terminal& t, const std::string& bytes, double now) {
    t.TakeInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
}

void HookKeyboard(sim::Machine& m) {
    m.Write16(0, 9 * 4, 0x1234);
    m.Write16(0, 9 * 4 + 2, 0x5678);
}

TEST(TerminalHost, KeysGoToTheBiosBuffer) {
    sim::Machine m;
    term::Terminal t(m, stdin, stdout, term::Options());
    Take(t, "Ab\r\x1b[A\x1bOP\x1b[1;5D\x03", 1.0);
    EXPECT_EQ(BiosKeys(m), (std::vector<uint16_t>{0x1E41, 0x3062, 0x1C0D, 0x4800, 0x3B00, 0x7300, 0x2E03}));
    // Keys service 00h does not report stay out of the buffer.
    Take(t, "\x1b[23~\x1b[1;5A\x1b[127;3u", 2.0);
    EXPECT_EQ(m.PendingKeys(), 0u);
}

TEST(TerminalHost, TheKeyBufferHoldsFifteenKeys) {
    sim::Machine m;
    term::Terminal t(m, stdin, stdout, term::Options());
    Take(t, "abcdefghijklmnopqrst", 1.0);
    EXPECT_EQ(m.PendingKeys(), 15u);
    std::vector<uint16_t> keys = BiosKeys(m);
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys.front(), 0x1E61);
    EXPECT_EQ(keys.back(), 0x186F);  // "o", the fifteenth; "p" to "t" are lost
    Take(t, "z", 2.0);  // room again once the program has read them
    EXPECT_EQ(BiosKeys(m), (std::vector<uint16_t>{0x2C7A}));
    // Keys that come one by one while the program waits are never lost, and
    // the buffer still holds 15: the sixteenth waits for room.
    for (int i = 0; i < 16; ++i) t.TakeInput(reinterpret_cast<const uint8_t*>("x"), 1, 3.0 + i, true);
    EXPECT_EQ(m.PendingKeys(), 15u);
    EXPECT_EQ(t.queuedKeys(), 1u);
    EXPECT_EQ(BiosKeys(m), std::vector<uint16_t>(15, 0x2D78));
    t.DecodePending(20.0);
    EXPECT_EQ(BiosKeys(m), (std::vector<uint16_t>{0x2D78}));
}

// While the hot-key editor's handler owns INT 9, a key comes as the bytes of
// its shift keys and its own make and release codes.
TEST(TerminalHost, KeysWhileTheKeyboardIsHookedAreScanCodes) {
    sim::Machine m;
    term::Terminal t(m, stdin, stdout, term::Options());
    HookKeyboard(m);
    ASSERT_TRUE(m.KeyboardHooked());
    Take(t, "\x1b\x7f", 1.0);  // Alt-Backspace
    EXPECT_EQ(RawBytes(m), (std::vector<uint8_t>{56, 14, 0x8E, 0xB8}));
    m.ClearKeys();
    Take(t, "\x1b[23~\x1b[B", 2.0);  // F11, which the BIOS would drop, and the gray Down
    EXPECT_EQ(RawBytes(m), (std::vector<uint8_t>{87, 0xD7, 0xE0, 80, 0xE0, 0xD0}));
}

// The hot-key editor owns INT 9 only while it reads a key; between two
// reads it beeps, the keyboard the BIOS's again.  A key typed then (Esc then
// 0, its F10) is not lost as typed ahead because the keyboard controller
// bytes of a paste still wait: they are not BIOS keys.
TEST(TerminalHost, KeysWhileTheHotKeyEditorBeepsAreKept) {
    sim::Machine m;
    term::Terminal t(m, stdin, stdout, term::Options());
    const uint16_t offset = m.Read16(0, 9 * 4), segment = m.Read16(0, 9 * 4 + 2);
    HookKeyboard(m);
    Take(t, "abcdefghijabcdefghij", 1.0);
    ASSERT_EQ(m.PendingKeys(), 40u);  // make and release of each
    m.Write16(0, 9 * 4, offset);      // the editor beeps: INT 9 is the BIOS's
    m.Write16(0, 9 * 4 + 2, segment);
    ASSERT_FALSE(m.KeyboardHooked());
    Take(t, "\x1b", 2.0);
    Take(t, "0", 2.1);
    EXPECT_EQ(t.queuedKeys(), 1u);  // it waits for the editor's next read
    HookKeyboard(m);
    t.DecodePending(2.2);
    ASSERT_EQ(m.PendingKeys(), 42u);
    EXPECT_EQ(RawBytes(m).back(), 0xC4);  // F10 pressed and released
    // Once they are read, typed-ahead keys stop at 15 again.
    m.ClearKeys();
    m.Write16(0, 9 * 4, offset);
    m.Write16(0, 9 * 4 + 2, segment);
    Take(t, "abcdefghijklmnopqrst", 3.0);
    EXPECT_EQ(m.PendingKeys(), 15u);
}

// Esc and the keys after it, by the time between the reads that bring them.
TEST(TerminalHost, EscAloneEscThenADigitAndSequencesCutInTwo) {
    sim::Machine m;
    term::Terminal t(m, stdin, stdout, term::Options());
    const double digit = term::kEscapeDigitMs / 1000.0, delay = term::kEscapeDelayMs / 1000.0;
    const double split = term::kSplitSequenceMs / 1000.0;
    // A lone Esc waits for a digit, then is the Esc key.
    Take(t, "\x1b", 10.0);
    t.DecodePending(10.0 + digit / 2);
    EXPECT_EQ(m.PendingKeys(), 0u);
    t.DecodePending(10.0 + digit * 1.1);
    EXPECT_EQ(BiosKeys(m), std::vector<uint16_t>{0x011B});
    struct Case {
        const char* first;
        double gap;  // seconds until the second read
        const char* second;
        std::vector<uint16_t> keys;
        const char* what;
    } cases[] = {
        {"\x1b", 0.030, "y", {0x011B, 0x1579}, "Esc then y typed quickly: Esc, y (the exit prompt's answer)"},
        {"\x1b", 0.001, "y", {0x011B, 0x1579}, "Esc then y in two reads, however close: Esc, y"},
        {"\x1by", -1, "", {0x011B, 0x1579}, "Esc and y in one read: Esc, y (no Alt-Y outside the hot-key editor)"},
        {"\x1b" "0", -1, "", {0x4400}, "Esc and 0 in one read: F10"},
        {"\x1b\x1b[A", -1, "", {0x011B, 0x4800}, "Esc, then a sequence in the same read"},
        {"\x1b", 0.15, "1", {0x3B00}, "Esc then 1: F1"},
        {"\x1b", 0.15, "5", {0x3F00}, "Esc then 5: F5"},
        {"\x1b", 0.15, "9", {0x4300}, "Esc then 9: F9"},
        {"\x1b", 0.15, "0", {0x4400}, "Esc then 0: F10"},
        {"\x1b", digit * 1.5, "1", {0x011B, 0x0231}, "a digit after the wait: Esc, then the digit"},
        {"\x1b", 0.15, "12", {0x3B00, 0x0332}, "only the first digit is the F-key's"},
        {"\x1b", 0.15, "\x1b", {0x011B}, "Esc, Esc: the first is Esc, the second waits"},
        {"\x1b", split / 3, "[B", {0x5000}, "a sequence cut right after its Esc: one key"},
        {"\x1b", split * 2, "[B", {0x011B, 0x1A5B, 0x3042}, "[ typed after Esc: keys of their own"},
        {"\x1b[", delay / 3, "B", {0x5000}, "a sequence ended within the delay: one key"},
        {"\x1b[", delay * 3, "B", {0x3042}, "ended too late: Alt-[, which service 00h drops, then B"},
    };
    double now = 100.0;
    for (const Case& c : cases) {
        Take(t, c.first, now);
        if (c.gap >= 0) Take(t, c.second, now + c.gap);
        EXPECT_EQ(BiosKeys(m), c.keys) << c.what;
        t.DecodePending(now + 5.0);  // whatever still waits stands as it is
        BiosKeys(m);
        now += 10.0;
    }
}

// Once the terminal has said it reports keys unambiguously (xterm's
// modifyOtherKeys level, the kitty protocol's flags), the Esc key needs no
// wait; elsewhere it waits ESCDELAY milliseconds (300 without it) for a digit.
TEST(TerminalHost, TheEscKeyAtOnceWhereKeysAreUnambiguousElseWithinEscDelay) {
    struct Case {
        const char* escDelay;  // nullptr: not set
        const char* report;    // the terminal's answer, "" for none
        const char* esc;       // the Esc key's bytes
        double settled;        // seconds after which the Esc has come (-1: in the same read)
        double notYet;         // and before which it has not (-1: nothing to check)
        const char* what;
    } cases[] = {
        {nullptr, "\x1b[>4;2m", "\x1b", -1, -1, "modifyOtherKeys: Esc at once"},
        {nullptr, "\x1b[?1u", "\x1b[27u", -1, -1, "kitty: its Esc sequence at once"},
        {nullptr, "\x1b[?1u", "\x1b", term::kEscapeDelayMs / 1000.0 + 0.001, 0.05,
         "kitty: a lone Esc byte waits only as a sequence cut in two"},
        {nullptr, "\x1b[>4;0m", "\x1b", 0.301, 0.29, "modifyOtherKeys off: the digit wait"},
        {nullptr, "", "\x1b", 0.301, 0.29, "nothing said: the digit wait, 300 ms"},
        {"25", "", "\x1b", 0.026, 0.02, "ESCDELAY=25"},
        {"0", "", "\x1b", -1, -1, "ESCDELAY=0: at once"},
        {"x", "", "\x1b", 0.301, 0.29, "ESCDELAY not a number: the default"},
    };
    for (const Case& c : cases) {
        if (c.escDelay) setenv("ESCDELAY", c.escDelay, 1);
        else unsetenv("ESCDELAY");
        sim::Machine m;
        term::Terminal t(m, stdin, stdout, term::Options());
        Take(t, c.report, 1.0);
        EXPECT_EQ(m.PendingKeys(), 0u) << c.what << ": a report is no key";
        Take(t, c.esc, 2.0);
        if (c.notYet >= 0) {
            t.DecodePending(2.0 + c.notYet);
            EXPECT_EQ(m.PendingKeys(), 0u) << c.what << ": Esc too early";
        }
        if (c.settled >= 0) t.DecodePending(2.0 + c.settled);
        EXPECT_EQ(BiosKeys(m), std::vector<uint16_t>{0x011B}) << c.what;
    }
    unsetenv("ESCDELAY");
    // Where the Esc key is at once, Esc then a digit is no F-key.
    sim::Machine m;
    term::Terminal t(m, stdin, stdout, term::Options());
    Take(t, "\x1b[>4;2m", 1.0);
    Take(t, "\x1b", 2.0);
    Take(t, "1", 2.05);
    EXPECT_EQ(BiosKeys(m), (std::vector<uint16_t>{0x011B, 0x0231}));
    EXPECT_TRUE(t.input().unambiguous());
}

// While the hot-key editor waits for a combination, a key is given as its
// shift keys and itself; Ctrl-Z is such a key, not a stop; Ctrl-V gives the
// next key Ctrl; Esc with a key in one read is Alt with it.
TEST(TerminalHost, TheHotKeyEditorsKeys) {
    struct Case {
        std::vector<std::string> reads;
        std::vector<uint8_t> bytes;
        const char* what;
    } cases[] = {
        {{"\x1a"}, {29, 44, 0xAC, 0x9D}, "Ctrl-Z"},
        {{"\x08"}, {29, 14, 0x8E, 0x9D}, "^H: Ctrl+BackSpace"},
        {{"\x7f"}, {14, 0x8E}, "DEL: BackSpace"},
        {{"\x16", "h"}, {29, 35, 0xA3, 0x9D}, "Ctrl-V then h: Ctrl+H"},
        {{"\x16h"}, {29, 35, 0xA3, 0x9D}, "Ctrl-V and h in one read"},
        {{"\x16", "\x16"}, {29, 47, 0xAF, 0x9D}, "Ctrl-V twice: Ctrl+V"},
        {{"\x16", "\x1b[1;3A"}, {29, 56, 0xE0, 72, 0xE0, 0xC8, 0xB8, 0x9D}, "Ctrl-V then Alt-Up"},
        {{"\x1by"}, {56, 21, 0x95, 0xB8}, "Esc and y: Alt+Y"},
        {{"\x1b[104;5u"}, {29, 35, 0xA3, 0x9D}, "kitty Ctrl+H"},
    };
    for (const Case& c : cases) {
        sim::Machine m;
        term::Terminal t(m, stdin, stdout, term::Options());
        HookKeyboard(m);
        double now = 1.0;
        for (const std::string& r : c.reads) Take(t, r, now += 1.0);
        EXPECT_EQ(RawBytes(m), c.bytes) << c.what;
    }
}

// In the kitty protocol's "all keys" mode the hot-key editor gets every
// press and release as it comes (Ctrl-V is then just Ctrl and V); the key
// reader gets presses only.
TEST(TerminalInput, EveryPressAndReleaseInTheHotKeyEditorPressesElsewhere) {
    term::InputDecoder input;
    input.SetAllKeys(true);
    term::InputContext editor, reader;
    editor.hotKeys = true;
    std::vector<term::TypedKey> keys;
    auto take = [&](const std::string& bytes, const term::InputContext& c) {
        keys.clear();
        input.Take(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1.0, c, &keys);
        std::vector<uint8_t> codes;
        for (const term::TypedKey& k : keys)
            for (uint8_t b : term::ScanCodesOf(k.key)) codes.push_back(b);
        return codes;
    };
    EXPECT_EQ(take("\x1b[57442u\x1b[118;5u\x1b[118;5:3u\x1b[57442;5:3u", editor), (std::vector<uint8_t>{29, 47, 0xAF, 0x9D}));
    EXPECT_EQ(take("\x1b[115u\x1b[115;1:3u", reader), (std::vector<uint8_t>{31}));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(keys[0].key.buffered);
    EXPECT_EQ(keys[0].key.character, 's');
}

// The keys the program reads as it waits for each: a paste's keys come one
// at a time, the others as the BIOS buffer has room.
std::vector<uint16_t> KeysRead(sim::Machine& m, term::Terminal& t, double now) {
    std::vector<uint16_t> keys;
    for (int round = 0; round < 10000; ++round) {
        for (uint16_t k : BiosKeys(m)) keys.push_back(k);
        if (t.queuedKeys() == 0 && m.PendingKeys() == 0) break;
        t.DecodePending(now);  // the program waits again: the keys queued behind move up
    }
    return keys;
}

std::vector<uint8_t> Characters(sim::Machine& m, term::Terminal& t, double now) {
    std::vector<uint8_t> chars;
    for (uint16_t k : KeysRead(m, t, now)) chars.push_back(uint8_t(k));
    return chars;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A paste of any length arrives whole and in order, with bracketed paste and
// without (a burst while the program waits), in reads cut anywhere.
TEST(TerminalHost, APasteArrivesWholeAndInOrder) {
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrs";
    ASSERT_EQ(text.size(), 55u);
    const std::string start = "\x1b[200~", end = "\x1b[201~";
    struct Case {
        std::vector<std::string> reads;
        bool waiting;
        std::string typed;
        const char* what;
    } cases[] = {
        {{start + text + end}, false, text, "bracketed, while busy"},
        {{start + text.substr(0, 30), text.substr(30) + end}, false, text, "bracketed, in two reads"},
        {{start.substr(0, 3), start.substr(3) + text + "\x1b[20", "1~"}, false, text, "marks cut"},
        {{text}, true, text, "a burst while the program waits"},
        {{text.substr(0, 20), text.substr(20)}, true, text, "two bursts"},
        // Nothing pasted is a sequence or a control key; after the end
        // mark, keys are keys again.
        {{start + "ab\x1b[Acd\r\n\t\x03\x1a" + "e" + end + "\r"}, false, "ab[Acde\r", "control bytes of a paste"},
        {{start + "caf\xc3\xa9 \xe2\x95\x94" + end}, false, "caf\x82 \xc9", "UTF-8 as code page 437"},
    };
    for (const Case& c : cases) {
        sim::Machine m;
        term::Terminal t(m, stdin, stdout, term::Options());
        double now = 1.0;
        for (const std::string& r : c.reads) {
            t.TakeInput(reinterpret_cast<const uint8_t*>(r.data()), r.size(), now, c.waiting);
            now += 0.01;
        }
        EXPECT_EQ(Characters(m, t, now + 1.0), Bytes(c.typed)) << c.what;
    }
    // Typed ahead while the program is busy, keys still stop at 15.
    sim::Machine m;
    term::Terminal t(m, stdin, stdout, term::Options());
    Take(t, text, 1.0);
    EXPECT_EQ(Characters(m, t, 2.0), Bytes(text.substr(0, 15)));
    // A paste whose end mark never comes ends when the input pauses: the
    // Esc typed after it is the Esc key again.
    Take(t, start + "ab", 10.0);
    Take(t, "\x1b", 10.0 + term::kPasteGapMs / 1000.0 + 0.5);
    t.DecodePending(20.0);
    EXPECT_EQ(KeysRead(m, t, 20.0), (std::vector<uint16_t>{0x1E61, 0x3062, 0x011B}));
}

// A terminal without bracketed paste sends a long paste in pieces; the
// later pieces come while the program is busy with the first.  They go on
// with the paste; keys typed ahead one a read, or long after, do not.
TEST(TerminalHost, APasteInPiecesWhileTheProgramIsBusy) {
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrs";
    const double piece = term::kPastePieceGapMs / 1000.0;
    struct Read {
        std::string bytes;
        double at;
        bool waiting;
    };
    struct Case {
        std::vector<Read> reads;
        std::string typed;
        const char* what;
    } cases[] = {
        {{{text.substr(0, 11), 1.0, true},
          {text.substr(11, 11), 1.0 + piece / 3, false},
          {text.substr(22, 11), 1.0 + piece * 2 / 3, false},
          {text.substr(33, 11), 1.0 + piece, false},
          {text.substr(44), 1.0 + piece * 4 / 3, false}},
         text,
         "five pieces, each soon after the one before"},
        {{{text.substr(0, 20), 1.0, true}, {text.substr(20, 1), 1.0 + piece / 2, false}, {text.substr(21), 1.0 + piece, false}},
         text,
         "a piece of one key among them"},
        {{{text.substr(0, 11), 1.0, true}, {text.substr(11), 1.0 + piece * 2, false}},
         text.substr(0, 11 + 15),
         "keys that come long after the paste, while busy: typed ahead, 15 behind the paste"},
        {{{"a", 1.0, true}, {text.substr(0, 20), 1.0 + piece / 3, false}},
         "a" + text.substr(0, 14),
         "after a single key, a burst while busy is typed ahead"},
    };
    for (const Case& c : cases) {
        sim::Machine m;
        term::Terminal t(m, stdin, stdout, term::Options());
        for (const Read& r : c.reads)
            t.TakeInput(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), r.at, r.waiting);
        EXPECT_EQ(Characters(m, t, 10.0), Bytes(c.typed)) << c.what;
    }
    // A key held down after a paste repeats one key a read: typed ahead,
    // they stop at 15 behind the paste.
    sim::Machine m;
    term::Terminal t(m, stdin, stdout, term::Options());
    t.TakeInput(reinterpret_cast<const uint8_t*>("xy"), 2, 1.0, true);
    for (int i = 0; i < 30; ++i) t.TakeInput(reinterpret_cast<const uint8_t*>("\x1b[B"), 3, 1.5 + i * 0.03, false);
    EXPECT_EQ(Characters(m, t, 10.0).size(), 2u + 15u);
}

// A program with a field of `room` characters: it writes each character it
// takes to the screen and beeps (refuses) those in `refused` or beyond the
// field (Esc, which leaves a field, it always takes); returns what it took.
std::string FieldProgram(sim::Machine& m, term::Terminal& t, size_t room, const std::string& refused, int* beeps) {
    std::string took;
    *beeps = 0;
    for (int round = 0; round < 10000; ++round) {
        uint16_t k;
        if (m.NextBiosKey(&k, true)) {
            char c = char(k & 0xFF);
            if (c != 0x1B && (took.size() >= room || refused.find(c) != std::string::npos)) {
                ++*beeps;
                t.Speaker(2386, true);
                t.Speaker(0, false);
            } else {
                m.Write16(0xB800, uint16_t(took.size() * 2), uint16_t(0x0700 | uint8_t(c)));
                took.push_back(c);
            }
            continue;
        }
        if (t.queuedKeys() == 0 && m.PendingKeys() == 0) break;
        t.DecodePending(50.0);
    }
    return took;
}

// A paste that the program refuses key after key (its field is full) has
// the rest of its keys dropped after a few refusals, each of which keeps the
// program busy with its beep; a key typed after the paste stays.  Refusals
// among keys it takes do not stop the paste.
TEST(TerminalHost, APasteTheProgramRefusesIsDropped) {
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrs";
    struct Case {
        std::vector<std::string> reads;  // the first while the program waits, the others `gap` later each
        double gap;
        size_t room;
        std::string refused;
        std::string took;
        int beeps;
        const char* what;
    } cases[] = {
        {{text + text + text + text}, 1, 55, "", text, term::Terminal::kRefusedPasteKeys,
         "a paste four times the field"},
        {{"\x1b[200~" + text + text + "\x1b[201~", "\x1b"}, 1, 20, "", text.substr(0, 20) + "\x1b",
         term::Terminal::kRefusedPasteKeys, "bracketed, and Esc typed after it"},
        {{"\x1b[200~" + text + text + "\x1b[201~", "\x1b"}, 0.1, 20, "", text.substr(0, 20) + "\x1b",
         term::Terminal::kRefusedPasteKeys, "bracketed, and Esc typed right after it"},
        {{text + text, "\x1b"}, 1, 40, "", text.substr(0, 40) + "\x1b", term::Terminal::kRefusedPasteKeys,
         "a burst, and Esc typed after it"},
        {{text + text, "\x1b"}, 0.1, 40, "", text.substr(0, 40) + "\x1b", term::Terminal::kRefusedPasteKeys,
         "a burst, and Esc typed right after it"},
        {{text}, 1, 80, "BDFHJLNPRTVXZ13579", "ACEGIKMOQSUWY02468abcdefghijklmnopqrs", 18,
         "refused keys among those taken: the whole paste"},
        {{"ab" + std::string(4, '~') + "cd"}, 1, 80, "~", "abcd", 4, "refusals in a row, fewer than the limit"},
    };
    for (const Case& c : cases) {
        sim::Machine m;
        term::Terminal t(m, stdin, stdout, term::Options());
        double now = 1.0;
        bool first = true;
        for (const std::string& r : c.reads) {
            t.TakeInput(reinterpret_cast<const uint8_t*>(r.data()), r.size(), now, first);
            if (first) t.TakeInput(reinterpret_cast<const uint8_t*>(""), 0, now, true);
            first = false;
            now += c.gap;
        }
        t.DecodePending(now + 1.0);  // a lone Esc stands
        int beeps = 0;
        EXPECT_EQ(FieldProgram(m, t, c.room, c.refused, &beeps), c.took) << c.what;
        EXPECT_EQ(beeps, c.beeps) << c.what;
    }
}

class TerminalOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TERM", "xterm-256color", 1);
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
};

// Reads keys until Esc, showing each one's character on the screen.
std::vector<uint16_t> keysRead;
int ReadUntilEsc() {
    keysRead.clear();
    for (int col = 0;; ++col) {
        uint16_t k = pc::BiosReadKey();
        if (k == 0x011B) return 7;
        keysRead.push_back(k);
        pc::PokeWord(0xB800, uint16_t(col * 2), uint16_t(0x1F00 | (k & 0xFF ? k & 0xFF : '*')));
    }
}

TEST_F(TerminalOnPty, AWholeRunGivesTheTerminalBack) {
    Pty pty;
    struct termios before = pty.Modes();
    sim::Machine m;
    m.realTime = true;
    term::Terminal t(m, pty.in, pty.out, term::Options());
    m.host = &t;
    pty.Type("ab\x1b[A\x1bOP");
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pty.Type("\x1b");  // a lone Esc: the program ends once the delay has passed
    });
    int status = sim::Run(ReadUntilEsc);
    typist.join();
    EXPECT_TRUE(t.everOpened());
    EXPECT_TRUE(t.opened());
    t.Close();
    m.host = nullptr;
    EXPECT_EQ(status, 7);
    EXPECT_EQ(keysRead, (std::vector<uint16_t>{0x1E61, 0x3062, 0x4800, 0x3B00}));
    std::string out = pty.Output();
    EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);  // the alternate screen, and back
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
    // What the program drew (its keys came one at a time, each drawn as it
    // came: the text is there between the cursor's moves).
    std::string text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            i += 2;
            while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
        } else if (out[i] == '\x1b') {
            i += i + 1 < out.size() && (out[i + 1] == '(' || out[i + 1] == ')') ? 2 : 1;  // a character set
        } else if (uint8_t(out[i]) >= 0x20) {
            text += out[i];
        }
    }
    EXPECT_NE(text.find("ab**"), std::string::npos) << text;
    struct termios after = pty.Modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
}

TEST_F(TerminalOnPty, WhileOpenTheTerminalIsRaw) {
    Pty pty;
    sim::Machine m;
    term::Terminal t(m, pty.in, pty.out, term::Options());
    ASSERT_TRUE(t.Open()) << t.error();
    struct termios open = pty.Modes();
    EXPECT_FALSE(open.c_lflag & ICANON);
    EXPECT_FALSE(open.c_lflag & ECHO);
    EXPECT_FALSE(open.c_lflag & ISIG);  // Ctrl-C and Ctrl-Z come as keys
    EXPECT_FALSE(open.c_iflag & ICRNL);  // Enter comes as CR, not as Ctrl-Enter
    t.Close();
    EXPECT_TRUE(pty.Modes().c_lflag & ICANON);
}

TEST_F(TerminalOnPty, TheBellRingsAtMostFourTimesASecond) {
    Pty pty;
    sim::Machine m;
    term::Terminal t(m, pty.in, pty.out, term::Options());
    ASSERT_TRUE(t.Open());
    pty.Take();
    for (int i = 0; i < 5; ++i) t.Speaker(2386, true), t.Speaker(0, false);
    std::string out = pty.Take();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1) << out;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.Speaker(2386, true);
    out = pty.Take();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
    // The bell is seen as well as heard: xterm's flash, unless only the
    // sound is asked for.
    EXPECT_NE(out.find("\x1b[?5h"), std::string::npos);
    // INSTALL's BEL character, with its console shown on the screen, rings too.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m.consoleToScreen = true;
    pc::DosDirectConsoleOutput(7);
    t.Idle(sim::Wait::Tick);
    out = pty.Take();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
    t.Close();
    struct Case {
        term::BellKind kind;
        bool sound, flash;
    } kinds[] = {{term::BellKind::Sound, true, false}, {term::BellKind::Flash, false, true}, {term::BellKind::Both, true, true}};
    for (const Case& c : kinds) {
        term::Options options;
        options.bell = c.kind;
        term::Terminal bell(m, pty.in, pty.out, options);
        ASSERT_TRUE(bell.Open());
        pty.Take();
        bell.Speaker(2386, true);
        out = pty.Take();
        EXPECT_EQ(out.find('\a') != std::string::npos, c.sound) << int(c.kind);
        EXPECT_EQ(out.find("\x1b[?5h") != std::string::npos, c.flash) << int(c.kind);
        bell.Close();
    }
}

// A flash never holds the program: its first half is sent at once, its
// second (after xterm's pause of 100 ms) by the service loop once the time
// has come, and by a signal's restore meanwhile.
TEST_F(TerminalOnPty, AFlashIsUndoneByTimeNotBySleeping) {
    Pty pty;
    sim::Machine m;
    term::Options options;
    options.bell = term::BellKind::Flash;
    term::Terminal t(m, pty.in, pty.out, options);
    ASSERT_TRUE(t.Open());
    ASSERT_TRUE(t.Idle(sim::Wait::Key));
    pty.Take();
    t.Speaker(2386, true);
    std::string out = pty.Take();
    EXPECT_NE(out.find("\x1b[?5h"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[?5l"), std::string::npos) << "the flash was undone before the program went on";
    bool undone = false;
    auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!undone && std::chrono::steady_clock::now() < give) {
        ASSERT_TRUE(t.Idle(sim::Wait::Key));
        undone = pty.Take().find("\x1b[?5l") != std::string::npos;
    }
    EXPECT_TRUE(undone) << "the screen's normal video never came back";
    t.Close();
}

// Unambiguous key reporting is asked for once the screen is up and taken
// back before the normal screen returns; the restore a signal writes has it.
TEST_F(TerminalOnPty, KeyReportingOnWhileShownOffAfter) {
    Pty pty;
    sim::Machine m;
    term::Terminal t(m, pty.in, pty.out, term::Options());
    ASSERT_TRUE(t.Open());
    ASSERT_TRUE(t.Idle(sim::Wait::Key));
    std::string out = pty.Take();
    EXPECT_NE(out.find("\x1b[>1u"), std::string::npos) << "no kitty flags pushed";
    EXPECT_NE(out.find("\x1b[>4;2m"), std::string::npos) << "no modifyOtherKeys";
    t.Close();
    out = pty.Take();
    size_t pop = out.find("\x1b[<u"), reset = out.find("\x1b[>4m"), normal = out.find("\x1b[?1049l");
    ASSERT_NE(pop, std::string::npos) << "kitty flags not popped";
    ASSERT_NE(reset, std::string::npos) << "modifyOtherKeys not reset";
    ASSERT_NE(normal, std::string::npos);
    EXPECT_LT(pop, normal) << "popped on the normal screen, whose flags are its own";
}

TEST_F(TerminalOnPty, CtrlLDrawsEverythingAgain) {
    Pty pty;
    sim::Machine m;
    m.WriteString(0xB800, 0, std::string("W\x1fX\x1f"));
    term::Terminal t(m, pty.in, pty.out, term::Options());
    ASSERT_TRUE(t.Open());
    t.Idle(sim::Wait::Key);
    EXPECT_NE(pty.Take().find("WX"), std::string::npos);
    t.Idle(sim::Wait::Key);
    EXPECT_EQ(pty.Take(), "");
    pty.Type("\x0c");
    t.Idle(sim::Wait::Key);  // reads Ctrl-L
    t.Idle(sim::Wait::Key);  // draws
    EXPECT_NE(pty.Take().find("WX"), std::string::npos);
    EXPECT_EQ(BiosKeys(m), std::vector<uint16_t>{0x260C});  // and the program gets its key
    t.Close();
}

// Deeper and deeper until the stack runs out.
volatile int overflowLimit = -1;
int Overflow(int depth) {
    if (depth == overflowLimit) return 0;
    volatile char frame[2048];
    frame[0] = char(depth);
    return Overflow(depth + 1) + frame[0];
}

// A stack overflow while the screen is open: the handler runs on a stack of
// its own, gives the terminal back, and the process dies of SIGSEGV.
TEST_F(TerminalOnPty, AStackOverflowStillGivesTheTerminalBack) {
    std::string name;
    int master = OpenPtyMaster(&name);
    ASSERT_GE(master, 0) << "no pseudo terminal";
    int watch = open(name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watch, 0);
    struct termios before {};
    tcgetattr(watch, &before);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit none {0, 0}, stack {1 << 20, 1 << 20};
        setrlimit(RLIMIT_CORE, &none);
        setrlimit(RLIMIT_STACK, &stack);
        int fd = open(name.c_str(), O_RDWR | O_NOCTTY);
        FILE* in = fdopen(fd, "r");
        FILE* out = fdopen(dup(fd), "w");
        sim::Machine m;
        term::Terminal t(m, in, out, term::Options());
        if (!t.Open()) _exit(2);
        struct termios raw {};
        tcgetattr(fd, &raw);
        if (raw.c_lflag & ICANON) _exit(4);
        _exit(Overflow(0) ? 3 : 5);
    }
    int status = 0;
    char buffer[4096];
    for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) == 0; ++i) {
        struct pollfd p {master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(master, buffer, sizeof buffer) < 0) break;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    struct termios after {};
    tcgetattr(watch, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    close(watch);
    close(master);
}

// A signal that ends the program gives back what the screen asked of the
// terminal: a flash under way is undone, the key reporting switched off,
// before the normal screen comes back.
TEST_F(TerminalOnPty, ASignalGivesBackTheKeyReportingAndAFlash) {
    std::string name;
    int master = OpenPtyMaster(&name);
    ASSERT_GE(master, 0) << "no pseudo terminal";
    struct winsize size {25, 80, 0, 0};
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(name.c_str(), O_RDWR | O_NOCTTY);
        ioctl(fd, TIOCSWINSZ, &size);
        FILE* in = fdopen(fd, "r");
        FILE* out = fdopen(dup(fd), "w");
        sim::Machine m;
        term::Options options;
        options.bell = term::BellKind::Flash;
        term::Terminal t(m, in, out, options);
        if (!t.Open() || !t.Idle(sim::Wait::Key)) _exit(2);
        t.Speaker(2386, true);  // a flash begins: its end is 100 ms away
        raise(SIGTERM);
        _exit(3);
    }
    std::string out;
    int status = 0;
    char buffer[4096];
    for (int i = 0; i < 3000; ++i) {
        struct pollfd p {master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, size_t(n));
        } else if (waitpid(child, &status, WNOHANG) == child) {
            break;
        }
    }
    waitpid(child, &status, 0);
    close(master);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    size_t flash = out.rfind("\x1b[?5h"), on = out.rfind("\x1b[>1u"), normal = out.rfind("\x1b[?1049l");
    ASSERT_NE(flash, std::string::npos) << "no flash began";
    ASSERT_NE(on, std::string::npos) << "no key reporting asked for";
    ASSERT_NE(normal, std::string::npos) << "the normal screen never came back";
    for (const char* back : {"\x1b[?5l", "\x1b[<u", "\x1b[>4m"}) {
        size_t at = out.find(back, flash);
        EXPECT_NE(at, std::string::npos) << "ESC" << (back + 1) << " not sent after the signal";
        if (at != std::string::npos) {
            EXPECT_LT(at, normal) << "ESC" << (back + 1) << " after the normal screen";
        }
    }
}

// While the window is too small no key reaches the program, however it
// comes (an Esc that waited, Esc then a digit, a burst); Ctrl-C ends the run.
TEST_F(TerminalOnPty, TooSmallTakesNoKeysAndCtrlCLeaves) {
    Pty pty(5, 20);
    sim::Machine m;
    term::Terminal t(m, pty.in, pty.out, term::Options());
    ASSERT_TRUE(t.Open());
    ASSERT_TRUE(t.Idle(sim::Wait::Key));
    ASSERT_TRUE(t.screen()->tooSmall());
    Take(t, "\x1b", 1.0);
    Take(t, "1", 1.1);
    Take(t, "\x1b", 2.0);
    t.DecodePending(3.0);
    t.TakeInput(reinterpret_cast<const uint8_t*>("ab\r"), 3, 4.0, true);
    EXPECT_EQ(m.PendingKeys(), 0u);
    EXPECT_FALSE(t.interrupted());
    // Each was refused with the bell (which rings at most four times a
    // second), and none comes later, once the window is large enough.
    EXPECT_NE(pty.Take().find('\a'), std::string::npos) << "keys refused without a sound";
    Take(t, "\x03", 5.0);
    EXPECT_TRUE(t.interrupted());
    EXPECT_FALSE(t.Idle(sim::Wait::Key));
    EXPECT_EQ(m.PendingKeys(), 0u);
    t.Close();
}

TEST_F(TerminalOnPty, NoTerminalNoRun) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* in = fdopen(fds[0], "r");
    FILE* out = fdopen(fds[1], "w");
    sim::Machine m;
    term::Terminal t(m, in, out, term::Options());
    m.host = &t;
    EXPECT_EQ(sim::Run(ReadUntilEsc), -1);
    m.host = nullptr;
    EXPECT_FALSE(t.everOpened());
    EXPECT_EQ(t.error(), "standard input and output must be a terminal");
    std::fclose(in);
    std::fclose(out);
}

TEST(TerminalText, ConsoleAndScreenAsText) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(term::ConsoleText("\n\aError: x\r\n\xd6\xc4\x10"), "\n\aError: x\r\n╓─►");
    // Other control bytes show as their glyphs: none reaches the terminal
    // as a control (an Esc would start a sequence).
    EXPECT_EQ(term::ConsoleText("\x1b[2J\x01\x7f\x0c"), "←[2J☺⌂♀");
    sim::Machine m;
    m.Write16(0xB800, 0, 0x0748);  // H
    m.Write16(0xB800, 2, 0x0700);  // NUL shows as a blank
    m.Write16(0xB800, 4, 0x0769);  // i
    m.Write16(0xB800, 160 * 3 + 20, 0x07BA);
    EXPECT_EQ(term::ScreenText(m), "H i\n\n\n          ║\n");
    // A locale without those glyphs (ASCII here, as for ISO-8859-1's box
    // drawing) gets the screen's stand-ins, never bytes of another set.
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(term::ConsoleText("\n\aError: x\r\n\xd6\xc4\x10\x1b\x82"), "\n\aError: x\r\n+-><?");
    EXPECT_EQ(term::ScreenText(m), "H i\n\n\n          |\n");
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace
