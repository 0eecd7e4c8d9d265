// The main screen, the main menu, the exit prompt and "Save & Exit".
#include <string>
#include <vector>

#include "tests/setup/app_fixture.h"

using namespace app_test;
using testing_support::Cp437;
using testing_support::Trimmed;

namespace {

using MainScreen = App;

TEST_F(MainScreen, ShowsTitleActiveListHotKeysAndConfigurations) {
    AddConfig("EPS_RMFX.DRV");
    AddConfig("LASER.DRV");
    EXPECT_EQ(Run(), -1) << "the main menu waits for a key";

    EXPECT_EQ(Row(0), Cp437("\xD6" + std::string(23, '\xC4') + "\x10 Quorvex Setup Utility V 1.2 \x11" +
                            std::string(24, '\xC4') + "\xB7"))
        << Dump();
    EXPECT_EQ(Attrs(0, 24, 55), Same("1E", 31));
    EXPECT_EQ(Row(6), Cp437("\xD6\xC4\xC4\x10 Active Printer List \x11\xC4\xC4\xB7    \xD6" + std::string(13, '\xC4') +
                            "\x10 Current Hot Keys \x11" + std::string(12, '\xC4') + "\xB7"));
    // Active slots: the number, then the name at column 13 in white on red.
    EXPECT_EQ(Row(7, 0, 29), Cp437("\xBA       1 -  EPS_RMFX       \xBA"));
    EXPECT_EQ(Attrs(7, 13, 21), Same("4F", 8));
    for (int k = 1; k < 5; ++k) EXPECT_EQ(Trimmed(Row(7 + k, 13, 21)), "") << k;
    // Hot keys centred in their ten cells: Alt+BackSpace and Ctrl+BackSpace.
    EXPECT_EQ(Row(9, 33), Cp437("\xBA   Main Menu    -     Alt     + BackSpace    \xBA"));
    EXPECT_EQ(Row(10, 33), Cp437("\xBA   Screen Modes -     Ctrl    + BackSpace    \xBA"));
    EXPECT_EQ(Attrs(9, 53, 63), Same("4F", 10));
    // Available configurations: seven to a row, eleven columns apart, in light grey on black.
    EXPECT_EQ(Row(14), Cp437("\xD6" + std::string(21, '\xC4') + "\x10 Available Printer Configurations \x11" +
                             std::string(21, '\xC4') + "\xB7"));
    EXPECT_EQ(Row(15, 0, 30), Cp437("\xBA  EPS_RMFX   LASER" + std::string(11, ' ')));
    EXPECT_EQ(Attrs(15, 3, 11), Same("07", 8));
    // The main menu on row 1, its bar on "Active List", its description on row 3.
    EXPECT_EQ(Row(1, 3, 14), "Active List");
    EXPECT_EQ(Row(1, 19, 40), "Printer Configuration");
    EXPECT_EQ(Row(1, 45, 60), "Change Hot Keys");
    EXPECT_EQ(Row(1, 65, 76), "Save & Exit");
    EXPECT_EQ(Attrs(1, 2, 15), Same("70", 13));
    EXPECT_EQ(Trimmed(Row(3, 4, 79)), "Add or remove a printer in the current Active Printer List.");
    EXPECT_EQ(std::string(mainConfig.currentPrinter()), "EPS_RMFX");
}

TEST_F(MainScreen, EveryCellHasTheAttributeOfItsArea) {
    // Names in every field, so that a field drawn in the wrong colours shows.
    AddConfig("EPS_RMFX.DRV");
    for (int i = 0; i < 20; ++i) AddConfig("CFG" + std::to_string(i) + ".DRV");
    EXPECT_EQ(Run(), -1);
    struct Area {
        int top, left, bottom, right;
        uint8_t attr;
    } areas[] = {
        {0, 0, 4, 79, 0x1E},    {1, 1, 1, 78, 0x1F},  {3, 1, 3, 78, 0x1F},   {5, 0, 5, 79, 0x07},
        {6, 0, 12, 28, 0x4F},   {6, 29, 12, 32, 0x07}, {6, 33, 12, 79, 0x4F}, {13, 0, 13, 79, 0x07},
        {14, 0, 24, 79, 0x0B},  {15, 1, 23, 78, 0x07},
        {1, 2, 1, 14, 0x70},  // the menu bar on "Active List"
    };
    uint8_t expected[25][80] = {};
    for (const Area& a : areas)
        for (int r = a.top; r <= a.bottom; ++r)
            for (int c = a.left; c <= a.right; ++c) expected[r][c] = a.attr;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) ASSERT_EQ(m.CellAttr(r, c), expected[r][c]) << r << "," << c << "\n" << Dump();
}

