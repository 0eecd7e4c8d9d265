// The hot-key editor of QVSETUP fed with what a terminal sends: each key
// reaches its capture handler as the keyboard controller bytes of its shift
// keys and itself, so that Ctrl-A enters Ctrl and A, Alt-BackSpace enters
// Alt and BackSpace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "pc/term/terminal.h"
#include "setup/main_config.h"
#include "setup/main_screen.h"
#include "setup/startup.h"
#include "tests/support/drive.h"
#include "tests/support/screen.h"
#include "tui/globals.h"
#include "tui/help.h"

namespace {

// Types the terminal's bytes, one key at a time, whenever the program waits
// with nothing left to read; the front end decides how each key is given.
struct Typist : sim::Host {
    sim::Machine* m = nullptr;
    term::Terminal* terminal = nullptr;
    std::vector<std::string> inputs;
    size_t next = 0;
    double now = 100;
    bool Idle(sim::Wait what) override {
        if ((what != sim::Wait::Key && what != sim::Wait::Interrupt) || m->PendingKeys() != 0) return true;
        // Time passes: a lone Esc is complete now.
        terminal->DecodePending(now + 1);
        if (m->PendingKeys() != 0) return true;
        if (next == inputs.size()) return false;
        const std::string& bytes = inputs[next++];
        now += 1;
        terminal->TakeInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
        return true;
    }
};

struct HotKeysFromATerminal : ::testing::Test {
    sim::Machine m;
    testing_support::TempDir dir;
    void SetUp() override {
        std::memset(&mainConfig, 0, sizeof mainConfig);
        monochromeMode = 0;
        ledgerlyNotation = 0;
        imageBuffer = saveBuffer = nullptr;
        helpTopic = kHelpMenu;
        helpBusy = 0;
        dir.Write("QV.EXE", "MZ");
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
    }
    // Runs QVSETUP with these terminal inputs; the status of the run.
    int Run(const std::vector<std::string>& inputs) {
        term::Terminal terminal(m, stdin, stdout, term::Options());
        Typist typist;
        typist.m = &m;
        typist.terminal = &terminal;
        typist.inputs = inputs;
        m.host = &typist;
        const char* args[] = {"QVSETUP"};
        int status = sim::Run([&] { return QvSetupMain(1, args); });
        m.host = nullptr;
        return status;
    }
    std::vector<int> Stored() {
        std::string cfg = dir.Read("QUORVEX.CFG");
        EXPECT_EQ(cfg.size(), 186u);
        return {uint8_t(cfg[9]), uint8_t(cfg[10]), uint8_t(cfg[11]), uint8_t(cfg[12])};
    }
    int ErrorBeeps() {
        int beeps = 0;
        for (const auto& t : m.tones()) beeps += t.divisor == 2386 && t.endTicks - t.startTicks <= 2.5;
        return beeps;
    }
};

TEST_F(HotKeysFromATerminal, CtrlAndAltCombinations) {
    // Change Hot Keys; Ctrl-A; Down (gray, with E0) to "Screen Modes";
    // Alt-X; F10; then Save & Exit.
    EXPECT_EQ(Run({"C", "\x01", "\x1b[B", "\x1bx", "\x1b[21~", "S"}), 0);
    EXPECT_EQ(Stored(), (std::vector<int>{29, 30, 56, 45}));
    EXPECT_EQ(ErrorBeeps(), 0);
}

TEST_F(HotKeysFromATerminal, AltBackSpaceTwiceIsRefused) {
    // "Main Menu" starts as Alt+BackSpace: the same for "Screen Modes" is
    // refused, and the Alt of the next key too (Alt is already its shift
    // key); the Q after it is taken.
    EXPECT_EQ(Run({"C", "\x1b[B", "\x1b\x7f", "\x1bq", "\x1b[21~", "S"}), 0);
    EXPECT_EQ(Stored(), (std::vector<int>{56, 14, 56, 16}));
    EXPECT_EQ(ErrorBeeps(), 2);
}

TEST_F(HotKeysFromATerminal, EscInTheShiftFieldKeepsTheOldKeys) {
    // Ctrl-Up: Ctrl and Up for "Main Menu"; then a lone Esc: all back.
    EXPECT_EQ(Run({"C", "\x1b[1;5A", "\x1b", "S"}), 0);
    EXPECT_EQ(Stored(), (std::vector<int>{56, 14, 29, 14}));
}

// Every combination can be entered, whatever the terminal sends alike: ^H
// is Ctrl+BackSpace there (BackSpace sends DEL), Ctrl-V gives the next key
// Ctrl (for Ctrl+H, Ctrl+I, Ctrl+M, Ctrl+[ where the terminal sends them as
// BackSpace, Tab, Enter, Esc), and the unambiguous forms of the kitty
// protocol, xterm and tmux name the keys themselves.  Ctrl-Z, Ctrl-C and
// Ctrl-backslash are combinations, not signals.
TEST_F(HotKeysFromATerminal, KeysTerminalsSendAlikeAreCombinations) {
    const std::string down = "\x1b[B", up = "\x1b[A", f10 = "\x1b[21~";
    struct Case {
        std::vector<std::string> keys;  // after Change Hot Keys, before F10
        std::vector<int> stored;
        const char* what;
    } cases[] = {
        {{down, "\x01", up, "\x08"}, {29, 14, 29, 30}, "^H: Ctrl+BackSpace for Main Menu"},
        {{"\x1a"}, {29, 44, 29, 14}, "Ctrl-Z"},
        {{"\x03"}, {29, 46, 29, 14}, "Ctrl-C"},
        {{"\x1c"}, {29, 43, 29, 14}, "Ctrl-backslash"},
        {{"\x16", "h"}, {29, 35, 29, 14}, "Ctrl-V h: Ctrl+H"},
        {{"\x16", "\t"}, {29, 15, 29, 14}, "Ctrl-V Tab: Ctrl+Tab"},
        {{"\x16", "i"}, {29, 23, 29, 14}, "Ctrl-V i: Ctrl+I"},
        {{"\x16", "\r"}, {29, 28, 29, 14}, "Ctrl-V Enter: Ctrl+Enter"},
        {{"\x16", "m"}, {29, 50, 29, 14}, "Ctrl-V m: Ctrl+M"},
        {{"\x16", "["}, {29, 26, 29, 14}, "Ctrl-V [: Ctrl+["},
        {{"\x16", "\x16"}, {29, 47, 29, 14}, "Ctrl-V twice: Ctrl+V"},
        {{"\x1by"}, {56, 21, 29, 14}, "Esc and y in one read: Alt+Y"},
        {{"\x1b[104;5u"}, {29, 35, 29, 14}, "kitty Ctrl+H"},
        {{down, "\x1b[105;5u"}, {56, 14, 29, 23}, "kitty Ctrl+I"},
        {{"\x1b[27;5;109~"}, {29, 50, 29, 14}, "xterm Ctrl+M"},
        {{"\x1b[27;5;91~"}, {29, 26, 29, 14}, "xterm Ctrl+["},
        {{down, "\x01", up, "\x1b[127;5u"}, {29, 14, 29, 30}, "tmux Ctrl+BackSpace"},
        {{"\x1b[122;5u"}, {29, 44, 29, 14}, "kitty Ctrl+Z"},
    };
    for (const Case& c : cases) {
        SetUp();
        std::remove((dir.path() + "/QUORVEX.CFG").c_str());
        int beepsBefore = ErrorBeeps();
        std::vector<std::string> inputs = {"C"};
        inputs.insert(inputs.end(), c.keys.begin(), c.keys.end());
        inputs.push_back(f10);
        inputs.push_back("S");
        EXPECT_EQ(Run(inputs), 0) << c.what;
        EXPECT_EQ(Stored(), c.stored) << c.what;
        EXPECT_EQ(ErrorBeeps(), beepsBefore) << c.what;
    }
}

TEST_F(HotKeysFromATerminal, TheScreenNamesTheKeys) {
    EXPECT_EQ(Run({"C", "\x1b[1;2P", "\x1b[21~"}), -1);  // Shift-F1: LeftShift and F1
    EXPECT_EQ(testing_support::Trimmed(testing_support::ScreenRow(m, 9, 33, 80)),
              "║   Main Menu    -  LeftShift  +     F1       ║");
}

}  // namespace
