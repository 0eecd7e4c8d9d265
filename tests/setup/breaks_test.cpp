// Ctrl-Break and Ctrl-C in QVSETUP are keys of its own: DOS never ends it
// through its default INT 23h handler, whatever the user's BREAK setting,
// wherever the break falls (a menu, an editor, the hot-key capture, a save),
// and every end gives back the user's BREAK setting and INT 23h.
#include <string>

#include "tests/setup/app_fixture.h"

using namespace app_test;

namespace {

using Breaks = App;

const Key kCtrlBreak{0, 0};
const Key kCtrlC{0x2E, 3};

bool SameVector(pc::FarPtr a, pc::FarPtr b) { return a.offset == b.offset && a.segment == b.segment; }

TEST_F(Breaks, NeverEndTheProgramAndTheUsersSettingComesBack) {
    struct Case {
        const char* what;
        void (*keys)(Breaks&);
    } cases[] = {
        {"Ctrl-Break on the main menu", [](Breaks& t) { t.Press(kCtrlBreak); }},
        {"Ctrl-C on the main menu", [](Breaks& t) { t.Press(kCtrlC); }},
        {"Ctrl-Break in the active list editor",
         [](Breaks& t) {
             t.Type("a");
             t.Press({kCtrlBreak, kEsc});
         }},
        {"Ctrl-Break at the printer configuration's name",
         [](Breaks& t) {
             t.Type("p");
             t.Press({kCtrlBreak, kEsc});
         }},
        {"Ctrl-Break in the printer configuration's submenu and style codes",
         [](Breaks& t) {
             t.Type("p");
             t.Type("brk");
             t.Press({kEnter, kCtrlBreak});
             t.Type("s");
             t.Press({kCtrlBreak, kEsc});
             t.Type("e");
         }},
        {"Ctrl-Break closing the hot keys help pop-up",
         [](Breaks& t) {
             t.Type("c");
             t.Raw({59});
             t.Press(kCtrlBreak);
             t.Raw({68});
         }},
        {"Ctrl-Break and Ctrl-C at the exit prompt",
         [](Breaks& t) {
             t.Press({kEsc, kCtrlBreak, kCtrlC});
             t.Type("n");
         }},
    };
    for (bool breakOn : {false, true}) {
        for (const auto& c : cases) {
            std::string what = std::string(c.what) + (breakOn ? ", BREAK ON" : ", BREAK OFF");
            pc::FarPtr vector{};
            OnFreshMachine(
                [&](sim::Machine& fresh, const testing_support::TempDir&) {
                    fresh.SetBreakChecking(breakOn);
                    vector = pc::DosGetVector(0x23);
                    c.keys(*this);
                    Type("s");  // Save & Exit
                },
                [&](sim::Machine& fresh, const testing_support::TempDir& here, int status) {
                    EXPECT_EQ(status, 0) << what << "\n" << fresh.console;
                    EXPECT_EQ(fresh.console.find("^C"), std::string::npos) << what << ": DOS found the break";
                    EXPECT_EQ(here.Read("QUORVEX.CFG").size(), 186u) << what << ": Save & Exit saved";
                    EXPECT_EQ(fresh.breakChecking(), breakOn) << what << ": the user's BREAK setting back";
                    EXPECT_TRUE(SameVector(pc::DosGetVector(0x23), vector)) << what << ": INT 23h back";
                    EXPECT_EQ(fresh.Read8(0x40, 0x49), 3) << what;
                    EXPECT_EQ(fresh.CursorRow() * 80 + fresh.CursorColumn(), 0) << what << ": the screen cleared";
                });
        }
    }
}

// A break at any moment of Save & Exit, with BREAK ON: the program goes on,
// the record is written whole, and the break's key 0000h, which no menu read,
// is not left in the key buffer for the shell to take as a break of its own.
TEST_F(Breaks, DuringASaveTheRecordIsWrittenWhole) {
    WriteConfig([](std::string& r) { r[9] = 42; });
    int n = 1;
    for (bool more = true; more; ++n) {
        OnFreshMachine(
            [&](sim::Machine& fresh, const testing_support::TempDir& here) {
                here.Write("QUORVEX.CFG", dir.Read("QUORVEX.CFG"));
                fresh.SetBreakChecking(true);
                Type("c");
                Raw({29, 30, 68});  // Ctrl+A for "Main Menu"
                Type("s");
                fresh.CtrlBreakAfterDosCalls(n);
            },
            [&](sim::Machine& fresh, const testing_support::TempDir& here, int status) {
                EXPECT_EQ(status, 0) << "Ctrl-Break after DOS call " << n << "\n" << fresh.console;
                std::string saved = here.Read("QUORVEX.CFG");
                ASSERT_EQ(saved.size(), 186u) << "Ctrl-Break after DOS call " << n;
                EXPECT_EQ(saved.substr(9, 2), std::string("\x1D\x1E", 2)) << "Ctrl-Break after DOS call " << n;
                EXPECT_TRUE(fresh.breakChecking());
                EXPECT_EQ(fresh.PendingKeys(), 0u) << "Ctrl-Break after DOS call " << n << ": a key left for the shell";
                more = (fresh.Read8(0x40, 0x71) & 0x80) != 0;  // else the program made fewer calls: no break came
            });
    }
    EXPECT_GT(n, 10) << "the breaks fell during the start and the save";
}

}  // namespace
