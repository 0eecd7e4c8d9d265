// Terminal input to PC keys: the forms terminals send, the BIOS codes they
// become, the Esc timing and the keyboard controller bytes of the hot-key
// capture.
#include "pc/term/keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using term::DecodeInput;
using term::Decoded;
using term::Input;

std::string Hex(const std::string& bytes) {
    std::string s;
    char b[8];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
        s += b;
    }
    return s;
}

Decoded Decode(const std::string& bytes, bool complete = true) {
    return DecodeInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), complete);
}

// Every key of a byte string, as BIOS words (scan << 8 | character), with
// 0xFFFF for a key the BIOS does not buffer.
std::vector<uint32_t> BiosWords(const std::string& bytes) {
    std::vector<uint32_t> words;
    size_t at = 0;
    while (at < bytes.size()) {
        Decoded d = DecodeInput(reinterpret_cast<const uint8_t*>(bytes.data()) + at, bytes.size() - at, true);
        EXPECT_NE(d.what, Input::NeedMore);
        EXPECT_GT(d.length, 0u);
        if (d.length == 0) break;
        at += d.length;
        if (d.what == Input::Key) words.push_back(d.key.buffered ? uint32_t(d.key.scan << 8 | d.key.character) : 0xFFFF);
    }
    return words;
}

struct BiosCase {
    const char* bytes;
    uint16_t word;  // scan << 8 | character
    const char* what;
};