TEST_F(MainScreen, ListsOnlyFilesOfExactly1613BytesSorted) {
    AddConfig("ZETA.DRV");
    AddConfig("alpha.drv");
    AddConfig("MID.DRV");
    AddConfig("SHORT.DRV", kDrvSize - 1);
    AddConfig("LONG.DRV", kDrvSize + 1);
    AddConfig("EMPTY.DRV", 0);
    AddConfig("OTHER.TXT");
    AddConfig("NOEXT");
    dir.MakeDirectory("DIR.DRV");
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(AvailableConfigs.count, 4);
    EXPECT_STREQ(AvailableConfigs.names[0], "ALPHA");
    EXPECT_STREQ(AvailableConfigs.names[1], "MID");
    EXPECT_STREQ(AvailableConfigs.names[2], "ZETA");
    EXPECT_STREQ(AvailableConfigs.names[3], " ");
    EXPECT_EQ(Row(15, 3, 8), "ALPHA");
    EXPECT_EQ(Row(15, 14, 17), "MID");
    EXPECT_EQ(Row(15, 25, 29), "ZETA");
    EXPECT_EQ(Trimmed(Row(15, 29, 79)), "");
    for (int r = 16; r <= 23; ++r) EXPECT_EQ(Trimmed(Row(r, 1, 79)), "") << r;
}

TEST_F(MainScreen, NamesAreSortedAfterTheyAreCut) {
    // The directory search returns A!.DRV, A-.DRV, A.DRV in this order; the
    // names without their extension sort the other way round.
    AddConfig("A-.DRV");
    AddConfig("A.DRV");
    AddConfig("A!.DRV");
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(AvailableConfigs.count, 4);
    EXPECT_STREQ(AvailableConfigs.names[0], "A");
    EXPECT_STREQ(AvailableConfigs.names[1], "A!");
    EXPECT_STREQ(AvailableConfigs.names[2], "A-");
    EXPECT_EQ(Row(15, 3, 27), "A          A!         A-");
}

TEST_F(MainScreen, TakesAtMost56ConfigurationsAndTheBlankEntry) {
    char name[16];
    for (int i = 59; i >= 0; --i) {
        std::snprintf(name, sizeof name, "P%02d.DRV", i);
        AddConfig(name);
    }
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(AvailableConfigs.count, 57);
    EXPECT_STREQ(AvailableConfigs.names[55], "P55");
    EXPECT_STREQ(AvailableConfigs.names[56], " ");
    for (int j = 0; j < 56; ++j) {
        std::snprintf(name, sizeof name, "P%02d", j);
        EXPECT_EQ(Row(15 + j / 7, 3 + 11 * (j % 7), 6 + 11 * (j % 7)), name) << j;
    }
    EXPECT_EQ(Row(22, 72, 79), "       ");
    EXPECT_EQ(Trimmed(Row(23, 1, 79)), "");
    EXPECT_EQ(Dump().find("P56"), std::string::npos);
}

TEST_F(MainScreen, ActiveNamesMatchWithoutCaseAndTrailingBlanksAndMissingOnesMoveUp) {
    AddConfig("EPSON.DRV");
    AddConfig("LASER.DRV");
    std::string record = WriteConfig([](std::string& r) {
        SetSlot(r, 0, "MISSING");
        SetSlot(r, 1, "epson  ");
        SetSlot(r, 2, "");
        SetSlot(r, 3, "Laser");
        SetSlot(r, 4, "EPSON");
    });
    Type("s");  // Save & Exit
    EXPECT_EQ(Run(), 0);
    // currentPrinter names the first configuration found, as listed.
    std::string saved = dir.Read("QUORVEX.CFG");
    ASSERT_EQ(saved.size(), 186u);
    EXPECT_EQ(saved.substr(100, 6), std::string("EPSON\0", 6));
    // The slots keep their names (trailing blanks gone) until the active list editor rewrites them.
    EXPECT_EQ(saved.substr(141, 9), SlotBytes("MISSING"));
    EXPECT_EQ(saved.substr(150, 9), SlotBytes("epson"));
    EXPECT_EQ(saved.substr(168, 9), SlotBytes("Laser"));
    EXPECT_EQ(saved.substr(177, 9), SlotBytes("EPSON"));
    // Every other byte is as loaded.
    for (size_t i = 0; i < 186; ++i) {
        if (!(i >= 100 && i < 106) && !(i >= 150 && i < 159)) {
            EXPECT_EQ(saved[i], record[i]) << i;
        }
    }
}

