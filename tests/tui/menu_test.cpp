// The menu bar: drawing, moving the bar, choosing by Enter and by letter,
// refused keys, the description line, handlers and nested menus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/tui/widget_fixture.h"
#include "tui/cells.h"
#include "tui/menu.h"

using namespace widget_testing;

namespace {

const int kLabelRow = 1;
const uint8_t kPanel = 0x30;  // the screen around the labels: black on cyan

// What the handlers do and saw, reset by the fixture.
struct HandlerLog {
    int calls[3];
    int16_t returns[3];
    int currentAtCall[3];       // the highlighted item while the handler ran
    std::string descAtCall[3];  // the description line then
} handlerLog;

// Declared ahead because of a circle: Handle needs these two functions, CurrentOnScreen needs
// kItems, and kItems needs the handlers.
int CurrentOnScreen();
std::string DescriptionLine();

// Reads the screen while the menu is still inside its handler call, which is the only moment a
// test can see what the user sees while an item runs. The value returned is set beforehand by the
// fixture or the test.
int16_t Handle(int k) {
    ++handlerLog.calls[k];
    handlerLog.currentAtCall[k] = CurrentOnScreen();
    handlerLog.descAtCall[k] = DescriptionLine();
    return handlerLog.returns[k];
}
// A menu handler takes no argument, so each item gets its own small function that passes its index
// on.
int16_t HandleActive() { return Handle(0); }
int16_t HandlePrinter() { return Handle(1); }
int16_t HandleSave() { return Handle(2); }

const MenuItem kItems[3] = {
    {kLabelRow, 3, "Active List", "Edit the five active printer slots", HandleActive},
    {kLabelRow, 20, "Printer Configuration", "Open a printer file", HandlePrinter},
    {kLabelRow, 50, "Save & Exit", "Save and leave", HandleSave},
};

int CurrentOnScreen() {
    const sim::Machine& m = sim::Machine::Current();
    int found = -1;
    for (int k = 0; k < 3; ++k) {
        const MenuItem& it = kItems[k];
        int length = int(std::strlen(it.label));
        bool lit = true;
        // The bar covers the label and one cell on either side: "Active List" starts in column 3
        // and has 11 characters, so columns 2 to 14 must all be 0x70. An item lit only in part
        // does not count, and with no item lit the result is -1.
        for (int c = it.col - 1; c <= it.col + length; ++c) lit = lit && m.CellAttr(it.row, c) == 0x70;
        if (lit) found = found < 0 ? k : -2;
    }
    return found;
}

std::string DescriptionLine() {
    // Only the blanks at the end are cut, so a description starting in column 4 is returned with
    // four leading spaces.
    return testing_support::Trimmed(testing_support::ScreenRow(sim::Machine::Current(), kMenuStyle.descRow, 0, 80));
}

struct MenuTest : WidgetFixture {
    int16_t result = 0;