// One key per line; the forms of xterm, rxvt, the Linux console and
// screen/tmux side by side where they differ.
const BiosCase kBiosCases[] = {
    {"a", 0x1E61, "a"},
    {"A", 0x1E41, "Shift-A"},
    {"z", 0x2C7A, "z"},
    {"1", 0x0231, "1"},
    {"0", 0x0B30, "0"},
    {"!", 0x0221, "Shift-1"},
    {")", 0x0B29, "Shift-0"},
    {"-", 0x0C2D, "minus"},
    {"_", 0x0C5F, "underscore"},
    {"=", 0x0D3D, "equals"},
    {"[", 0x1A5B, "["},
    {"}", 0x1B7D, "}"},
    {";", 0x273B, ";"},
    {"\"", 0x2822, "quote"},
    {"`", 0x2960, "backquote"},
    {"~", 0x297E, "tilde"},
    {"\\", 0x2B5C, "backslash"},
    {"|", 0x2B7C, "bar"},
    {",", 0x332C, ","},
    {".", 0x342E, "."},
    {"/", 0x352F, "/"},
    {"?", 0x353F, "?"},
    {" ", 0x3920, "Space"},
    {"\r", 0x1C0D, "Enter"},
    {"\n", 0x1C0A, "Ctrl-J is Ctrl-Enter"},
    {"\x1b[13;5u", 0x1C0A, "Ctrl-Enter, CSI u"},
    {"\x1b[27;5;13~", 0x1C0A, "Ctrl-Enter, xterm modifyOtherKeys"},
    {"\x1bOM", 0x1C0D, "keypad Enter"},
    {"\t", 0x0F09, "Tab"},
    {"\x1b[Z", 0x0F00, "Shift-Tab"},
    {"\x7f", 0x0E08, "Backspace (DEL)"},
    {"\b", 0x0E08, "Backspace (BS)"},
    {"\x03", 0x2E03, "Ctrl-C"},
    {"\x01", 0x1E01, "Ctrl-A"},
    {"\x13", 0x1F13, "Ctrl-S"},
    {"\x19", 0x1519, "Ctrl-Y"},
    {"\x1c", 0x2B1C, "Ctrl-backslash"},
    {"\x1d", 0x1B1D, "Ctrl-]"},
    {"\x1e", 0x071E, "Ctrl-^"},
    {"\x1f", 0x0C1F, "Ctrl-_"},
    {"\x1b", 0x011B, "Esc alone"},
    // F1-F4: xterm (SS3), rxvt and vt220 (CSI n ~), the Linux console (CSI [ x)
    {"\x1bOP", 0x3B00, "F1 xterm"},
    {"\x1b[11~", 0x3B00, "F1 rxvt"},
    {"\x1b[[A", 0x3B00, "F1 linux"},
    {"\x1bOQ", 0x3C00, "F2 xterm"},
    {"\x1b[12~", 0x3C00, "F2 rxvt"},
    {"\x1b[[B", 0x3C00, "F2 linux"},
    {"\x1bOR", 0x3D00, "F3 xterm"},
    {"\x1b[13~", 0x3D00, "F3 rxvt"},
    {"\x1b[[C", 0x3D00, "F3 linux"},
    {"\x1bOS", 0x3E00, "F4 xterm"},
    {"\x1b[14~", 0x3E00, "F4 rxvt"},
    {"\x1b[[D", 0x3E00, "F4 linux"},
    {"\x1b[15~", 0x3F00, "F5"},
    {"\x1b[[E", 0x3F00, "F5 linux"},
    {"\x1b[17~", 0x4000, "F6"},
    {"\x1b[20~", 0x4300, "F9"},
    {"\x1b[21~", 0x4400, "F10"},
    {"\x1b[1;2P", 0x5400, "Shift-F1 xterm"},
    {"\x1b[21;2~", 0x5D00, "Shift-F10 xterm"},
    {"\x1b[25~", 0x5600, "Shift-F3 rxvt"},
    {"\x1b[34~", 0x5D00, "Shift-F10 rxvt"},
    {"\x1b[1;5P", 0x5E00, "Ctrl-F1"},
    {"\x1b[21^", 0x6700, "Ctrl-F10 rxvt"},
    {"\x1b[1;3P", 0x6800, "Alt-F1"},
    {"\x1bO5P", 0x5E00, "Ctrl-F1, old SS3 form"},
    // the cursor block
    {"\x1b[A", 0x4800, "Up"},
    {"\x1bOA", 0x4800, "Up, application mode"},
    {"\x1b[B", 0x5000, "Down"},
    {"\x1bOB", 0x5000, "Down, application mode"},
    {"\x1b[C", 0x4D00, "Right"},
    {"\x1b[D", 0x4B00, "Left"},
    {"\x1b[1;2A", 0x4800, "Shift-Up is Up"},
    {"\x1b[a", 0x4800, "Shift-Up rxvt"},
    {"\x1b[H", 0x4700, "Home xterm"},
    {"\x1bOH", 0x4700, "Home xterm application mode"},
    {"\x1b[1~", 0x4700, "Home linux, screen, tmux"},
    {"\x1b[7~", 0x4700, "Home rxvt"},
    {"\x1b[F", 0x4F00, "End xterm"},
    {"\x1bOF", 0x4F00, "End xterm application mode"},
    {"\x1b[4~", 0x4F00, "End linux, screen, tmux"},
    {"\x1b[8~", 0x4F00, "End rxvt"},
    {"\x1b[5~", 0x4900, "PgUp"},
    {"\x1b[6~", 0x5100, "PgDn"},
    {"\x1b[2~", 0x5200, "Ins"},
    {"\x1b[3~", 0x5300, "Del"},
    {"\x1b[1;5D", 0x7300, "Ctrl-Left xterm"},
    {"\x1bOd", 0x7300, "Ctrl-Left rxvt"},
    {"\x1b[1;5C", 0x7400, "Ctrl-Right xterm"},
    {"\x1bOc", 0x7400, "Ctrl-Right rxvt"},
    {"\x1b[1;5F", 0x7500, "Ctrl-End xterm"},
    {"\x1b[4;5~", 0x7500, "Ctrl-End, tilde form"},
    {"\x1b[8^", 0x7500, "Ctrl-End rxvt"},
    {"\x1b[6;5~", 0x7600, "Ctrl-PgDn xterm"},
    {"\x1b[6^", 0x7600, "Ctrl-PgDn rxvt"},
    {"\x1b[1;5H", 0x7700, "Ctrl-Home xterm"},
    {"\x1b[1;5~", 0x7700, "Ctrl-Home, tilde form"},
    {"\x1b[7^", 0x7700, "Ctrl-Home rxvt"},
    {"\x1b[5;5~", 0x8400, "Ctrl-PgUp xterm"},
    {"\x1b[5^", 0x8400, "Ctrl-PgUp rxvt"},
    {"\x1b[1;6D", 0x7300, "Ctrl-Shift-Left is Ctrl-Left"},
    // Alt: an Esc prefix, or a modifier parameter
    {"\x1b" "a", 0x1E00, "Alt-A"},
    {"\x1b" "A", 0x1E00, "Alt-Shift-A"},
    {"\x1bx", 0x2D00, "Alt-X"},
    {"\x1b" "1", 0x7800, "Alt-1"},
    {"\x1b" "9", 0x8000, "Alt-9"},
    {"\x1b" "0", 0x8100, "Alt-0"},
    {"\x1b-", 0x8200, "Alt-minus"},
    {"\x1b=", 0x8300, "Alt-equals"},
    {"\x1b ", 0x3920, "Alt-Space"},
    {"\x1b[97;3u", 0x1E00, "Alt-A, CSI u"},
    {"\x1b[27;3;49~", 0x7800, "Alt-1, modifyOtherKeys"},
    {"\x1bO", 0x1800, "Alt-O alone"},
    // characters of code page 437 typed as UTF-8 come as Alt with the keypad digits would
    {"\xc3\xa9", 0x0082, "e acute"},
    {"\xe2\x96\x91", 0x00B0, "light shade"},
};

