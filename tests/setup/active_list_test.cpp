// The active printer list editor: a pick list per slot, then the list closed
// up and without repeats.
#include <string>
#include <vector>

#include "tests/setup/app_fixture.h"

using namespace app_test;
using testing_support::Trimmed;

namespace {

struct ActiveList : App {
    void SetUp() override {
        App::SetUp();
        AddConfig("ALPHA.DRV");
        AddConfig("BETA.DRV");
        AddConfig("GAMMA.DRV");
    }
    void Slots(std::vector<std::string> names) {
        WriteConfig([&](std::string& r) {
            for (int k = 0; k < 5; ++k) SetSlot(r, k, k < int(names.size()) ? names[size_t(k)] : "");
        });
    }
    std::vector<std::string> ShownSlots() const {
        std::vector<std::string> shown;
        for (int k = 0; k < 5; ++k) shown.push_back(Trimmed(Row(7 + k, 13, 21)));
        return shown;
    }
    std::string SavedSlots() const { return dir.Read("QUORVEX.CFG").substr(141, 45); }
};

std::string SlotsOf(std::vector<std::string> names) {
    std::string s;
    for (size_t k = 0; k < 5; ++k) s += SlotBytes(k < names.size() ? names[k] : "");
    return s;
}

TEST_F(ActiveList, RepeatsAreDroppedAndGapsClosed) {
    Slots({});
    Type("a");                    // the menu item
    Type("a");                    // slot 0: ALPHA
    Press({kEnter, kEnter});      // slot 1 stays blank
    Type("b");                    // slot 2: BETA
    Press(kDown);
    Type("a");                    // slot 3: ALPHA again
    Press(kTab);
    Type("g");                    // slot 4: GAMMA
    Press(kF10);
    EXPECT_EQ(Run(), -1) << "back in the main menu";
    EXPECT_EQ(ShownSlots(), (std::vector<std::string>{"ALPHA", "BETA", "GAMMA", "", ""})) << Dump();
    EXPECT_EQ(Slot(0), SlotBytes("ALPHA"));
    EXPECT_EQ(Slot(1), SlotBytes("BETA"));
    EXPECT_EQ(Slot(2), SlotBytes("GAMMA"));
    EXPECT_EQ(Slot(3), SlotBytes(""));
    EXPECT_EQ(Slot(4), SlotBytes(""));
    EXPECT_EQ((std::vector<uint16_t>(activeIndex, activeIndex + 5)), (std::vector<uint16_t>{0, 1, 2, 3, 3}));
    EXPECT_EQ(std::string(mainConfig.currentPrinter(), 6), std::string("ALPHA\0", 6));
    // The main menu runs again on the same item.
    EXPECT_EQ(Attrs(1, 2, 15), Same("70", 13));
}

TEST_F(ActiveList, ChoicesReachTheFileThroughSaveAndExit) {
    Slots({"gamma"});
    Type("a");
    Press(kDown);
    Type("a");  // slot 1: ALPHA
    Press(kF10);
    Type("s");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(SavedSlots(), SlotsOf({"GAMMA", "ALPHA"}));
    EXPECT_EQ(dir.Read("QUORVEX.CFG").substr(100, 6), std::string("GAMMA\0", 6));
}

TEST_F(ActiveList, BlankingEverySlotLeavesTheListEmpty) {
    Slots({"ALPHA", "BETA"});
    Type("a");
    Type(" ");  // the blank entry
    Press(kEnter);
    Type(" ");
    Press(kF10);
    Type("s");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(SavedSlots(), std::string(45, '\0'));
    EXPECT_EQ(dir.Read("QUORVEX.CFG").substr(100, 2), std::string(" \0", 2));
}

TEST_F(ActiveList, EscRestoresTheShownSlotsAndStillRebuilds) {
    Slots({"beta", "MISSING", "alpha", "", "Beta  "});
    Type("a");
    Type("g");  // slot 0: GAMMA
    Press(kEnter);
    Type("g");  // slot 1: GAMMA
    Press(kEsc);
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(ShownSlots(), (std::vector<std::string>{"BETA", "ALPHA", "", "", ""})) << Dump();
    // The names as the directory listing has them, the missing one gone, the repeat dropped.
    EXPECT_EQ(std::string(mainConfig.activeSlot(0), 45), SlotsOf({"BETA", "ALPHA"}));
    EXPECT_EQ(std::string(mainConfig.currentPrinter()), "BETA");
}

TEST_F(ActiveList, SlotsWrapAroundBothWays) {
    Slots({});
    Type("a");
    Press(kUp);  // slot 0 to slot 4
    Type("a");
    Press(kDown);  // slot 4 to slot 0
    Type("b");
    Press(kShiftTab);  // to slot 4
    Press(kTab);       // to slot 0
    Press(kUp);        // to slot 4
    Press(kEnter);     // to slot 0
    Press(kUp);        // to slot 4: the pick list waits there
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Row(11, 12, 22), "[ALPHA   ]") << Dump();
    EXPECT_EQ(Attrs(11, 13, 21), Same("70", 8));
    EXPECT_EQ(Row(7, 12, 22), " BETA     ");
    EXPECT_EQ(m.CursorRow(), 11);
    EXPECT_EQ(m.CursorColumn(), 13);
    EXPECT_EQ(Slot(0), SlotBytes("")) << "nothing is stored while the editor runs";
}

TEST_F(ActiveList, F1ShowsTheFieldEntryHelpAndThePickGoesOn) {
    Slots({"ALPHA"});
    Type("a");
    Press(kF1);
    EXPECT_EQ(Run(), -1);
    EXPECT_NE(Row(6, 21, 59).find("Field Entry Help"), std::string::npos) << Dump();

    helpBusy = 0;  // the first run stopped with the pop-up showing
    sim::Machine fresh;
    fresh.MapDrive('C', dir.path());
    fresh.SetCurrentDrive('C');
    fresh.QueueKeys("a");
    fresh.QueueKey(kF1.scan, 0);
    fresh.QueueKey(kEsc.scan, kEsc.character);  // closes the pop-up only
    fresh.QueueKeys("b");
    fresh.QueueKey(kF10.scan, 0);
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(testing_support::ScreenRow(fresh, 7, 13, 21), "BETA    ") << testing_support::ScreenDump(fresh);
    EXPECT_EQ(std::string(mainConfig.activeSlot(0)), "BETA");
    EXPECT_EQ(testing_support::Trimmed(testing_support::ScreenRow(fresh, 13)), "") << "the pop-up is gone";
}

}  // namespace
