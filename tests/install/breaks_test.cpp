// Ctrl-Break and Ctrl-C in INSTALL: the user's abort, as Esc at a prompt
// (status 4, its message, the buffer and the display given back), at either
// prompt and at any moment of the copy; DOS never ends the installer behind
// its back, and a stopped copy never reports success.
#include <string>

#include "tests/install/install_fixture.h"

namespace install_test {
namespace {

const char kAborted[] = "\x07\r\nQuorvex installation program aborted by user request.\r\n";
const char kComplete[] = "Quorvex installation complete.";

using Breaks = InstallTest;

void CtrlBreak(sim::Machine& m) { m.QueueKey(0, 0); }

// An installation disk in a and drive C: in c on machine.
void PrepareInstall(sim::Machine& machine, const testing_support::TempDir& a, const testing_support::TempDir& c) {
    qvinstall::Options options;
    options.drives = {{'C', c.path()}};
    qvinstall::SetUpMachine(machine, a.path(), options);
    for (const auto& f : ProductFiles()) a.Write(f.name, f.content);
    CopyBuffer = 0;
    directoryExisted = false;
}
void CtrlC(sim::Machine& m) { m.QueueKey(0x2E, 3); }
void Enter(sim::Machine& m) { m.QueueKey(0x1C, 13); }

TEST_F(Breaks, AtEitherPromptAbortsAsEscDoes) {
    struct Case {
        const char* what;
        bool breakOn;  // the user's BREAK setting
        void (*keys)(sim::Machine&);
    } cases[] = {
        {"Ctrl-Break at the drive prompt, BREAK OFF", false, [](sim::Machine& m) { CtrlBreak(m); }},
        {"Ctrl-Break at the drive prompt, BREAK ON", true, [](sim::Machine& m) { CtrlBreak(m); }},
        {"Ctrl-C at the drive prompt, BREAK ON", true, [](sim::Machine& m) { CtrlC(m); }},
        {"Ctrl-Break at the directory prompt, BREAK ON", true,
         [](sim::Machine& m) {
             Enter(m);
             CtrlBreak(m);
         }},
        {"Ctrl-Break after typing in the directory field, BREAK OFF", false,
         [](sim::Machine& m) {
             Enter(m);
             m.QueueKeys("\\NEW");
             CtrlBreak(m);
         }},
        {"Ctrl-C at the directory prompt, BREAK OFF", false,
         [](sim::Machine& m) {
             Enter(m);
             CtrlC(m);
         }},
    };
    for (const auto& k : cases) {
        testing_support::TempDir a2, c2;
        sim::Machine fresh;
        PrepareInstall(fresh, a2, c2);
        fresh.SetBreakChecking(k.breakOn);
        // The user's 40 columns, which the installer changes for its run.
        fresh.Write8(0x40, 0x49, 1);
        fresh.Write16(0x40, 0x4A, 40);
        fresh.Write16(0x40, 0x4C, 0x800);
        pc::FarPtr vector = pc::DosGetVector(0x23);
        k.keys(fresh);
        int status = sim::Run([] { return InstallMain(); });
        EXPECT_EQ(status, kInstallAborted) << k.what << "\n" << fresh.console;
        std::string tail = kAborted;
        EXPECT_TRUE(fresh.console.size() >= tail.size() &&
                    fresh.console.compare(fresh.console.size() - tail.size(), tail.size(), tail) == 0)
            << k.what << ": the abort message ends the run\n" << fresh.console;
        EXPECT_EQ(fresh.console.find(kComplete), std::string::npos) << k.what;
        EXPECT_EQ(fresh.Read8(0x40, 0x49), 1) << k.what << ": the user's mode back";
        EXPECT_EQ(fresh.Read16(0x40, 0x4A), 40) << k.what << ": the user's 40 columns back";
        EXPECT_EQ(fresh.breakChecking(), k.breakOn) << k.what << ": the user's BREAK setting back";
        pc::FarPtr after = pc::DosGetVector(0x23);
        EXPECT_TRUE(after.offset == vector.offset && after.segment == vector.segment)
            << k.what << ": INT 23h back";
        EXPECT_TRUE(ListOf(c2.path()).empty()) << k.what << ": nothing made before the copy";
        EXPECT_EQ(fresh.PendingKeys(), 0u) << k.what << ": the break's key was taken, not left to the shell";
    }
}

// Ctrl-Break after every file service of a whole installation in turn, with
// the user's BREAK ON and OFF, onto a new directory and over an older
// installation: each run either completes (every file whole, status 0, the
// closing notes) or aborts (status 4, its message, no success), and every
// file in the target is whole: a new one as the source has it, an old one
// as it was.
TEST_F(Breaks, DuringTheCopyEveryFileIsWholeAndOnlyACompleteCopyReportsSuccess) {
    for (bool update : {false, true}) {
        for (bool breakOn : {false, true}) {
            int aborted = 0, completed = 0;
            for (int n = 1; n < 400 && completed == 0; ++n) {
                std::string what = std::string(update ? "update" : "new directory") +
                                   (breakOn ? ", BREAK ON" : ", BREAK OFF") + ", Ctrl-Break after DOS call " +
                                   std::to_string(n);
                testing_support::TempDir a2, c2;
                sim::Machine fresh;
                PrepareInstall(fresh, a2, c2);
                if (update) {
                    c2.MakeDirectory("QV");
                    for (const auto& f : ProductFiles()) c2.Write(std::string("QV/") + f.name, "old " + std::string(f.name));
                }
                fresh.SetBreakChecking(breakOn);
                Enter(fresh);
                Enter(fresh);
                fresh.CtrlBreakAfterDosCalls(n);
                int status = sim::Run([] { return InstallMain(); });
                bool reportsSuccess = fresh.console.find(kComplete) != std::string::npos;
                ASSERT_TRUE(status == kInstallComplete || status == kInstallAborted) << what << "\n" << fresh.console;
                EXPECT_EQ(reportsSuccess, status == kInstallComplete) << what << "\n" << fresh.console;
                if (status == kInstallAborted) {
                    ++aborted;
                    EXPECT_NE(fresh.console.find(kAborted), std::string::npos) << what;
                } else {
                    ++completed;
                }
                EXPECT_EQ(fresh.breakChecking(), breakOn) << what << ": the user's BREAK setting back";
                uint16_t key = 1;
                EXPECT_FALSE(fresh.NextBiosKey(&key, false) && key == 0) << what << ": Ctrl-Break's 0000h left to the shell";
                for (const auto& f : ProductFiles()) {
                    std::string p = c2.path() + "/QV/" + f.name;
                    if (!testing_support::FileExists(p)) {
                        EXPECT_NE(status, kInstallComplete) << what << ": " << f.name << " missing";
                        continue;
                    }
                    std::string now = testing_support::ReadFile(p);
                    std::string old = "old " + std::string(f.name);
                    bool whole = now == f.content || (update && now == old);
                    EXPECT_TRUE(whole) << what << ": " << f.name << " holds " << now.size() << " bytes of neither";
                    // An update keeps the user's spool file.
                    bool kept = update && std::string(f.name) == "PRNTSCRN.SPL";
                    if (status == kInstallComplete) {
                        EXPECT_EQ(now, kept ? old : f.content) << what << ": " << f.name;
                    }
                }
                for (const auto& name : ListOf(c2.path() + "/QV"))
                    EXPECT_EQ(name.find(".$O"), std::string::npos) << what << ": " << name << " left aside";
            }
            EXPECT_GT(aborted, 10) << "the breaks fell during the copy";
            EXPECT_EQ(completed, 1) << "a break after the last file's copy lets the installation complete";
        }
    }
}

}  // namespace
}  // namespace install_test
