// The pick list: stepping, first-character choice, accepting, abandoning,
// the frame and help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tui/widget_fixture.h"
#include "tui/picklist.h"

using namespace widget_testing;

namespace {

// The field covers columns 27 to 30, so the frame characters belong in columns 26 and 31.
const int kRow = 7, kCol = 27, kWidth = 4;
const char* const kPorts[5] = {"Lpt1", "Lpt2", "Lpt3", "Com1", "Com2"};
// Chosen for the edge cases: the first entry begins with a space, so the space key can pick it,
// and "300" is shorter than the field.
const char* const kSpeeds[5] = {" off", "300", "1200", "2400", "9600"};

struct PickListTest : WidgetFixture {
    KeyCode result = 0;
    uint8_t choice = 0;

    void SetUp() override {
        WidgetFixture::SetUp();
        Paint(kRow, 0, std::string(80, '.'), 0x1F);
    }
    int Pick(uint8_t initial, const Script& keys, const char* const* choices = kPorts, int16_t count = 5) {
        // The pick list works on this variable through a pointer, so afterwards it shows whether a
        // choice was accepted.
        choice = initial;
        result = 1000;
        // Cleared for each run, because a run may have ended with its keys used up while a pop-up
        // was open.
        helpBusy = 0;
        return RunSteps(keys, [&] {
            result = PickList(kRow, kCol, kWidth, &choice, count, choices);
            // The probe reads the four cells of the field alone, without the frame characters
            // beside it.
            return 0;
        }, [this] { return Row(kRow, kCol, kCol + kWidth); });
    }
};

struct PickCase {
    const char* what;
    uint8_t initial;
    Script keys;
    KeyCode result;
    uint8_t choice;      // the caller's variable afterwards
    const char* shown;   // the field's text afterwards
    const char* const* choices;
};

TEST_F(PickListTest, Cases) {
    // A matching character goes to the first choice beginning with it, wherever the list stands:
    // "L" on Lpt2 gives index 0. Keys without a meaning step on, so Home, F2 and PgDn lead from 0
    // to 3. After Esc the field shows the entry choice again. An initial 9 is outside the list and
    // counts as 0, so Esc shows "Lpt1" while the variable keeps 9.
    const PickCase cases[] = {
        {"Enter accepts the entry choice", 1, {kEnter}, kKeyEnter, 1, "Lpt2", kPorts},
        {"Esc after stepping leaves the choice", 1, {kRight, kRight, kEsc}, kKeyEsc, 1, "Lpt2", kPorts},
        {"l picks the first Lpt port", 2, {"l", kEnter}, kKeyEnter, 0, "Lpt1", kPorts},
        {"L too, with another Lpt port shown", 1, {"L", kTab}, kKeyTab, 0, "Lpt1", kPorts},
        {"C picks the first Com port", 4, {"c", kTab}, kKeyTab, 3, "Com1", kPorts},
        {"a letter no choice begins with steps on", 0, {"z", kEnter}, kKeyEnter, 1, "Lpt2", kPorts},
        {"so does a digit", 2, {"7", kEnter}, kKeyEnter, 3, "Com1", kPorts},
        {"Right steps on", 0, {kRight, kRight, kEnter}, kKeyEnter, 2, "Lpt3", kPorts},
        {"+ steps on", 0, {"+", kEnter}, kKeyEnter, 1, "Lpt2", kPorts},
        {"Right on the last wraps to the first", 4, {kRight, kEnter}, kKeyEnter, 0, "Lpt1", kPorts},
        {"+ on the last wraps to the first", 4, {"+", kEnter}, kKeyEnter, 0, "Lpt1", kPorts},
        {"Left steps back", 3, {kLeft, kEnter}, kKeyEnter, 2, "Lpt3", kPorts},
        {"Left on the first wraps to the last", 0, {kLeft, kEnter}, kKeyEnter, 4, "Com2", kPorts},
        {"- on the first wraps to the last", 0, {"-", kEnter}, kKeyEnter, 4, "Com2", kPorts},
        {"other keys step on", 0, {kHome, kF2, kPgDn, kEnter}, kKeyEnter, 3, "Com1", kPorts},
        {"Shift-Tab accepts", 0, {kRight, kShiftTab}, kKeyShiftTab, 1, "Lpt2", kPorts},
        {"Up accepts", 0, {kRight, kUp}, kKeyUp, 1, "Lpt2", kPorts},
        {"Down accepts", 0, {kRight, kDown}, kKeyDown, 1, "Lpt2", kPorts},
        {"F10 accepts", 0, {kRight, kF10}, kKeyF10, 1, "Lpt2", kPorts},
        {"an initial choice past the list starts at the first", 5, {kEnter}, kKeyEnter, 0, "Lpt1", kPorts},
        {"and Esc then leaves the caller's value", 9, {kRight, kEsc}, kKeyEsc, 9, "Lpt1", kPorts},
        {"a digit picks the first choice it begins", 0, {"2", kEnter}, kKeyEnter, 3, "2400", kSpeeds},
        {"so does a digit of a later choice", 0, {"9", kEnter}, kKeyEnter, 4, "9600", kSpeeds},
        {"the space picks a choice beginning with a space", 3, {" ", kEnter}, kKeyEnter, 0, " off", kSpeeds},
        {"the space steps on when none begins with it", 0, {" ", kEnter}, kKeyEnter, 1, "Lpt2", kPorts},
    };
    for (const PickCase& c : cases) {
        EXPECT_EQ(Pick(c.initial, c.keys, c.choices), 0) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(choice, c.choice) << c.what;
        EXPECT_EQ(Row(kRow, kCol, kCol + kWidth), c.shown) << c.what << Dump();
    }
    // The tones of all the cases add up on one machine, so checking once at the end is enough.
    EXPECT_EQ(AllTones(), 0);  // the pick list never beeps
}

TEST_F(PickListTest, ShowsEachChoiceAsItSteps) {
    // The steps by index are 3, 4, 0, 0, 4 and 3. The "l" changes nothing because the list already
    // stands on the first Lpt entry. With no accepting key the run ends at -1.
    EXPECT_EQ(Pick(3, {kRight, kRight, "l", kLeft, "C"}), -1);
    const char* shown[] = {"Com1", "Com2", "Lpt1", "Lpt1", "Com2", "Com1"};
    ASSERT_EQ(snapshots.size(), 6u);
    for (size_t k = 0; k < snapshots.size(); ++k) {
        EXPECT_EQ(snapshots[k].probe, shown[k]) << "after key " << k;
        EXPECT_EQ(snapshots[k].row, kRow);
        EXPECT_EQ(snapshots[k].col, kCol);  // the cursor on the field's first cell
    }
    EXPECT_EQ(choice, 3);  // nothing accepted yet
}

TEST_F(PickListTest, FrameWhilePickingAndRestoreAfterwards) {
    // The two neighbours get different characters and colours, so the checks can tell which side a
    // colour was taken from.
    Paint(kRow, kCol - 1, "<", 0x2A);
    Paint(kRow, kCol + kWidth, ">", 0x4E);
    EXPECT_EQ(Pick(0, {kRight}), -1);
    EXPECT_EQ(Row(kRow, kCol - 1, kCol + kWidth + 1), "[Lpt2]") << Dump();
    // While picking, the brackets replace only the characters beside the field and keep their
    // colours. The field itself turns to 70.
    EXPECT_EQ(testing_support::AttrRow(m, kRow, kCol - 1, kCol + kWidth + 1), "2A 70 70 70 70 4E") << Dump();
    EXPECT_EQ(m.cursorStart(), 0);
    EXPECT_EQ(helpTopic, kHelpField);

    // The run above ended with its brackets still on the screen, so both neighbours are painted
    // again before the second one.
    Paint(kRow, kCol - 1, "<", 0x2A);
    Paint(kRow, kCol + kWidth, ">", 0x4E);
    EXPECT_EQ(Pick(0, {kRight, kEnter}), 0);
    // Everything comes back in the right neighbour's colours.
    EXPECT_EQ(Row(kRow, kCol - 1, kCol + kWidth + 1), "<Lpt2>") << Dump();
    // On leaving, the left neighbour changes from 2A to 4E too, since all six cells take the
    // colour of the right one.
    EXPECT_EQ(testing_support::AttrRow(m, kRow, kCol - 1, kCol + kWidth + 1), "4E 4E 4E 4E 4E 4E") << Dump();
}

TEST_F(PickListTest, AShortChoiceBlanksTheRestOfTheField) {
    EXPECT_EQ(Pick(1, {kRight}, kSpeeds), -1);
    EXPECT_EQ(Row(kRow, kCol - 1, kCol + kWidth + 1), "[1200]");
    // "9" goes to index 4 and three steps back reach "300". The field held "1200" just before, so
    // its last 0 would remain if the rest were not blanked.
    EXPECT_EQ(Pick(1, {"9", kLeft, kLeft, kLeft}, kSpeeds), -1);
    EXPECT_EQ(Row(kRow, kCol - 1, kCol + kWidth + 1), "[300 ]") << Dump();
}

TEST_F(PickListTest, HelpShowsAndTheSameChoiceWaits) {
    EXPECT_EQ(Pick(0, {kRight, kF1}), -1);
    EXPECT_NE(Row(6, 21, 59).find("Field Entry Help"), std::string::npos) << Dump();

    // The first run left the pop-up open over these rows. The new pattern lets the check of row 8
    // show that the second run put back what its own pop-up had covered.
    for (int r = 6; r <= 18; ++r) Paint(r, 0, std::string(80, '#'), 0x17);
    // The "c" only closes the pop-up. Had it reached the list, the choice would be 3, the first
    // Com port, and not 1.
    EXPECT_EQ(Pick(0, {kRight, kF1, "c", kEnter}), 0);  // the key that closes the pop-up is dropped
    EXPECT_EQ(result, kKeyEnter);
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(snapshots.back().probe, "Lpt2");
    EXPECT_EQ(Row(8, 0, 80), std::string(80, '#')) << Dump();
    EXPECT_EQ(Row(kRow, kCol, kCol + kWidth), "Lpt2");
}

TEST_F(PickListTest, ACountOutsideOneTo255IsABadArgument) {
    // More entries than the largest count tried, so even a list that wrongly took 256 would stay
    // inside the array.
    std::vector<const char*> many(300, "Lpt1");
    for (int16_t count : {0, -1, 256}) {
        std::string before = Row(kRow, 0, 80);
        std::string colours = testing_support::AttrRow(m, kRow, 0, 80);
        // The result is 0 because the call returns by itself, with both keys of the script left
        // unread. Left and Enter would otherwise have changed the choice from 2 to 1.
        EXPECT_EQ(Pick(2, {kLeft, kEnter}, many.data(), count), 0) << count;
        EXPECT_LT(result, 0) << count;
        EXPECT_EQ(choice, 2) << count;
        EXPECT_EQ(Row(kRow, 0, 80), before) << count << Dump();
        EXPECT_EQ(testing_support::AttrRow(m, kRow, 0, 80), colours) << count;
        EXPECT_TRUE(snapshots.empty()) << count << ": no key is read";
    }
}

TEST_F(PickListTest, ControlCharactersAreOnlyRefusedByTheKeyReader) {
    EXPECT_EQ(Pick(0, {Key{30, 1}, kEnter}), 0);  // Ctrl-A
    // Other keys without a meaning step on, which would have given 1 here. The 0 that GetKey
    // returns for a refused key must not count as such a key.
    EXPECT_EQ(choice, 0);                         // refused, not stepped
    EXPECT_EQ(RefuseBeeps(), 1);
}

}  // namespace