TEST_F(MainScreen, ShownActiveSlotsAreTheFoundOnesInOrder) {
    AddConfig("EPSON.DRV");
    AddConfig("LASER.DRV");
    WriteConfig([](std::string& r) {
        SetSlot(r, 0, "MISSING");
        SetSlot(r, 1, "epson  ");
        SetSlot(r, 2, "");
        SetSlot(r, 3, "Laser");
        SetSlot(r, 4, "EPSON");
    });
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Row(7, 13, 21), "EPSON   ");
    EXPECT_EQ(Row(8, 13, 21), "LASER   ");
    EXPECT_EQ(Row(9, 13, 21), "EPSON   ") << "a repeat is shown until the editor removes it";
    EXPECT_EQ(Row(10, 13, 21), "        ");
    EXPECT_EQ(Row(11, 13, 21), "        ");
    EXPECT_EQ((std::vector<uint16_t>(activeIndex, activeIndex + 5)), (std::vector<uint16_t>{0, 1, 0, 2, 2}));
}

TEST_F(MainScreen, EmptyDirectoryGivesBlankSlotsAndABlankCurrentPrinter) {
    WriteConfig([](std::string& r) { std::memcpy(&r[100], "OLDNAME", 8); });
    Type("s");
    EXPECT_EQ(Run(), 0);
    std::string saved = dir.Read("QUORVEX.CFG");
    EXPECT_EQ(saved.substr(100, 2), std::string(" \0", 2));
    EXPECT_EQ(saved.substr(141, 9), SlotBytes("EPS_RMFX"));
}

TEST_F(MainScreen, EmptyDirectoryShowsNothingInTheBoxes) {
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(AvailableConfigs.count, 1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(Row(7 + k, 13, 21), "        ") << k;
    for (int r = 15; r <= 23; ++r) EXPECT_EQ(Trimmed(Row(r, 1, 79)), "") << r;
    EXPECT_EQ(std::string(mainConfig.currentPrinter()), " ");
}

TEST_F(MainScreen, RecordValuesTheEditorNeverWritesAreShownSafely) {
    AddConfig("LASER.DRV");
    AddConfig("ABCDEFGH.DRV");
    WriteConfig([](std::string& r) {
        r[9] = char(84);    // beyond the named codes
        r[10] = char(255);
        r[11] = 0;          // no key at all
        r[12] = 83;         // the last named code
        SetSlot(r, 0, "ABCDEFGHI");  // nine characters, no NUL: names nothing listed
        SetSlot(r, 1, "ABCDEFGH ");  // eight and a blank, no NUL: the blank is trimmed
        SetSlot(r, 2, "");
        SetSlot(r, 3, "");
        SetSlot(r, 4, "LASER    ");  // the record's last bytes, no NUL
    });
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Row(9, 53, 63), "          ") << Dump();
    EXPECT_EQ(Row(9, 66, 76), "          ");
    EXPECT_EQ(Row(10, 53, 63), "          ");
    EXPECT_EQ(Row(10, 66, 76), "  Delete  ");
    EXPECT_EQ(Row(7, 13, 21), "ABCDEFGH");
    EXPECT_EQ(Row(8, 13, 21), "LASER   ");
    EXPECT_EQ(Row(9, 13, 21), "        ");
    EXPECT_EQ(Slot(0), "ABCDEFGHI");
    EXPECT_EQ(Slot(1), SlotBytes("ABCDEFGH"));
    EXPECT_EQ(Slot(4), SlotBytes("LASER"));
    EXPECT_EQ(std::string(mainConfig.currentPrinter()), "ABCDEFGH");
}

TEST_F(MainScreen, SaveAndExitWritesTheRecord) {
    AddConfig("EPS_RMFX.DRV");
    Type("s");
    EXPECT_EQ(Run(), 0);
    std::string expected = DefaultRecord();
    std::memcpy(&expected[100], "EPS_RMFX", 8);
    EXPECT_EQ(dir.Read("QUORVEX.CFG"), expected);
    // The program ends on a cleared screen.
    EXPECT_EQ(Trimmed(Row(0)), "");
}

TEST_F(MainScreen, SaveAndExitFailureIsFatalError9) {
    m.FailNext(sim::FileOp::Create, "Quorvex.CFG");  // the file itself (its journal may be made)
    Type("s");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(m.console, "\n\aError: Creating/writing Quorvex.Cfg.");
}

TEST_F(MainScreen, EscThenYesLeavesWithoutSaving) {
    // Without a configuration file none is created.
    Press(kEsc);
    Type("Y");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"PRNTSCRN.SPL", "QV.EXE", "QV.QUE"}));
    // An existing one is left as it was, whatever was changed in memory.
    std::string record = WriteConfig([](std::string& r) { r[0] = 'x'; });
    sim::Machine fresh;
    fresh.MapDrive('C', dir.path());
    fresh.SetCurrentDrive('C');
    fresh.QueueKeys("c");
    fresh.QueueScanCode(29);  // Ctrl
    fresh.QueueScanCode(30);  // A
    fresh.QueueScanCode(68);  // F10
    fresh.QueueKey(1, 27);
    fresh.QueueKeys("y");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(mainConfig.shiftKey(0), 29);
    EXPECT_EQ(dir.Read("QUORVEX.CFG"), record);
}