    void SetUp() override {
        WidgetFixture::SetUp();
        handlerLog = HandlerLog{};
        // With -1 from its handler the menu ends and passes that value on, so tests can tell this
        // ending from Esc, which gives 27.
        for (int k = 0; k < 3; ++k) handlerLog.returns[k] = -1;
        for (int r = 0; r < 5; ++r) Paint(r, 0, std::string(80, ' '), kPanel);
    }
    int Run(const Script& keys, const MenuItem* items = kItems, int16_t count = 3) {
        // A marker that no test expects as a result, so it shows when RunMenu never returned.
        result = 1000;
        helpBusy = 0;
        // Gives 0 when the menu ended by itself and -1 when the keys ran out while it was still
        // waiting. The last function is the probe: it notes the highlighted item before the first
        // key and again after each one.
        return RunSteps(keys, [&] {
            result = RunMenu(&kMenuStyle, count, items);
            return 0;
        }, [] { return std::to_string(CurrentOnScreen()); });
    }
    // The label row as attributes, with what the labels alone give.
    std::string LabelRowAttributes() const { return testing_support::AttrRow(m, kLabelRow, 0, 80); }
    // The expected colours without a bar: 1F on the labels and 30 elsewhere. As the bar is two
    // cells wider than its label, comparing with this also shows whether the cells beside the
    // label got their colours back.
    static std::string ExpectedLabelRow() {
        std::string s;
        for (int c = 0; c < 80; ++c) {
            bool label = false;
            for (const MenuItem& it : kItems)
                label = label || (c >= it.col && c < it.col + int(std::strlen(it.label)));
            s += std::string(c ? " " : "") + (label ? "1F" : "30");
        }
        return s;
    }
};

TEST_F(MenuTest, DrawsTheLabelsAndTheBarOnTheFirstItem) {
    EXPECT_EQ(Run({}), -1);
    EXPECT_EQ(testing_support::Trimmed(Row(kLabelRow, 0, 80)),
              "   Active List      Printer Configuration         Save & Exit") << Dump();
    // Columns 1 to 15: the 11 label cells and one on each side make thirteen cells of 70, with the
    // panel colour directly outside them.
    EXPECT_EQ(testing_support::AttrRow(m, kLabelRow, 1, 16), "30 70 70 70 70 70 70 70 70 70 70 70 70 70 30")
        << Dump();
    EXPECT_EQ(testing_support::AttrRow(m, kLabelRow, 19, 21), "30 1F");
    EXPECT_EQ(Row(3, 4, 38), "Edit the five active printer slots") << Dump();
    EXPECT_EQ(testing_support::AttrRow(m, 3, 4, 6), "1F 1F");
    EXPECT_TRUE(m.CursorHidden());
    EXPECT_EQ(helpTopic, kHelpMenu);
}

TEST_F(MenuTest, ArrowsTabAndSpaceMoveTheBarAroundTheEnds) {
    const Script keys = {kRight, kRight, kRight, kLeft, kLeft, kDown, kTab, " ", kUp, kShiftTab, kUp};
    // One entry more than there are keys, as the first is the state before any key. The third
    // Right goes from 2 to 0 and the Left after it goes back to 2, so both ends are crossed.
    const char* expected[] = {"0", "1", "2", "0", "2", "1", "2", "0", "1", "0", "2", "1"};
    EXPECT_EQ(Run(keys), -1);
    ASSERT_EQ(snapshots.size(), keys.size() + 1);
    for (size_t k = 0; k < snapshots.size(); ++k) EXPECT_EQ(snapshots[k].probe, expected[k]) << "after key " << k;
    EXPECT_EQ(AllTones(), 0);
    EXPECT_EQ(handlerLog.calls[0] + handlerLog.calls[1] + handlerLog.calls[2], 0);
}

TEST_F(MenuTest, EnterRunsTheCurrentItem) {
    EXPECT_EQ(Run({kRight, kRight, kEnter}), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(handlerLog.calls[2], 1);
    EXPECT_EQ(handlerLog.currentAtCall[2], 2);  // bar and description stay while it runs
    EXPECT_EQ(handlerLog.descAtCall[2], "    Save and leave");
}

TEST_F(MenuTest, FirstLetterRunsTheItemAtOnce) {
    struct Case {
        const char* key;
        int item;
    } cases[] = {{"p", 1}, {"P", 1}, {"s", 2}, {"S", 2}, {"a", 0}};
    for (const Case& c : cases) {
        // The log adds up over runs, so it is cleared for each case and the -1 returns are set
        // again.
        handlerLog = HandlerLog{};
        for (int k = 0; k < 3; ++k) handlerLog.returns[k] = -1;
        // Right puts the bar on item 1 first, so choosing "a" or "s" has to move it. The checks
        // below show that bar and description had already moved when the handler ran.
        EXPECT_EQ(Run({kRight, c.key}), 0) << c.key;
        EXPECT_EQ(result, -1) << c.key;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(handlerLog.calls[k], k == c.item ? 1 : 0) << c.key << " item " << k;
        EXPECT_EQ(handlerLog.currentAtCall[c.item], c.item) << c.key;
        EXPECT_EQ(handlerLog.descAtCall[c.item], "    " + std::string(kItems[c.item].description)) << c.key;
        EXPECT_EQ(ErrorBeeps(), 0);
    }
}

TEST_F(MenuTest, KeysWithoutAMeaningGiveTheErrorBeep) {
    const Script keys = {"z", "Q", "1", "0", kF10, kHome, kEnd, kPgUp, kPgDn, "-", kBackspace, kCtrlEnter};
    EXPECT_EQ(Run(keys), -1);
    EXPECT_EQ(ErrorBeeps(), int(keys.size()));
    EXPECT_EQ(RefuseBeeps(), 0);
    EXPECT_EQ(snapshots.back().probe, "0");
    EXPECT_EQ(handlerLog.calls[0] + handlerLog.calls[1] + handlerLog.calls[2], 0);
}

TEST_F(MenuTest, ControlCharactersAreRefusedByTheKeyReader) {
    // GetKey beeps for this key itself and hands on 0, which the menu has to pass over without
    // adding an error beep of its own.
    EXPECT_EQ(Run({Key{30, 1}}), -1);  // Ctrl-A
    EXPECT_EQ(RefuseBeeps(), 1);
    EXPECT_EQ(ErrorBeeps(), 0);
}

TEST_F(MenuTest, DescriptionAreaIsBlankedToTheLongestDescription) {
    // Tildes make the blanked area visible: cells the menu writes lose them and all others keep
    // them.
    Paint(3, 0, std::string(80, '~'), 0x1F);
    EXPECT_EQ(Run({kRight}), -1);
    // 34 cells from column 4: the longest description; the tildes after them stay.
    auto line = [](const std::string& d) { return "~~~~" + d + std::string(34 - d.size(), ' ') + "~~"; };
    EXPECT_EQ(Row(3, 0, 40), line("Open a printer file")) << Dump();
    EXPECT_EQ(Run({kRight, kRight}), -1);
    EXPECT_EQ(Row(3, 0, 40), line("Save and leave")) << Dump();
}

TEST_F(MenuTest, EscEndsTheMenuAndTakesTheBarAway) {
    EXPECT_EQ(Run({kRight, kEsc}), 0);
    EXPECT_EQ(result, 27);
    EXPECT_EQ(LabelRowAttributes(), ExpectedLabelRow()) << Dump();
    EXPECT_EQ(DescriptionLine(), "    Open a printer file");  // the description stays
    EXPECT_FALSE(m.CursorHidden());
    EXPECT_EQ(m.cursorStart(), 6);
    EXPECT_EQ(m.cursorEnd(), 7);
}

// Disturbs what the menu has to put right after a handler returns: part of a label, the hidden
// cursor and the help topic. Its 32 tells the menu to carry on.
int16_t ScribbleAndStay() {
    PrintAt(kLabelRow, 3, "XXXXXXX", 14, 4);
    ShowCursor();
    helpTopic = kHelpField;
    ++handlerLog.calls[0];
    return 32;
}
int16_t LeaveWith27() { return 27; }

TEST_F(MenuTest, AHandlerReturning32KeepsTheMenu) {
    const MenuItem items[2] = {{kLabelRow, 3, "Active List", "First", ScribbleAndStay},
                               {kLabelRow, 20, "Printer Configuration", "Second", LeaveWith27}};
    // The run ends with -1 because F1 is the last key and the pop-up is still waiting to be
    // closed.
    EXPECT_EQ(Run({kEnter, kF1}, items, 2), -1);
    EXPECT_EQ(handlerLog.calls[0], 1);
    EXPECT_EQ(Row(kLabelRow, 3, 14), "Active List") << Dump();  // the labels are drawn again
    EXPECT_EQ(snapshots[1].probe, "0");                          // the same item is current
    EXPECT_TRUE(m.CursorHidden());
    // The help topic is set again before the next key: F1 shows the Menu Help.
    EXPECT_NE(Row(9, 20, 60).find("Menu Help"), std::string::npos) << Dump();

    handlerLog = HandlerLog{};
    EXPECT_EQ(Run({kEnter, kEnter, kRight, kEnter}, items, 2), 0);
    EXPECT_EQ(handlerLog.calls[0], 2);
    EXPECT_EQ(result, 27);  // a handler's 27 ends the menu like Esc
}

TEST_F(MenuTest, HelpShowsAndTheMenuGoesOn) {
    EXPECT_EQ(Run({kF1}), -1);
    EXPECT_NE(Row(9, 20, 60).find("Menu Help"), std::string::npos) << Dump();
    // Clears the six rows of the pop-up, so the check at the end sees only what the second run
    // leaves there.
    for (int r = 9; r <= 14; ++r) Paint(r, 0, std::string(80, ' '), 0x07);  // the first run left it open
    // Esc closes the pop-up and does not reach the menu, which is why Right still moves the bar to
    // item 1.
    EXPECT_EQ(Run({kF1, kEsc, kRight}), -1);  // the key that closes the pop-up is dropped
    EXPECT_EQ(snapshots.back().probe, "1");
    EXPECT_EQ(testing_support::Trimmed(Row(9, 0, 80)), "");
}

const MenuItem kInner[2] = {{2, 10, "Port Parms", "Inner one", LeaveWith27},
                            {2, 30, "Exit", "Inner two", LeaveWith27}};
// The inner result is dropped on purpose. Passing its 27 on would end the outer menu as well,
// while 32 keeps it open.
int16_t RunInnerMenu() {
    ++handlerLog.calls[1];
    // The inner menu ends with Esc; its bar stood on its second item.
    RunMenu(&kMenuStyle, 2, kInner);
    return 32;
}

TEST_F(MenuTest, ANestedMenuLeavesTheOuterBarIntact) {
    const MenuItem items[3] = {kItems[0], {kLabelRow, 20, "Printer Configuration", "Nested", RunInnerMenu}, kItems[2]};
    // Right and Enter open the inner menu, the next Right moves its bar to "Exit" and Esc ends it.
    // Left then moves the outer bar from item 1 to item 0, and the last Esc ends the outer menu.
    EXPECT_EQ(Run({kRight, kEnter, kRight, kEsc, kLeft, kEsc}, items, 3), 0);
    EXPECT_EQ(result, 27);
    EXPECT_EQ(handlerLog.calls[1], 1);
    EXPECT_EQ(testing_support::Trimmed(Row(kLabelRow, 0, 80)),
              "   Active List      Printer Configuration         Save & Exit") << Dump();
    EXPECT_EQ(LabelRowAttributes(), ExpectedLabelRow()) << Dump();
    EXPECT_EQ(testing_support::AttrRow(m, 2, 9, 11), "30 1F") << Dump();  // the inner bar is gone too
    EXPECT_EQ(testing_support::AttrRow(m, 2, 29, 31), "30 1F") << Dump();
}

TEST_F(MenuTest, AnEmptyTableIsABadArgument) {
    // No key is queued, so a 0 here also shows that the menu returned without waiting for one.
    EXPECT_EQ(Run({}, kItems, 0), 0);
    EXPECT_LT(result, 0);
}

}  // namespace