TEST(TerminalKeys, EachFormGivesItsBiosKey) {
    for (const BiosCase& c : kBiosCases) {
        std::string bytes = c.bytes;
        Decoded d = Decode(bytes);
        ASSERT_EQ(d.what, Input::Key) << c.what << " " << Hex(bytes);
        EXPECT_EQ(d.length, bytes.size()) << c.what << " " << Hex(bytes);
        EXPECT_TRUE(d.key.buffered) << c.what;
        EXPECT_EQ(d.key.scan << 8 | d.key.character, c.word)
            << c.what << " " << Hex(bytes) << std::hex << ": got " << (d.key.scan << 8 | d.key.character);
    }
}

// Keys a PC has but that INT 16h service 00h does not report (enhanced-only
// codes): they reach the hot-key capture, never the key buffer.
TEST(TerminalKeys, EnhancedOnlyKeysAreNotBuffered) {
    struct Case {
        const char* bytes;
        uint8_t make;
        uint8_t modifiers;
        const char* what;
    } cases[] = {
        {"\x1b[23~", 87, 0, "F11"},
        {"\x1b[24~", 88, 0, "F12"},
        {"\x1b\x7f", 14, term::kAlt, "Alt-Backspace"},
        {"\x1b[1;5A", 72, term::kCtrl, "Ctrl-Up"},
        {"\x1b[3;5~", 83, term::kCtrl, "Ctrl-Del"},
        {"\x1b[1;3D", 75, term::kAlt, "Alt-Left"},
        {"\x1b;", 39, term::kAlt, "Alt-semicolon"},
        {"\x1b\t", 15, term::kAlt, "Alt-Tab"},
        {"\x1b[E", 76, 0, "keypad 5"},
    };
    for (const Case& c : cases) {
        Decoded d = Decode(c.bytes);
        ASSERT_EQ(d.what, Input::Key) << c.what;
        EXPECT_FALSE(d.key.buffered) << c.what;
        EXPECT_EQ(d.key.make, c.make) << c.what;
        EXPECT_EQ(d.key.modifiers, c.modifiers) << c.what;
    }
}

TEST(TerminalKeys, SequencesThatAreNoKeysAreSkippedWhole) {
    const char* cases[] = {
        "\x1b[I",        // focus in
        "\x1b[O",        // focus out
        "\x1b[200~",     // bracketed paste start
        "\x1b[?1;2c",    // a device attributes reply
        "\x1b[>0;95;0c", // a secondary reply
        "\x1b[99~",      // unknown key number
        "\x1bOz",        // unknown SS3 key
        "\x80",          // a stray continuation byte
    };
    for (const char* c : cases) {
        Decoded d = Decode(c);
        EXPECT_EQ(d.what, Input::Ignore) << Hex(c);
        EXPECT_EQ(d.length, std::string(c).size()) << Hex(c);
    }
    // What follows a skipped sequence is read normally.
    EXPECT_EQ(BiosWords("\x1b[Ix\x1b[200~ab\x1b[201~"), (std::vector<uint32_t>{0x2D78, 0x1E61, 0x3062}));
}

