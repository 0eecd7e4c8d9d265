// The display QVSETUP needs and the user's display back: 80 x 25 text on page
// 0 while it runs, the user's mode, rows and page at every end.
#include <string>

#include "tests/setup/app_fixture.h"

using namespace app_test;

namespace {

// Each row of a table of user displays is planted in a simulated PC's BIOS data area, the program
// is run on it, and the same area is read back as one line of text to compare. The rows state both
// the starting display and whether the program has to leave it. Three endings are covered: a
// normal run seen first in the menu and then after saving, a fatal error, and the help switch. The
// expected user display is the row itself, so a new row needs no new test code.
struct UserDisplay {
    const char* what;
    bool monochromeAdapter;  // equipment bits 4-5 = 11b
    uint8_t mode;
    uint8_t columns;
    uint8_t rows;
    uint8_t page;
    // Also chooses the scan lines that SetUp divides by rows for the character height: 400 / 28
    // gives 14, 350 / 43 gives 8.
    bool vga;  // 50 rows with the 8x8 font, else 43
    // True when the program must set a mode of its own. It is false only for 80 x 25 text on page
    // 0 whose mode suits the equipment bits: 2 or 3 for colour, 7 for monochrome.
    bool changed;
};

const UserDisplay kDisplays[] = {
    {"80 x 25 colour text", false, 3, 80, 25, 0, true, false},
    {"80 x 25 text, mode 2", false, 2, 80, 25, 0, true, false},
    {"monochrome text", true, 7, 80, 25, 0, false, false},
    {"50 lines on a VGA", false, 3, 80, 50, 0, true, true},
    {"43 lines on an EGA", false, 3, 80, 43, 0, false, true},
    {"43 lines on a monochrome EGA", true, 7, 80, 43, 0, false, true},
    {"40 columns, mode 1", false, 1, 40, 25, 0, true, true},
    {"40 columns, mode 0", false, 0, 40, 25, 0, true, true},
    {"display page 1", false, 3, 80, 25, 1, true, true},
    {"graphics mode 13h", false, 0x13, 40, 25, 0, true, true},
    {"graphics mode 12h", false, 0x12, 80, 30, 0, true, true},
    {"VGA mode 7 with the colour equipment bits", false, 7, 80, 25, 0, true, true},
    {"mode 3 with the monochrome equipment bits", true, 3, 80, 25, 0, true, true},
    {"28 lines on a VGA (the 8x14 font)", false, 3, 80, 28, 0, true, true},
    {"50 lines on display page 7", false, 3, 80, 50, 7, true, true},
    {"40 columns on display page 7", false, 1, 40, 25, 7, true, true},
    {"CGA graphics mode 4", false, 4, 40, 25, 0, true, true},
    {"CGA graphics mode 5", false, 5, 40, 25, 0, true, true},
    {"CGA graphics mode 6", false, 6, 80, 25, 0, true, true},
    {"mode 7 on page 1 of a monochrome EGA", true, 7, 80, 25, 1, false, true},
    {"40 columns with the monochrome equipment bits", true, 1, 40, 25, 0, true, true},
    {"mode 2 with the monochrome equipment bits", true, 2, 80, 25, 0, true, true},
};

// The static SetUp below hides App::SetUp by name but does not override it, so the framework still
// prepares dir and m before each test.
struct Display : App {
    // Puts the machine into the user's display as the BIOS leaves it, with a
    // mark in video memory that a mode set would wipe.
    static void SetUp(sim::Machine& machine, const UserDisplay& d) {
        // Comes before the mode is written, so that a row can pair monochrome equipment bits with
        // mode 1, 2 or 3.
        if (d.monochromeAdapter) machine.SetMonochromeDisplay();
        machine.Write8(0x40, 0x89, d.vga ? 0x11 : 0x00);
        machine.SetEgaByte(0x60);
        machine.Write8(0x40, 0x49, d.mode);
        machine.Write16(0x40, 0x4A, d.columns);
        machine.Write16(0x40, 0x4C, d.columns == 40 ? 0x800 : 0x1000);
        // The BIOS keeps the number of the last row, not the row count, so Shown adds the 1 back.
        machine.Write8(0x40, 0x84, uint8_t(d.rows - 1));
        // The character height that gives those rows: 400 or 350 scan lines.
        machine.Write16(0x40, 0x85, uint16_t((d.vga ? 400 : 350) / d.rows));
        machine.Write8(0x40, 0x62, d.page);
        // Reads back the page size written above, so that write must come first: page 7 starts at
        // 0x7000 with 80 columns and at 0x3800 with 40.
        machine.Write16(0x40, 0x4E, uint16_t(d.page * machine.Read16(0x40, 0x4C)));
        // An 80 x 25 page 0 ends at offset 0x0F9F, so drawing there cannot reach this word.
        machine.Write16(0xB800, 0x7FFE, 0x1234);
        machine.Write16(0xB000, 0x7FFE, 0x1234);
    }
    static std::string Shown(sim::Machine& machine) {
        return "mode " + std::to_string(machine.Read8(0x40, 0x49)) + ", " +
               std::to_string(machine.Read16(0x40, 0x4A)) + " columns, " +
               std::to_string(machine.Read8(0x40, 0x84) + 1) + " rows, page " +
               std::to_string(machine.Read8(0x40, 0x62)) + ", adapter bits " +
               std::to_string(machine.Read16(0x40, 0x10) & 0x30);
    }
    // Must keep the exact wording of Shown, since the two strings are compared whole; the bits
    // print in decimal, 0x20 as 32 and 0x30 as 48.
    static std::string Expected(uint8_t mode, int columns, int rows, int page, int bits) {
        return "mode " + std::to_string(mode) + ", " + std::to_string(columns) + " columns, " +
               std::to_string(rows) + " rows, page " + std::to_string(page) + ", adapter bits " +
               std::to_string(bits);
    }
    // Both words must survive, so a wipe of either the colour or the monochrome memory counts as a
    // mode set.
    static bool MarkKept(sim::Machine& machine) {
        return machine.Read16(0xB800, 0x7FFE) == 0x1234 && machine.Read16(0xB000, 0x7FFE) == 0x1234;
    }
};

TEST_F(Display, TextModeWhileRunningAndTheUsersDisplayAtTheEnd) {
    for (const UserDisplay& d : kDisplays) {
        int bits = d.monochromeAdapter ? 0x30 : 0x20;
        uint8_t ours = d.monochromeAdapter ? 7 : 3;
        std::string user = Expected(d.mode, d.columns, d.rows, d.page, bits);
        {
            // Being the newest machine, this is the one Run and Row use; the block ends its life
            // before the second run builds its own.
            sim::Machine machine;
            machine.MapDrive('C', dir.path());
            machine.SetCurrentDrive('C');
            SetUp(machine, d);
            EXPECT_EQ(Run(), -1) << d.what << ": waiting in the main menu";
            // Mode 2 must stay mode 2 when nothing needs changing, while mode 3 with monochrome
            // bits must become mode 7.
            EXPECT_EQ(Shown(machine), d.changed ? Expected(ours, 80, 25, 0, bits) : user) << d.what;
            EXPECT_EQ(MarkKept(machine), !d.changed) << d.what;
            EXPECT_NE(Row(6).find("Active Printer List"), std::string::npos) << d.what << Dump();
        }
        {
            sim::Machine machine;
            machine.MapDrive('C', dir.path());
            machine.SetCurrentDrive('C');
            SetUp(machine, d);
            machine.QueueKeys("s");
            EXPECT_EQ(Run(), 0) << d.what << ": Save & Exit";
            EXPECT_EQ(Shown(machine), user) << d.what << ": back to the user's display";
        }
    }
}

TEST_F(Display, AFatalErrorGivesTheDisplayBackBeforeItsMessage) {
    testing_support::TempDir elsewhere;  // no QV.EXE: fatal error 1
    for (const UserDisplay& d : kDisplays) {
        sim::Machine machine;
        machine.MapDrive('C', elsewhere.path());
        machine.SetCurrentDrive('C');
        SetUp(machine, d);
        machine.consoleToScreen = true;
        EXPECT_EQ(Run(), 1) << d.what;
        EXPECT_EQ(Shown(machine), Expected(d.mode, d.columns, d.rows, d.page, d.monochromeAdapter ? 0x30 : 0x20))
            << d.what;
        EXPECT_NE(machine.console.find("Error: Must be run in directory"), std::string::npos) << d.what;
    }
}

TEST_F(Display, TheHelpSwitchLeavesTheDisplayAlone) {
    // Chosen by position, so rows added before it would break the values below. An ordinary run
    // would change this display and wipe the mark, which is what makes an untouched one tell.
    SetUp(m, kDisplays[6]);  // 40 columns
    EXPECT_EQ(Run({"/H"}), 0);
    EXPECT_EQ(Shown(m), Expected(1, 40, 25, 0, 0x20));
    EXPECT_TRUE(MarkKept(m));
}

}  // namespace
