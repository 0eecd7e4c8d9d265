// QVSETUP over drives that hold what DOS cannot have: symlinks out of the
// drive, FIFOs, links to /dev/zero, case twins.  Whatever the program does,
// it ends (no call blocks or floods), nothing outside the drive changes, and
// no file of the drive is lost.  Also a disk that stores nothing, and the
// port sequences the hardware needs.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "setup/main_screen.h"
#include "tests/setup/app_fixture.h"
#include "tests/support/drive.h"
#include "tui/keyboard.h"

using testing_support::TempDir;

namespace {

bool IsFifo(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}
bool IsLink(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
bool IsRegular(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A machine of its own with drive C: over here, current while it lives.
std::unique_ptr<sim::Machine> MachineOver(const TempDir& here) {
    auto m = std::make_unique<sim::Machine>();
    m->MapDrive('C', here.path());
    m->SetCurrentDrive('C');
    return m;
}

// A program call that blocked would hang the test: end it instead.
struct NoHang {
    NoHang() { alarm(30); }
    ~NoHang() { alarm(0); }
};

// ---- QVSETUP

struct Setup : app_test::App {
    TempDir outside;
    NoHang guard;
    void Link(const std::string& target, const std::string& name) {
        ASSERT_EQ(symlink(target.c_str(), (dir / name).c_str()), 0);
    }
};

// Keys for each way through the program that touches the files: leave at
// once, Save & Exit, and a printer configuration named at the prompt and
// left with Exit (its save).  A name whose file cannot be had is refused at
// the prompt, which then waits for more keys: the run ends out of keys.
struct Way {
    const char* what;
    const char* printer;  // "" for the main screen only
    bool save;
};
const Way kWays[] = {
    {"leave without saving", "", false},
    {"Save & Exit", "", true},
    {"printer configuration, Exit", "generic", true},
};

void Drive(app_test::App& t, const Way& w) {
    if (*w.printer) {
        t.Type(std::string("p") + w.printer);
        t.Press(app_test::kEnter);
        t.Type("E");
    }
    if (w.save) t.Type("s");
    else {
        t.Press(app_test::kEsc);
        t.Type("y");
    }
}

TEST_F(Setup, AFifoNamedLikeTheFilesNeitherBlocksNorIsReplaced) {
    for (const char* name : {"QUORVEX.CFG", "Quorvex.CFG", "GENERIC.DRV", "QUORVEX.$$$", "PRNTSCRN.SPL"})
        for (const Way& w : kWays) {
            SCOPED_TRACE(std::string(name) + ", " + w.what);
            TempDir here;
            here.Write("QV.EXE", "MZ");
            ASSERT_EQ(mkfifo((here / name).c_str(), 0644), 0);
            auto fresh = MachineOver(here);
            Drive(*this, w);
            int status = Run();
            if (!*w.printer) {
                EXPECT_NE(status, -1) << "waiting for a key: " << Dump();
            }
            EXPECT_TRUE(IsFifo(here / name));
        }
}

TEST_F(Setup, SymlinksOutOfTheDriveAreNeverWrittenThrough) {
    for (const char* name : {"QUORVEX.$$$", "Quorvex.$$$", "QUORVEX.CFG", "GENERIC.DRV", "GENERIC.$$$", "QV.QUE"})
        for (const Way& w : kWays) {
            SCOPED_TRACE(std::string(name) + ", " + w.what);
            TempDir here;
            here.Write("QV.EXE", "MZ");
            outside.Write("TARGET", "outside");
            ASSERT_EQ(symlink((outside / "TARGET").c_str(), (here / name).c_str()), 0);
            ASSERT_EQ(symlink("/dev/zero", (here / "ZERO.DRV").c_str()), 0);
            auto fresh = MachineOver(here);
            Drive(*this, w);
            int status = Run();
            if (!*w.printer) {
                EXPECT_NE(status, -1) << Dump();
            }
            EXPECT_EQ(outside.Read("TARGET"), "outside");
            EXPECT_TRUE(IsLink(here / name));
            EXPECT_TRUE(IsLink(here / "ZERO.DRV"));
            for (const auto& n : here.List())
                if (n != name && n != "ZERO.DRV") {
                    EXPECT_TRUE(IsRegular(here / n)) << n;
                }
        }
}

// The /dev/zero link named at the prompt is no file, and its name cannot be
// made one: the name is refused, nothing endless is read or copied.
TEST_F(Setup, ALinkToDevZeroAtTheNamePromptIsNoFile) {
    Link("/dev/zero", "ZERO.DRV");
    Type("pzero");
    Press(app_test::kEnter);
    EXPECT_EQ(Run(), -1);
    EXPECT_NE(Row(3).find("[ZERO    ]"), std::string::npos) << Dump();
    EXPECT_GE(Beeps(true) + Beeps(false), 1);
    EXPECT_TRUE(IsLink(dir / "ZERO.DRV"));
    for (const auto& n : dir.List()) {
        struct stat st;
        lstat((dir / n).c_str(), &st);
        EXPECT_LT(st.st_size, 65536) << n;
    }
}

// Case twins through both saves: however the save ends, both files of each
// pair are still there, and the one DOS does not see is untouched.
TEST_F(Setup, CaseTwinsSurviveBothSaves) {
    struct Pair {
        const char* seen;
        const char* twin;
        const Way* way;
    } pairs[] = {
        {"QUORVEX.CFG", "Quorvex.CFG", &kWays[1]},
        {"GENERIC.DRV", "generic.drv", &kWays[2]},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.seen);
        TempDir here;
        here.Write("QV.EXE", "MZ");
        here.Write(p.seen, std::string(p.seen[0] == 'Q' ? 186 : 1613, '\x01'));
        here.Write(p.twin, std::string(p.seen[0] == 'Q' ? 186 : 1613, '\x02'));
        std::string twin = here.Read(p.twin);
        for (int run = 0; run < 3; ++run) {
            auto fresh = MachineOver(here);
            Drive(*this, *p.way);
            int status = Run();
            if (!*p.way->printer) {
                EXPECT_NE(status, -1) << Dump();
            }
            EXPECT_TRUE(here.Exists(p.seen)) << "run " << run;
            ASSERT_TRUE(here.Exists(p.twin)) << "run " << run;
            EXPECT_EQ(here.Read(p.twin), twin) << "run " << run;
        }
    }
}

// A disk that stores nothing: every write gives 0 bytes.  Each loop that
// writes (the start-up's working files, both saves) ends with its fatal error
// instead of writing for ever.
TEST_F(Setup, EveryWriteOnADiskThatStoresNothingEnds) {
    struct Case {
        const char* what;
        bool workingFiles;  // PRNTSCRN.SPL and QV.QUE there already
        const Way* way;
        const char* message;
    } cases[] = {
        {"start-up", false, &kWays[0], "Writing to PrntScrn.Spl."},
        {"Save & Exit", true, &kWays[1], "Creating/writing Quorvex.Cfg."},
        {"printer configuration, Exit", true, &kWays[2], "Opening/writing current printer configuration (*.Drv) file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir here;
        here.Write("QV.EXE", "MZ");
        here.Write("GENERIC.DRV", std::string(1613, '\0'));
        if (c.workingFiles) {
            here.Write("PRNTSCRN.SPL", std::string(256, '\0'));
            here.Write("QV.QUE", std::string(2304, '\0'));
        }
        auto fresh = MachineOver(here);
        fresh->InjectFault({sim::FileOp::Write, 0, "", 0, 1L << 20, false});
        Drive(*this, *c.way);
        EXPECT_EQ(Run(), 1) << Dump();
        EXPECT_EQ(fresh->console, std::string("\n\aError: ") + c.message);
    }
}

// ---- the test support's eyes

int LeaveAFileOpen() {
    pc::DosCreate("LEFT.TXT", 0);
    return 0;
}

TEST(Eyes, AHandleLeftOpenFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            sim::Machine m;
            TempDir d;
            m.MapDrive('C', d.path());
            m.SetCurrentDrive('C');
            sim::Run(LeaveAFileOpen);
        },
        "1 file handle(s) open: LEFT.TXT");
}

// The keyboard is acknowledged by pulsing bit 7 of port 61h, the other bits
// kept, before the end of interrupt.
TEST(Eyes, KeyboardAcknowledgeOnPort61h) {
    sim::Machine m;
    m.QueueScanCode(0x1E);
    pc::OutPort(0x61, 0x03);
    m.ClearPortWrites();
    EXPECT_EQ(CaptureScanCode(), 0x1E);
    std::vector<sim::PortWrite> w = m.portWrites();
    int acknowledged = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i].port != 0x61) continue;
        ASSERT_LT(i + 1, w.size());
        EXPECT_EQ(w[i].value, 0x83) << i;
        EXPECT_EQ(w[i + 1].port, 0x61);
        EXPECT_EQ(w[i + 1].value, 0x03);
        ++acknowledged;
        ++i;
        // In the handler the end of interrupt follows.
        if (acknowledged == 2) {
            ASSERT_LT(i + 1, w.size());
            EXPECT_EQ(w[i + 1].port, 0x20);
            EXPECT_EQ(w[i + 1].value, 0x20);
        }
    }
    EXPECT_EQ(acknowledged, 2) << "before hooking and in the handler";
}

// A tone: gate off, the timer's control word for channel 2 as a square wave
// (B6h), the divisor low byte then high byte, then the gate and speaker on.
TEST(Eyes, SpeakerToneProgramsTheTimerBeforeTheGate) {
    sim::Machine m;
    m.ClearPortWrites();
    SpeakerTone(1193);
    std::vector<std::pair<int, int>> seen;
    for (const auto& w : m.portWrites()) seen.push_back({w.port, w.value});
    std::vector<std::pair<int, int>> expected = {{0x61, 0x00}, {0x43, 0xB6}, {0x42, 1193 & 0xFF}, {0x42, 1193 >> 8}, {0x61, 0x03}};
    EXPECT_EQ(seen, expected);
    m.ClearPortWrites();
    SpeakerTone(0);
    ASSERT_FALSE(m.portWrites().empty());
    EXPECT_EQ(m.portWrites()[0].port, 0x61);
    EXPECT_EQ(m.portWrites()[0].value, 0x00);
}

}  // namespace
