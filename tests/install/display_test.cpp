// The installer's display: the adapter's 80 x 25 text mode while it runs
// where its screen would be garbled, and at every end the user's mode, rows
// and page back with the last text (closing notes, error, abort message)
// written on them.
#include <unistd.h>

#include <string>

#include "tests/install/install_fixture.h"

namespace install_test {
namespace {

struct UserDisplay {
    const char* what;
    bool monochrome;  // equipment bits 4-5 = 11b
    uint8_t mode, columns, page;
    uint8_t rows;     // 0 for an adapter that keeps no row count (0040:0084 = 0)
    bool vga;         // 400 scan lines (50 rows with the 8x8 font), else 350
    bool changed;
};

const UserDisplay kDisplays[] = {
    {"80 x 25 colour text", false, 3, 80, 0, 25, true, false},
    {"mode 2", false, 2, 80, 0, 25, true, false},
    {"monochrome text", true, 7, 80, 0, 25, false, false},
    {"mode 3 with the monochrome bits: the BIOS writes it well", true, 3, 80, 0, 25, true, false},
    {"a CGA, no row count kept", false, 3, 80, 0, 0, false, false},
    {"40 columns", false, 1, 40, 0, 25, true, true},
    {"display page 2", false, 3, 80, 2, 25, true, true},
    {"50 lines on a VGA", false, 3, 80, 0, 50, true, true},
    {"28 lines on a VGA (the 8x14 font)", false, 3, 80, 0, 28, true, true},
    {"43 lines on a monochrome EGA", true, 7, 80, 0, 43, false, true},
    {"50 lines on display page 3", false, 3, 80, 3, 50, true, true},
    {"graphics mode 6 on a colour adapter", false, 6, 80, 0, 25, true, true},
    {"graphics mode 13h", false, 0x13, 40, 0, 25, true, true},
};

// Puts the machine into the user's display as the BIOS leaves it.
void SetUpDisplay(sim::Machine& machine, const UserDisplay& d) {
    if (d.monochrome) machine.SetMonochromeDisplay();
    machine.Write8(0x40, 0x89, d.vga ? 0x11 : 0x00);
    machine.Write8(0x40, 0x49, d.mode);
    machine.Write16(0x40, 0x4A, d.columns);
    machine.Write16(0x40, 0x4C, d.columns == 40 ? 0x800 : 0x1000);
    machine.Write8(0x40, 0x84, uint8_t(d.rows ? d.rows - 1 : 0));
    machine.Write16(0x40, 0x85, uint16_t(d.rows ? (d.vga ? 400 : 350) / d.rows : 0));
    machine.Write8(0x40, 0x62, d.page);
    machine.Write16(0x40, 0x4E, uint16_t(d.page * machine.Read16(0x40, 0x4C)));
}

std::string Shown(const sim::Machine& machine) {
    return "mode " + std::to_string(machine.Read8(0x40, 0x49)) + ", " +
           std::to_string(machine.Read16(0x40, 0x4A)) + " columns, " +
           std::to_string(machine.Read8(0x40, 0x84) + 1) + " rows, page " +
           std::to_string(machine.Read8(0x40, 0x62));
}

std::string Expected(uint8_t mode, int columns, int rows, int page) {
    return "mode " + std::to_string(mode) + ", " + std::to_string(columns) + " columns, " +
           std::to_string(rows) + " rows, page " + std::to_string(page);
}

// One way the installer ends: what leads there, its exit code and the last
// text the user must read.
struct End {
    const char* what;
    const char* keys;
    int code;
    const char* lastText;
    const char* alsoShown = nullptr;
};

const End kEnds[] = {
    {"installation complete", "\r\r", kInstallComplete, "Quorvex installation complete.",
     "To load Quorvex, type QV and press [Enter]."},
    {"update complete", "\r\r", kInstallComplete, "Quorvex installation complete.",
     "If you are UPDATING Quorvex Version 1.2 or before, you need to:"},
    {"Esc at the drive prompt", "\x1b", kInstallAborted, "Quorvex installation program aborted by user request."},
    {"Esc at the directory prompt", "\r\x1b", kInstallAborted,
     "Quorvex installation program aborted by user request."},
    {"a product file missing", "", kInstallFileMissing, "Error: System file not found - KELVAN.EXE"},
    {"a failing copy", "\r\r", kInstallCopyFailed, "Error: Writing EPSON.DRV"},
    {"the buffer not given back at the end", "\r\r", kInstallMemoryFailed, "Error: Releasing allocated memory"},
    {"the buffer not given back on Esc", "\x1b", kInstallMemoryFailed, "Error: Releasing allocated memory"},
};

TEST_F(InstallTest, EveryEndGivesTheUsersDisplayBackWithItsLastTextOnIt) {
    for (const UserDisplay& d : kDisplays) {
        for (const End& e : kEnds) {
            SCOPED_TRACE(std::string(d.what) + ", " + e.what);
            testing_support::TempDir source, disk;
            for (const auto& f : ProductFiles()) source.Write(f.name, f.content);
            sim::Machine machine;
            qvinstall::Options options;
            options.drives = {{'C', disk.path()}};
            qvinstall::SetUpMachine(machine, source.path(), options);
            SetUpDisplay(machine, d);
            const std::string what = e.what;
            if (what == "update complete") disk.MakeDirectory("QV");
            if (what == "a product file missing") {
                ASSERT_EQ(unlink((source / "KELVAN.EXE").c_str()), 0);
            }
            if (what == "a failing copy") machine.FailNext(sim::FileOp::Write, "EPSON");
            if (what.find("not given back") != std::string::npos) machine.FailNext(sim::FileOp::Free);
            machine.QueueKeys(e.keys);
            EXPECT_EQ(sim::Run([] { return InstallMain(); }), e.code);

            EXPECT_EQ(Shown(machine), Expected(d.mode, d.columns, d.rows ? d.rows : 1, d.page));
            std::string screen = testing_support::ScreenText(machine);
            // The simulated mode 13h set clears only A000, where no console
            // text goes; on every other display the last text was written
            // after the mode set that would have wiped it.
            if (d.mode != 0x13) {
                EXPECT_NE(screen.find(e.lastText), std::string::npos) << testing_support::ScreenDump(machine);
                if (e.alsoShown) {
                    EXPECT_NE(screen.find(e.alsoShown), std::string::npos) << screen;
                }
            }
            if (d.changed) {
                // The installer's screen went with its text mode.
                EXPECT_EQ(screen.find("Hard Disk Installation"), std::string::npos) << screen;
            } else {
                EXPECT_EQ(machine.CellAttr(0, 0), 0x1F) << "the installer's blue screen stays";
            }
        }
    }
}

TEST_F(InstallTest, TheAdaptersTextModeWhileRunning) {
    for (const UserDisplay& d : kDisplays) {
        SCOPED_TRACE(d.what);
        sim::Machine machine;
        qvinstall::Options options;
        options.drives = {{'C', c.path()}};
        qvinstall::SetUpMachine(machine, a.path(), options);
        SetUpDisplay(machine, d);
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), -1) << "waiting at the drive prompt";
        uint8_t ours = d.monochrome ? 7 : 3;
        EXPECT_EQ(Shown(machine), d.changed ? Expected(ours, 80, 25, 0)
                                            : Expected(d.mode, d.columns, d.rows ? d.rows : 1, d.page));
        EXPECT_NE(testing_support::ScreenRow(machine, 1).find("Hard Disk Installation"), std::string::npos)
            << testing_support::ScreenDump(machine);
    }
}

TEST_F(InstallTest, AMemoryFailureBeforeTheScreenLeavesTheDisplayAlone) {
    for (const UserDisplay& d : kDisplays) {
        SCOPED_TRACE(d.what);
        sim::Machine machine;
        qvinstall::SetUpMachine(machine, a.path(), qvinstall::Options());
        SetUpDisplay(machine, d);
        machine.Write16(0xB800, 0x7FFE, 0x1234);  // a mode set would wipe it
        machine.FailNext(sim::FileOp::Allocate);
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), kInstallMemoryFailed);
        EXPECT_EQ(Shown(machine), Expected(d.mode, d.columns, d.rows ? d.rows : 1, d.page));
        EXPECT_EQ(machine.Read16(0xB800, 0x7FFE), 0x1234);
    }
}

}  // namespace
}  // namespace install_test