// The keys that terminals send alike, and the sequences of the terminals
// that tell them apart: the kitty protocol (CSI code ; modifiers u), xterm's
// modifyOtherKeys (CSI 27 ; modifiers ; code ~), tmux's extended keys.
// Ctrl-Z is a key: whether it suspends is the front end's choice.
TEST(TerminalKeys, KeysTerminalsSendAlikeAndTheirUnambiguousForms) {
    using term::kAlt;
    using term::kCtrl;
    using term::kShift;
    term::KeyRules program, hotKeys, hotKeysEraseBs;
    program.escIsAlt = false;
    hotKeys.escIsAlt = hotKeys.ctrlBackSpace = true;
    hotKeysEraseBs = hotKeys;
    hotKeysEraseBs.erase = 0x08;
    struct Case {
        const char* bytes;
        const term::KeyRules* rules;
        size_t length;
        uint8_t make, modifiers;
        const char* what;
    } cases[] = {
        {"", &program, 1, 44, kCtrl, "Ctrl-Z"},
        {"", &hotKeys, 1, 44, kCtrl, "Ctrl-Z in the hot-key editor"},
        {"", &hotKeys, 1, 46, kCtrl, "Ctrl-C"},
        {"", &hotKeys, 1, 43, kCtrl, "Ctrl-backslash"},
        {"", &program, 1, 14, 0, "^H for the key reader: BackSpace"},
        {"", &program, 1, 14, 0, "DEL for the key reader: BackSpace"},
        {"", &hotKeys, 1, 14, kCtrl, "^H, DEL the erase key: Ctrl+BackSpace"},
        {"", &hotKeys, 1, 14, 0, "DEL, the erase key: BackSpace"},
        {"", &hotKeysEraseBs, 1, 14, 0, "^H, the erase key: BackSpace"},
        {"", &hotKeysEraseBs, 1, 14, kCtrl, "DEL, ^H the erase key: Ctrl+BackSpace"},
        {"y", &program, 1, 1, 0, "Esc and y outside the hot-key editor: Esc first"},
        {"y", &hotKeys, 2, 21, kAlt, "Esc and y in the hot-key editor: Alt+Y"},
        // the kitty protocol
        {"[27u", &program, 5, 1, 0, "kitty Esc"},
        {"[104;5u", &program, 8, 35, kCtrl, "kitty Ctrl+H"},
        {"[127;5u", &program, 8, 14, kCtrl, "kitty Ctrl+BackSpace (tmux too)"},
        {"[105;5u", &program, 8, 23, kCtrl, "kitty Ctrl+I"},
        {"[9;5u", &program, 6, 15, kCtrl, "kitty Ctrl+Tab"},
        {"[109;5u", &program, 8, 50, kCtrl, "kitty Ctrl+M"},
        {"[91;5u", &program, 7, 26, kCtrl, "kitty Ctrl+["},
        {"[27;5u", &program, 7, 1, kCtrl, "kitty Ctrl+Esc"},
        {"[122;5u", &program, 8, 44, kCtrl, "kitty Ctrl+Z"},
        {"[120;3u", &program, 8, 45, kAlt, "kitty Alt+X"},
        {"[104;69u", &program, 9, 35, kCtrl, "kitty Ctrl+H with Caps Lock on"},
        {"[104;133u", &program, 10, 35, kCtrl, "kitty Ctrl+H with Num Lock on"},
        {"[104;5:1u", &program, 10, 35, kCtrl, "kitty Ctrl+H, its press"},
        {"[57399u", &program, 8, 11, 0, "kitty keypad 0"},
        {"[57414;5u", &program, 10, 28, kCtrl, "kitty keypad Enter with Ctrl"},
        {"[57360u", &program, 8, 69, 0, "kitty Num Lock"},
        {"[65;6u", &program, 7, 30, kCtrl | kShift, "tmux Ctrl+Shift+A"},
        // xterm's modifyOtherKeys
        {"[27;5;104~", &program, 11, 35, kCtrl, "xterm Ctrl+H"},
        {"[27;5;105~", &program, 11, 23, kCtrl, "xterm Ctrl+I"},
        {"[27;5;109~", &program, 11, 50, kCtrl, "xterm Ctrl+M"},
        {"[27;5;91~", &program, 10, 26, kCtrl, "xterm Ctrl+["},
        {"[27;5;122~", &program, 11, 44, kCtrl, "xterm Ctrl+Z"},
        {"[27;5;92~", &program, 10, 43, kCtrl, "xterm Ctrl+backslash"},
        {"[27;5;127~", &program, 11, 14, kCtrl, "xterm Ctrl+BackSpace"},
        {"[27;3;120~", &program, 11, 45, kAlt, "xterm Alt+X"},
        {"[27;6;65~", &program, 10, 30, kCtrl | kShift, "xterm Ctrl+Shift+A"},
        {"[27;7;104~", &program, 11, 35, kCtrl | kAlt, "xterm Ctrl+Alt+H"},
        // xterm's modifier parameter, 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8),
        // over its whole range: below 2 none, Meta as Alt.
        {"[1;0A", &program, 6, 72, 0, "xterm Up, modifier parameter 0"},
        {"[1;1A", &program, 6, 72, 0, "xterm Up, modifier parameter 1"},
        {"[1;2A", &program, 6, 72, kShift, "xterm Shift+Up"},
        {"[1;3A", &program, 6, 72, kAlt, "xterm Alt+Up"},
        {"[1;4A", &program, 6, 72, kShift | kAlt, "xterm Shift+Alt+Up"},
        {"[1;5A", &program, 6, 72, kCtrl, "xterm Ctrl+Up"},
        {"[1;6A", &program, 6, 72, kCtrl | kShift, "xterm Ctrl+Shift+Up"},
        {"[1;7A", &program, 6, 72, kCtrl | kAlt, "xterm Ctrl+Alt+Up"},
        {"[1;8A", &program, 6, 72, kCtrl | kAlt | kShift, "xterm Ctrl+Alt+Shift+Up"},
        {"[1;9A", &program, 6, 72, kAlt, "xterm Meta+Up"},
        {"[1;10A", &program, 7, 72, kAlt | kShift, "xterm Meta+Shift+Up"},
        {"[1;17A", &program, 7, 72, 0, "kitty Hyper+Up"},
    };
    for (const Case& c : cases) {
        Decoded d = DecodeInput(reinterpret_cast<const uint8_t*>(c.bytes), std::string(c.bytes).size(), true, *c.rules);
        ASSERT_EQ(d.what, Input::Key) << c.what;
        EXPECT_EQ(d.length, c.length) << c.what;
        EXPECT_EQ(int(d.key.make), int(c.make)) << c.what;
        EXPECT_EQ(int(d.key.modifiers), int(c.modifiers)) << c.what;
    }
    // Ctrl+H and BackSpace stay apart in the BIOS words too.
    EXPECT_EQ(BiosWords("[104;5u[127;5u"), (std::vector<uint32_t>{0x2308, 0x0E08, 0x0E7F}));
}