TEST_F(MainScreen, ExitPromptIsShownOnRow3) {
    Press(kEsc);
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Row(3), Cp437("\xBA" + std::string(24, ' ') + "Exit WITHOUT SAVING (Y/N)? : N" + std::string(24, ' ') +
                            "\xBA"))
        << Dump();
    EXPECT_EQ(Attrs(3, 25, 54), Same("9E", 29)) << "blinking yellow on blue";
    EXPECT_EQ(Attrs(3, 54, 55), "1E");
    EXPECT_EQ(m.CursorRow(), 3);
    EXPECT_EQ(m.CursorColumn(), 54);
    EXPECT_EQ(Beeps(false), 1) << "the error beep before the question";
}

TEST_F(MainScreen, ExitPromptInBlackAndWhite) {
    Press(kEsc);
    EXPECT_EQ(Run({"/B"}), -1);
    EXPECT_EQ(Attrs(3, 25, 54), Same("8F", 29));
    EXPECT_EQ(Attrs(3, 54, 55), "0F");
}

TEST_F(MainScreen, KeysThatLeaveThePromptReturnToTheMenuOnActiveList) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
    } cases[] = {
        {"N", {{49, 'N'}}},  {"n", {{49, 'n'}}},     {"Enter", {kEnter}},  {"Down", {kDown}},
        {"Left", {kLeft}},   {"F10", {kF10}},        {"F1 and a key", {kF1, kEsc}},
        {"Ctrl-A", {{30, 1}}},
    };
    for (const auto& c : cases) {
        testing_support::TempDir here;
        here.Write("QV.EXE", "MZ");
        sim::Machine fresh;
        fresh.MapDrive('C', here.path());
        fresh.SetCurrentDrive('C');
        fresh.QueueKey(kRight.scan, 0);  // the bar on "Printer Configuration"
        fresh.QueueKey(kRight.scan, 0);  // then on "Change Hot Keys"
        fresh.QueueKey(kEsc.scan, kEsc.character);
        for (Key k : c.keys) fresh.QueueKey(k.scan, k.character);
        EXPECT_EQ(Run(), -1) << c.what;
        // The prompt is gone and the menu waits again on its first item.
        EXPECT_EQ(testing_support::Trimmed(testing_support::ScreenRow(fresh, 3, 1, 79)),
                  "   Add or remove a printer in the current Active Printer List.")
            << c.what << testing_support::ScreenDump(fresh);
        EXPECT_EQ(testing_support::AttrRow(fresh, 1, 2, 15), Same("70", 13)) << c.what;
        EXPECT_EQ(here.List(), (std::vector<std::string>{"PRNTSCRN.SPL", "QV.EXE", "QV.QUE"})) << c.what;
    }
}

TEST_F(MainScreen, PromptRefusesEscTabSpaceAndOtherCharacters) {
    Press(kEsc);
    Press({kEsc, kTab, kSpace, kBackspace});
    Type("x5");
    EXPECT_EQ(Run(), -1) << "still waiting for an answer";
    EXPECT_EQ(Beeps(false), 1);
    EXPECT_EQ(Beeps(true), 6);
    EXPECT_EQ(Row(3, 25, 55), "Exit WITHOUT SAVING (Y/N)? : N");

    sim::Machine fresh;
    fresh.MapDrive('C', dir.path());
    fresh.SetCurrentDrive('C');
    fresh.QueueKey(kEsc.scan, kEsc.character);
    fresh.QueueKey(kEsc.scan, kEsc.character);
    fresh.QueueKey(kSpace.scan, kSpace.character);
    fresh.QueueKeys("y");
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(dir.Exists("QUORVEX.CFG"));
}

TEST_F(MainScreen, ConfigurationSavedInThePrinterEditorIsListedAndShownActive) {
    // The default active name has no file until the printer editor saves one.
    Type("p");
    Type("eps_rmfx");
    Press(kEnter);
    Type("e");  // Exit saves the new configuration and paints the main screen again
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(dir.Read("EPS_RMFX.DRV").size(), kDrvSize);
    EXPECT_EQ(Row(15, 3, 11), "EPS_RMFX") << Dump();
    EXPECT_EQ(Row(7, 13, 21), "EPS_RMFX");
    EXPECT_EQ(std::string(mainConfig.currentPrinter()), "EPS_RMFX");
    EXPECT_EQ(Trimmed(Row(3, 4, 79)), "Add (create) a new printer configuration or Edit an existing one.");
}

TEST_F(MainScreen, MenuLettersRunTheirItems) {
    // P runs the printer configuration editor, which asks for a name on row 3.
    Type("p");
    EXPECT_EQ(Run(), -1);
    EXPECT_NE(Row(3).find("Printer Configuration to Add/Edit :"), std::string::npos) << Dump();
}

}  // namespace
