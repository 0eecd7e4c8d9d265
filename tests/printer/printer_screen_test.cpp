// The printer configuration screen: the name prompt on the main screen, the
// screen and its submenu, saving with "Exit" and abandoning with Esc.
#include <gtest/gtest.h>

#include <cstring>

#include "setup/main_config.h"
#include "setup/main_screen.h"
#include "tests/printer/screen_fixture.h"
#include "tests/support/screen.h"

using namespace printer_testing;
using testing_support::Cp437;

namespace {

// Plays key scripts into the main menu's printer item and checks the display, the files on the
// simulated drive and the result. A script types a name at the prompt on row 3, works in the
// submenu of the configuration screen, and leaves by saving or abandoning. Run gives 32 when the
// handler returns and -1 when the keys run out first, which lets a test look at the screen while
// the program still waits for input. SetUp paints the main screen beforehand, because the prompt
// appears on it and the handler comes back to it.
struct PrinterScreen : ScreenFixture {
    void SetUp() override {
        // Must come first: it installs the screen buffers and starts the video state that painting
        // relies on.
        ScreenFixture::SetUp();
        std::memset(&mainConfig, 0, sizeof mainConfig);
        sim::Run([] {
            PaintMainScreen();
            return 0;
        });
    }
    // The main menu's "Printer Configuration", which paints the main screen
    // again after the printer screen.
    int Run(const Script& s) { return RunWith(s, MainMenu[1].handler); }
};

TEST_F(PrinterScreen, TypedNameIsShownInCapitals) {
    EXPECT_EQ(Run({"epson"}), -1);
    EXPECT_EQ(Row(3, 17, 63), "Printer Configuration to Add/Edit : [EPSON   ]");
    // The name has not been accepted yet, so no file may have been created.
    EXPECT_TRUE(dir.List().empty());
}

TEST_F(PrinterScreen, NewConfigurationOpensOnItsScreen) {
    EXPECT_EQ(Run({"epson", kEnter}), -1);
    EXPECT_STREQ(configPath, "EPSON.DRV");
    EXPECT_TRUE(createdHere);
    EXPECT_EQ(dir.Read("EPSON.DRV"), "");
    EXPECT_EQ(Row(0, 19, 61), Cp437("\x10 Quorvex - Add/Edit Parms for EPSON.DRV \x11")) << Dump();
    EXPECT_EQ(Attrs(0, 19, 61), Attr("1E", 42));
    EXPECT_EQ(Row(1, 7, 19), " Port Parms ");
    EXPECT_EQ(Attrs(1, 7, 19), Attr("70", 12));
    EXPECT_EQ(Row(3, 4, 51), "Change the printer output port or serial parms.");
    EXPECT_EQ(Row(7, 27, 68), "Lpt1           Printer Location : Local  ");
    // Rows 12 to 21 show ten styles, numbered 1 to 10.
    EXPECT_EQ(Row(12, 3, 9), " 1 -  ");
    EXPECT_EQ(Row(21, 3, 7), "10 -");
    EXPECT_EQ(Row(23, 4, 76), Cp437("Format: 1-2-3       \xB3   Examples - Ascii: ABC  Ascii Digit: \\ddd or \\xdd"));
}

TEST_F(PrinterScreen, LedgerlyNotationLine) {
    ledgerlyNotation = 1;
    dir.Write("EPS.DRV", [] {
        std::string b = NewRecordBytes();
        // Style 1 keeps its count at byte 493 with the codes after it, and its name at byte 271.
        // The two codes 27 and E must show as 27'E' after the leading space of the notation.
        b[493] = 2;
        b[494] = 27;
        b[495] = 'E';
        std::memcpy(&b[271], "BOLD", 4);
        return b;
    }());
    EXPECT_EQ(Run({"eps", kEnter}), -1);
    EXPECT_FALSE(createdHere);
    EXPECT_EQ(Row(23, 12, 20), "Ledgerly");
    EXPECT_EQ(Row(23, 39, 76), "Ascii: 'ABC'  Ascii Digit: [Space]ddd");
    EXPECT_EQ(Row(12, 9, 30), "BOLD          27'E'  ");
}

TEST_F(PrinterScreen, ExitSavesTheNewRecordAndListsIt) {
    EXPECT_EQ(Run({"epson", kEnter, "E"}), 32);
    EXPECT_EQ(dir.Read("EPSON.DRV"), NewRecordBytes());
    // The main screen again, with the new configuration listed.
    EXPECT_EQ(Row(15, 3, 11), "EPSON   ") << Dump();
    EXPECT_EQ(Row(0, 24, 55), Cp437("\x10 Quorvex Setup Utility V 1.2 \x11"));
}

TEST_F(PrinterScreen, NewConfigurationAbandonedLeavesNoFile) {
    // Changes Lpt1 to the next port, then leaves with Esc and confirms with Y. The file made on
    // opening has to go again, since this run created it.
    EXPECT_EQ(Run({"new", kEnter, "P", kRight, kF10, kEsc, "Y"}), 32);
    EXPECT_TRUE(dir.List().empty());
    EXPECT_EQ(Row(15, 3, 11), "        ");
}

TEST_F(PrinterScreen, ExistingConfigurationAbandonedIsKept) {
    std::string bytes = NewRecordBytes();
    bytes[0] = 7;
    bytes[14] = 1;
    dir.Write("KEEP.DRV", bytes);
    // The edits are accepted in their editors with F10, but that changes only the record in
    // memory; Esc and y then drop them. A small y confirms as well as a capital one.
    EXPECT_EQ(Run({"keep", kEnter, "P", kRight, kF10, "T", "065", "097", kF10, kEsc, "y"}), 32);
    EXPECT_EQ(dir.Read("KEEP.DRV"), bytes);
    // Saved, the edits reach the file; preset bytes come through.
    EXPECT_EQ(Run({"keep", kEnter, "P", kRight, kF10, "E"}), 32);
    // Byte 12 holds the port and byte 14 its setting. Stepping from port 0 to port 1 starts the
    // setting afresh, so the 1 stored there becomes 0, while the 7 in byte 0 is carried through
    // untouched.
    bytes[12] = 1;
    bytes[14] = 0;
    EXPECT_EQ(dir.Read("KEEP.DRV"), bytes);
}

TEST_F(PrinterScreen, EscAndNReturnToTheSubmenuWithEditsKept) {
    // The result is -1 because after N the submenu is waiting for a key again.
    EXPECT_EQ(Run({"x", kEnter, kRight, kRight, "P", kRight, kF10, kEsc, "N"}), -1);
    EXPECT_EQ(printerConfig.port(), 1);
    EXPECT_EQ(Attrs(1, 7, 19), Attr("70", 12)) << Dump();
    EXPECT_EQ(Row(3, 4, 51), "Change the printer output port or serial parms.");
    EXPECT_TRUE(dir.Exists("X.DRV"));
}

TEST_F(PrinterScreen, EscAtThePromptReturnsAtOnce) {
    EXPECT_EQ(Run({"abc", kEsc}), 32);
    EXPECT_EQ(Row(3, 1, 79), std::string(78, ' '));
    EXPECT_TRUE(dir.List().empty());
}

TEST_F(PrinterScreen, BlankNameBeepsAndAsksAgain) {
    EXPECT_EQ(Run({kEnter, "  ", kTab}), -1);
    // One beep for the empty field left with Enter and one for the two spaces left with Tab. The
    // cursor is back at column 54, the first cell of the name field.
    EXPECT_EQ(ErrorBeeps(), 2);
    EXPECT_EQ(m.CursorRow(), 3);
    EXPECT_EQ(m.CursorColumn(), 54);
    EXPECT_TRUE(dir.List().empty());
}

TEST_F(PrinterScreen, NameNoFileCanHaveBeepsAndKeepsTheTypedName) {
    dir.MakeDirectory("SUB");
    dir.Write("SUB/X.DRV", NewRecordBytes());
    dir.Write("A.DRV", NewRecordBytes());
    // SUB\X and C:A would lead to files that do exist here, and are refused all the same: a name
    // may hold no path, drive, wildcard, dot or inner space, nor be a device such as PRN.
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"sub\\x", "SUB\\X   "}, {"sub/x", "SUB/X   "}, {"c:a", "C:A     "}, {"..\\a", "..\\A    "},
                 {"*", "*       "},         {"a?", "A?      "},       {"a.b", "A.B     "}, {"prn", "PRN     "},
                 {"a b", "A B     "}};
    for (const Case& c : cases) {
        // Restarts the beep count, so that each name is checked for exactly one beep of its own.
        ScreenFixture::SetUp();
        EXPECT_EQ(Run({c.typed, kEnter}), -1) << c.typed;
        EXPECT_EQ(ErrorBeeps(), 1) << c.typed;
        EXPECT_EQ(Row(3, 54, 62), c.shown) << c.typed;
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.DRV", "SUB"}));
    EXPECT_EQ(dir.Read("SUB/X.DRV"), NewRecordBytes());
    // The typed name can be corrected: Backspace over the bad part.
    ScreenFixture::SetUp();
    // After the refusal the field is edited from its start: five Rights pass SUB\X, two Backspaces
    // remove the X and the backslash, and Enter accepts SUB. The directory of that name is no
    // obstacle, as the file is SUB.DRV.
    EXPECT_EQ(Run({"sub\\x", kEnter, kRight, kRight, kRight, kRight, kRight, kBackspace, kBackspace, kEnter, "E"}),
              32);
    EXPECT_EQ(dir.Read("SUB.DRV"), NewRecordBytes());
}

TEST_F(PrinterScreen, FailingSaveIsFatal) {
    m.FailNext(sim::FileOp::Open, "FAIL.DRV", pc::kDosAccessDenied, 1);
    // The failure ends the run with 1 instead of returning to the main menu with 32, and its
    // message goes to the console.
    EXPECT_EQ(Run({"fail", kEnter, "E"}), 1);
    EXPECT_EQ(m.console, "\n\aError: Opening/writing current printer configuration (*.Drv) file.");
}

}  // namespace