// The kitty protocol's "all keys" mode: every press and release on its own,
// the shift keys' too, each given to the hot-key capture as its own byte.
TEST(TerminalKeys, EveryPressAndReleaseOnItsOwn) {
    term::KeyRules all;
    all.allKeys = true;
    struct Case {
        const char* bytes;
        std::vector<uint8_t> codes;
        const char* what;
    } cases[] = {
        {"\x1b[57441u", {42}, "left Shift pressed"},
        {"\x1b[57447;2u", {54}, "right Shift pressed (Shift held: the left one)"},
        {"\x1b[57442u", {29}, "left Ctrl pressed"},
        {"\x1b[57448;5:3u", {0xE0, 0x9D}, "right Ctrl released"},
        {"\x1b[57443;3u", {56}, "left Alt pressed"},
        {"\x1b[57449u", {0xE0, 56}, "right Alt pressed"},
        {"\x1b[104;5u", {35}, "h pressed with Ctrl held: h alone"},
        {"\x1b[104;5:2u", {35}, "h repeated"},
        {"\x1b[104;5:3u", {0xA3}, "h released"},
        {"\x1b[1;1:3B", {0xE0, 0xD0}, "Down released"},
        {"\x1b[21~", {68}, "F10 pressed"},
        {"\x1b[21;1:3~", {0xC4}, "F10 released"},
        {"\x1b[27u", {1}, "Esc pressed"},
    };
    for (const Case& c : cases) {
        Decoded d = DecodeInput(reinterpret_cast<const uint8_t*>(c.bytes), std::string(c.bytes).size(), true, all);
        ASSERT_EQ(d.what, Input::Key) << c.what;
        EXPECT_EQ(d.length, std::string(c.bytes).size()) << c.what;
        EXPECT_EQ(term::ScanCodesOf(d.key), c.codes) << c.what;
    }
    // Without the mode a release is no key, and a shift key's code no key.
    EXPECT_EQ(Decode("\x1b[104;5:3u").what, Input::Ignore);
    EXPECT_EQ(Decode("\x1b[57442u").what, Input::Ignore);
}

// The terminal's answers to the front end's questions, and a key's release,
// are no keys.
TEST(TerminalKeys, ReportsAndReleases) {
    struct Case {
        const char* bytes;
        Input what;
        term::Report report;
        int value;
    } cases[] = {
        {"[?1u", Input::Report, term::Report::KittyFlags, 1},
        {"[?0u", Input::Report, term::Report::KittyFlags, 0},
        {"[?31u", Input::Report, term::Report::KittyFlags, 31},
        {"[>4;2m", Input::Report, term::Report::ModifyOtherKeys, 2},
        {"[>4m", Input::Report, term::Report::ModifyOtherKeys, 0},
        {"[>1;2m", Input::Ignore, term::Report::None, 0},
        {"[104;5:3u", Input::Ignore, term::Report::None, 0},  // Ctrl+H released
    };
    for (const Case& c : cases) {
        Decoded d = Decode(c.bytes);
        EXPECT_EQ(d.what, c.what) << Hex(c.bytes);
        EXPECT_EQ(d.length, std::string(c.bytes).size()) << Hex(c.bytes);
        EXPECT_EQ(d.report, c.report) << Hex(c.bytes);
        EXPECT_EQ(d.value, c.value) << Hex(c.bytes);
    }
}

// A sequence cut short waits for the rest while it may still come; once the
// escape delay has passed the bytes count as they stand.
TEST(TerminalKeys, EscTiming) {
    struct Case {
        const char* bytes;
        uint32_t thenWord;  // what the bytes give once complete (0xFFFF: a key not buffered)
    } cases[] = {
        {"\x1b", 0x011B},         // Esc
        {"\x1b[", 0xFFFF},        // Alt-[
        {"\x1bO", 0x1800},        // Alt-O
        {"\x1b[1;5", 0xFFFFFFFF}, // broken off: nothing
        {"\x1b[[", 0xFFFFFFFF},
        {"\xc3", 0xFFFFFFFF},     // half a UTF-8 character
        {"\xe2\x96", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.bytes, false).what, Input::NeedMore) << Hex(c.bytes);
        std::vector<uint32_t> words = BiosWords(c.bytes);
        if (c.thenWord == 0xFFFFFFFF) {
            EXPECT_TRUE(words.empty()) << Hex(c.bytes);
        } else {
            EXPECT_EQ(words, std::vector<uint32_t>{c.thenWord}) << Hex(c.bytes);
        }
    }
    // A whole sequence needs no waiting.
    EXPECT_EQ(Decode("\x1b[A", false).what, Input::Key);
    EXPECT_EQ(Decode("\x1bOP", false).what, Input::Key);
    EXPECT_EQ(Decode("\x1b" "a", false).what, Input::Key);
    EXPECT_EQ(Decode("q", false).what, Input::Key);
}

TEST(TerminalKeys, SeveralKeysInOneRead) {
    EXPECT_EQ(BiosWords("ab\r"), (std::vector<uint32_t>{0x1E61, 0x3062, 0x1C0D}));
    // Two Escs are two Esc keys, and an Esc before a sequence is an Esc.
    EXPECT_EQ(BiosWords("\x1b\x1b"), (std::vector<uint32_t>{0x011B, 0x011B}));
    EXPECT_EQ(BiosWords("\x1b\x1b[B"), (std::vector<uint32_t>{0x011B, 0x5000}));
    EXPECT_EQ(BiosWords("\x1bOPx\x1b[6~"), (std::vector<uint32_t>{0x3B00, 0x2D78, 0x5100}));
    // Esc before a character that is no key (UTF-8) stands alone.
    EXPECT_EQ(BiosWords("\x1b\xc3\xa9"), (std::vector<uint32_t>{0x011B, 0x0082}));
    // Alt-O or Alt-[ and then a control key are two keys, not a broken sequence.
    EXPECT_EQ(BiosWords("\x1bO\r"), (std::vector<uint32_t>{0x1800, 0x1C0D}));
    EXPECT_EQ(BiosWords("\x1b[\t"), (std::vector<uint32_t>{0xFFFF, 0x0F09}));
}

// The bytes the keyboard controller sends while the hot-key editor owns the
// keyboard interrupt: shift keys pressed, the key pressed and released, the
// shift keys released; E0 before the gray keys.
TEST(TerminalKeys, ScanCodesForTheCapture) {
    struct Case {
        const char* bytes;
        std::vector<uint8_t> codes;
        const char* what;
    } cases[] = {
        {"\x1b\x7f", {56, 14, 0x8E, 0xB8}, "Alt-Backspace"},
        {"\x7f", {14, 0x8E}, "Backspace"},
        {"\x01", {29, 30, 0x9E, 0x9D}, "Ctrl-A"},
        {"A", {42, 30, 0x9E, 0xAA}, "Shift-A"},
        {"a", {30, 0x9E}, "a"},
        {"\x1b", {1, 0x81}, "Esc"},
        {"\r", {28, 0x9C}, "Enter"},
        {"\t", {15, 0x8F}, "Tab"},
        {"\x1b[Z", {42, 15, 0x8F, 0xAA}, "Shift-Tab"},
        {"\x1b[A", {0xE0, 72, 0xE0, 0xC8}, "Up"},
        {"\x1b[1;5D", {29, 0xE0, 75, 0xE0, 0xCB, 0x9D}, "Ctrl-Left"},
        {"\x1b[3~", {0xE0, 83, 0xE0, 0xD3}, "Del"},
        {"\x1bOP", {59, 0xBB}, "F1"},
        {"\x1b[21~", {68, 0xC4}, "F10"},
        {"\x1b[23~", {87, 0xD7}, "F11"},
        {"\x1b" "1", {56, 2, 0x82, 0xB8}, "Alt-1"},
        {"\x1b[1;7A", {29, 56, 0xE0, 72, 0xE0, 0xC8, 0xB8, 0x9D}, "Ctrl-Alt-Up"},
        {"\xc3\xa9", {}, "a character without a key"},
    };
    for (const Case& c : cases) {
        Decoded d = Decode(c.bytes);
        ASSERT_EQ(d.what, Input::Key) << c.what;
        EXPECT_EQ(term::ScanCodesOf(d.key), c.codes) << c.what;
    }
}

// The BIOS table itself, for keys a terminal has no single form of.
TEST(TerminalKeys, BiosCodesOfMakeCodes) {
    struct Case {
        uint8_t make, modifiers;
        bool gray;
        uint16_t word;
        bool buffered;
    } cases[] = {
        {30, term::kAlt, false, 0x1E00, true},             // Alt-A: -30 for GetKey
        {46, term::kCtrl, false, 0x2E03, true},            // Ctrl-C
        {68, 0, false, 0x4400, true},                      // F10: -68
        {80, 0, true, 0x5000, true},                       // Down: -80
        {3, term::kCtrl, false, 0x0300, true},             // Ctrl-2
        {14, term::kCtrl, false, 0x0E7F, true},            // Ctrl-Backspace
        {1, term::kAlt, false, 0x0100, false},             // Alt-Esc: enhanced only
        {29, 0, false, 0x0000, false},                     // Ctrl alone gives no key
        {74, 0, false, 0x4A2D, true},                      // keypad minus
        {78, 0, false, 0x4E2B, true},                      // keypad plus
        {88, term::kShift, false, 0x8800, false},          // Shift-F12: enhanced only
        {13, term::kAlt, false, 0x8300, true},             // Alt-=
        {2, term::kAlt | term::kCtrl, false, 0x7800, true} // Alt wins over Ctrl
    };
    for (const Case& c : cases) {
        term::PcKey k = term::KeyFromMake(c.make, c.modifiers, c.gray);
        EXPECT_EQ(k.buffered, c.buffered) << int(c.make);
        if (c.buffered) {
            EXPECT_EQ(k.scan << 8 | k.character, c.word) << int(c.make);
        }
    }
}

}  // namespace
