// The field entry editor: the frame, free text and picture fields, the moves,
// the deletes, the full-at-the-end state, write-back and help mid-edit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/tui/widget_fixture.h"
#include "tui/field.h"

using namespace widget_testing;

namespace {

// Plays scripted keys into the field editor on a simulated screen, then checks the returned key,
// the caller's buffer, the cells, the cursor and the refusal beeps. FieldTest::Edit carries the
// shared path: it loads the buffer, sets the result to kEditing and runs EditField through
// RunSteps until the editor returns or the script runs out. The outcome decides where the text is
// read: from the buffer once the editor has left, from the global fieldWork while it is still
// editing. The FieldCase tables share one parameterised body, while the tests for frame, word
// moves, screen, help and bad arguments make their own checks. Edit does not repaint the screen,
// so a test that calls it several times must repaint whatever it compares.
const int kRow = 5, kCol = 10;
// Lies outside the key codes these tests expect, which are negative or fit in one byte, so it
// cannot be mistaken for a key that ended the edit.
const KeyCode kEditing = 1000;  // the keys ran out while the field was still being edited

// The cases below fill this by position, so the order of the members matters: {1, 1, 0, 0, "99"}
// means start empty, beep, stay when full, keep the case, picture "99".
struct FieldOptions {
    uint8_t startEmpty = 0;
    uint8_t beepOnError = 1;
    uint8_t exitWhenFull = 0;
    uint8_t upperCase = 0;
    // Null means a free text field. An empty string is not the same: it is a picture without cells
    // and counts as a bad argument.
    const char* picture = nullptr;
};

struct FieldTest : WidgetFixture {
    // Holds 80 characters and the NUL. Edit copies the initial text without a length check, so a
    // case must not pass a longer one.
    char buffer[81] = {};
    KeyCode result = 0;

    void SetUp() override {
        WidgetFixture::SetUp();
        // The working text is global and would otherwise carry over from the test before.
        std::memset(fieldWork, 0, sizeof fieldWork);
        // Starts on a topic other than the editor's own, so that the change to kHelpField can be
        // seen.
        helpTopic = kHelpMenu;
        // Dots in a colour of their own make a write outside the field and its frame visible.
        Paint(kRow, 0, std::string(80, '.'), 0x1E);
    }

    // Edits a field of the width at (5, 10) holding the initial text with the
    // script's keys; gives the result key, or kEditing when the keys ran out.
    KeyCode Edit(const char* initial, int16_t width, const Script& keys, FieldOptions o = {}) {
        std::memset(buffer, 0, sizeof buffer);
        std::strcpy(buffer, initial);
        // Must come before the run: the lambda assigns the result only if EditField returns, so
        // this value survives when the keys run out.
        result = kEditing;
        helpBusy = 0;  // a run that ran out of keys may have left a pop-up open
        RunSteps(keys, [&] {
            // F10 is handed over as the exit key in each run, which is why the cases can use it to
            // leave.
            result = EditField(kRow, kCol, width, buffer, o.startEmpty, o.beepOnError, o.exitWhenFull, o.upperCase,
                               kKeyF10, o.picture);
            return 0;
        }, [] { return std::string(fieldWork); });
        return result;
    }
    // Needs at least one snapshot, since back() on an empty vector is undefined. A run that reads
    // no key leaves none.
    const Snapshot& Last() const { return snapshots.back(); }
    std::string Work() const { return fieldWork; }
};

// ---- the frame

TEST_F(FieldTest, FrameIsDrawnInTheNeighboursColoursAndRestoredInTheRightOnes) {
    // The field covers columns 10 to 14, so its frame falls on columns 9 and 15. Two different
    // colours there show which neighbour each frame cell takes its attribute from.
    Paint(kRow, kCol - 1, "<", 0x2A);  // left neighbour green
    Paint(kRow, kCol + 5, ">", 0x4F);  // right neighbour white on red
    Edit("abc", 5, {"x"});
    ASSERT_EQ(result, kEditing);
    EXPECT_EQ(Row(kRow, kCol - 1, kCol + 6), "[xbc  ]") << Dump();
    EXPECT_EQ(testing_support::AttrRow(m, kRow, kCol - 1, kCol + 6), "2A 70 70 70 70 70 4F") << Dump();
    EXPECT_EQ(m.cursorStart(), 0);  // the block cursor
    EXPECT_EQ(m.cursorEnd(), 7);
    EXPECT_EQ(helpTopic, kHelpField);

    // The first run stopped in mid-edit and left the brackets standing. Without repainting, the
    // second run would find them as its neighbours.
    Paint(kRow, kCol - 1, "<", 0x2A);
    Paint(kRow, kCol + 5, ">", 0x4F);
    Edit("abc", 5, {"x", kEnter});
    ASSERT_EQ(result, kKeyEnter);
    EXPECT_EQ(Row(kRow, kCol - 1, kCol + 6), "<xbc  >") << Dump();
    // The characters come back on both sides, but the colour does not: all seven cells, the left
    // neighbour's included, end in the right neighbour's 4F.
    EXPECT_EQ(testing_support::AttrRow(m, kRow, kCol - 1, kCol + 6), "4F 4F 4F 4F 4F 4F 4F") << Dump();
    EXPECT_EQ(Row(kRow, 0, kCol - 1), std::string(kCol - 1, '.'));
    EXPECT_EQ(m.cursorStart(), 0);  // the block cursor and the help topic stay
    EXPECT_EQ(helpTopic, kHelpField);
}

// ---- keys, positions and write-back, case by case

struct FieldCase {
    const char* what;
    const char* initial;
    int16_t width;
    Script keys;
    KeyCode result;        // kEditing: still editing after the keys
    const char* text;      // the caller's buffer after leaving, or the working text while editing
    int cursorCol;         // -1: not checked
    int refusals;
    // Stands last with a default, so that cases without special options can leave it out.
    FieldOptions options = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldCase. A failing case is then reported by its description instead of its bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.what; }

struct FieldCases : FieldTest, ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldCases, Run) {
    const FieldCase& c = GetParam();
    KeyCode r = Edit(c.initial, c.width, c.keys, c.options);
    EXPECT_EQ(r, c.result) << Dump();
    // The caller's buffer is updated when the editor leaves, so in mid-edit the typed text can be
    // seen only in the working copy.
    if (c.result == kEditing)
        EXPECT_EQ(Work(), c.text) << Dump();
    else
        EXPECT_EQ(std::string(buffer), c.text) << Dump();
    if (c.cursorCol >= 0) {
        ASSERT_FALSE(snapshots.empty());
        // The last snapshot shows the state after the final key. Its column is a screen column:
        // position 2 in the text is column 12.
        EXPECT_EQ(Last().col, c.cursorCol) << Dump();
        EXPECT_EQ(Last().row, kRow);
    }
    EXPECT_EQ(RefuseBeeps(), c.refusals);
}

FieldOptions StartEmpty() { FieldOptions o; o.startEmpty = 1; return o; }
FieldOptions Quiet() { FieldOptions o; o.beepOnError = 0; return o; }
FieldOptions Upper() { FieldOptions o; o.upperCase = 1; return o; }

// What the widest field holds: the working copy keeps 79 characters and a NUL.
const std::string k79Letters(79, 'a');

// With "abcde" in five cells, End moves past the last character, to position 5. That would be
// column 15, on the frame, so the cursor is shown on column 14 instead. In this state Del and
// Backspace both take the "e", Left shows column 13, and a typed character has no room and is
// refused. In the last two cases "abcd" leaves the cursor on the "e"; the first Right beeps but
// still enters the state, and the next Right and the "x" add two more beeps.
INSTANTIATE_TEST_SUITE_P(FullAtTheEnd, FieldCases, ::testing::Values(
    FieldCase{"typing after the last character is refused", "abcde", 5, {kEnd, "x"}, kEditing, "abcde", 14, 1},
    FieldCase{"refused quietly without beepOnError", "abcde", 5, {kEnd, "x"}, kEditing, "abcde", 14, 0, Quiet()},
    FieldCase{"Enter still leaves", "abcde", 5, {kEnd, "x", kEnter}, kKeyEnter, "abcde", -1, 1},
    FieldCase{"the exit key still leaves", "abcde", 5, {kEnd, kF10}, kKeyF10, "abcde", -1, 0},
    FieldCase{"Right, End, Ins and Ctrl-Right are refused", "abcde", 5, {kEnd, kRight, kEnd, kIns, kCtrlRight},
              kEditing, "abcde", 14, 4},
    FieldCase{"Left lands on the second-to-last position", "abcde", 5, {kEnd, kLeft}, kEditing, "abcde", 13, 0},
    FieldCase{"and typing there replaces it", "abcde", 5, {kEnd, kLeft, "X", kEnter}, kKeyEnter, "abcXe", -1, 0},
    FieldCase{"Del deletes the last character", "abcde", 5, {kEnd, kDel}, kEditing, "abcd", 14, 0},
    FieldCase{"Backspace deletes the last character", "abcde", 5, {kEnd, kBackspace}, kEditing, "abcd", 14, 0},
    FieldCase{"Home goes to the start", "abcde", 5, {kEnd, kHome, "Z", kEnter}, kKeyEnter, "Zbcde", -1, 0},
    FieldCase{"Ctrl-Left goes to the start of the last word", "ab cd", 5, {kEnd, kCtrlLeft}, kEditing, "ab cd", 13, 0},
    FieldCase{"typing the last character reaches the state", "", 3, {"abc", "d"}, kEditing, "abc", 12, 1},
    FieldCase{"a field of one cell takes one character", "", 1, {"a", "b"}, kEditing, "a", 10, 1},
    FieldCase{"the widest field takes 79 characters", "", 79, {k79Letters.c_str(), "b"}, kEditing,
              k79Letters.c_str(), -1, 1},
    FieldCase{"a wider one no more", "", 80, {k79Letters.c_str(), "b"}, kEditing, k79Letters.c_str(), -1, 1},
    FieldCase{"Right on the filled last cell refuses and still moves past it", "abcde", 5, {"abcd", kRight},
              kEditing, "abcde", 14, 1},
    FieldCase{"a further Right is refused", "abcde", 5, {"abcd", kRight, kRight, "x"}, kEditing, "abcde", 14, 3}));

// Right at the end of "ab" lengthens the working text: two presses give "ab  " with the cursor on
// column 14. These spaces do not count as a change, so Enter leaves "ab" in the buffer; a typed
// "x" does count, and then the whole "ab  x" is stored.
INSTANTIATE_TEST_SUITE_P(RightAppendsSpaces, FieldCases, ::testing::Values(
    FieldCase{"Right at the end appends a space", "ab", 8, {kEnd, kRight, kRight}, kEditing, "ab  ", 14, 0},
    FieldCase{"the appended spaces alone are not written back", "ab", 8, {kEnd, kRight, kRight, kEnter}, kKeyEnter,
              "ab", -1, 0},
    FieldCase{"after an edit they are", "ab", 8, {kEnd, kRight, kRight, "x", kEnter}, kKeyEnter, "ab  x", -1, 0},
    FieldCase{"Right fills the field's last cell and passes it", "abcd", 5, {kEnd, kRight}, kEditing, "abcd ", 14, 1},
    FieldCase{"not written back either", "abcd", 5, {kEnd, kRight, kEnter}, kKeyEnter, "abcd", -1, 1},
    FieldCase{"Right inside the text moves without appending", "abc", 5, {kRight, kRight}, kEditing, "abc", 12, 0}));

// A changed text is stored whichever key leaves, Esc included, so Esc is no undo. startEmpty
// counts as a change by itself: the buffer ends empty even if no character was typed. In the last
// case "abcdefgh" is cut to "abcde", and Del in the full state then takes the "e".
INSTANTIATE_TEST_SUITE_P(WriteBack, FieldCases, ::testing::Values(
    FieldCase{"Esc writes a changed text back", "abc", 5, {"X", kEsc}, kKeyEsc, "Xbc", -1, 0},
    FieldCase{"Esc without a change leaves the buffer", "abc", 5, {kRight, kEsc}, kKeyEsc, "abc", -1, 0},
    FieldCase{"startEmpty clears the buffer even on Esc", "abc", 5, {kEsc}, kKeyEsc, "", -1, 0, StartEmpty()},
    FieldCase{"startEmpty and an immediate Enter", "abc", 5, {kEnter}, kKeyEnter, "", -1, 0, StartEmpty()},
    FieldCase{"startEmpty shows nothing of the old text", "abc", 5, {}, kEditing, "", 10, 0, StartEmpty()},
    FieldCase{"typing over the start of a text", "abcd", 5, {"xy", kTab}, kKeyTab, "xycd", -1, 0},
    FieldCase{"upperCase stores capitals", "", 6, {"aB1z-", kEnter}, kKeyEnter, "AB1Z-", -1, 0, Upper()},
    FieldCase{"without it the case stays", "", 6, {"aB1z-", kEnter}, kKeyEnter, "aB1z-", -1, 0},
    FieldCase{"an initial text longer than the field is cut to it", "abcdefgh", 5, {kEnd, kDel, kEnter}, kKeyEnter,
              "abcd", -1, 0}));

// Unlike the spaces that Right appends, a blank from Ins is a change and is written back. In the
// last case two Ins turn "abc" into "  abc", which fills the five cells, so the third is refused
// and the cursor stays on column 10.
INSTANTIATE_TEST_SUITE_P(Deletes, FieldCases, ::testing::Values(
    FieldCase{"Backspace at position 0 is refused", "abc", 5, {kBackspace}, kEditing, "abc", 10, 1},
    FieldCase{"Backspace in an empty field is refused", "", 5, {kBackspace}, kEditing, "", 10, 1},
    FieldCase{"Del at the end of the text is refused", "abc", 5, {kEnd, kDel}, kEditing, "abc", 13, 1},
    FieldCase{"Ins in a full field is refused", "abcde", 5, {kIns}, kEditing, "abcde", 10, 1},
    FieldCase{"Backspace inside the text closes up", "abcde", 5, {kRight, kRight, kBackspace}, kEditing, "acde", 11, 0},
    FieldCase{"Backspace at the end", "abc", 5, {kEnd, kBackspace, kEnter}, kKeyEnter, "ab", -1, 0},
    FieldCase{"Del inside the text closes up", "abcde", 5, {kRight, kDel}, kEditing, "acde", 11, 0},
    FieldCase{"Ins opens a blank under the cursor", "abc", 5, {kRight, kIns}, kEditing, "a bc", 11, 0},
    FieldCase{"Ins at the end of the text", "abc", 5, {kEnd, kIns, kEnter}, kKeyEnter, "abc ", -1, 0},
    FieldCase{"Ins until the field is full", "abc", 5, {kIns, kIns, kIns}, kEditing, "  abc", 10, 1}));

// With exitWhenFull the result is the character that filled the last cell, such as '4' for
// "12-34". Fixed characters cost no key: "123" gives "12-3", and two Backspaces lead back to "1".
// In "12-34" two Rights go from position 0 over 1 to 3, where "7" replaces the "3"; two Lefts then
// return to 1, where "8" replaces the "2".
INSTANTIATE_TEST_SUITE_P(Pictures, FieldCases, ::testing::Values(
    FieldCase{"999 with exitWhenFull ends on the third digit", "", 3, {"123"}, '3', "123", -1, 0,
              {1, 1, 1, 0, "999"}},
    FieldCase{"a letter is refused", "", 3, {"1x"}, kEditing, "1", 11, 1, {1, 1, 1, 0, "999"}},
    FieldCase{"Ins, Del and Backspace inside the text do nothing", "", 3, {"12", kHome, kRight, kIns, kDel, kBackspace},
              kEditing, "12", 11, 0, {1, 1, 1, 0, "999"}},
    FieldCase{"Backspace at the end deletes", "", 3, {"12", kBackspace}, kEditing, "1", 11, 0, {1, 1, 1, 0, "999"}},
    FieldCase{"fixed characters fill themselves in", "", 5, {"1234"}, '4', "12-34", -1, 0, {1, 1, 1, 0, "99-99"}},
    FieldCase{"Backspace goes back over a fixed character", "", 5, {"123", kBackspace, kBackspace}, kEditing, "1", 11, 0,
              {1, 1, 0, 0, "99-99"}},
    FieldCase{"Right and Left pass fixed characters", "12-34", 5, {kRight, kRight, "7", kLeft, kLeft, "8", kEnter},
              kKeyEnter, "18-74", -1, 0, {0, 1, 0, 0, "99-99"}},
    FieldCase{"Right stops where the text ends", "1", 3, {kRight, kRight}, kEditing, "1", 11, 1, {0, 1, 0, 0, "999"}},
    FieldCase{"the picture shortens the field", "", 8, {"12", "3"}, kEditing, "12", 11, 1, {1, 1, 0, 0, "99"}},
    FieldCase{"A takes letters, X any printable character", "", 4, {"a1b", "1", "-"}, kEditing, "ab1-", 13, 1,
              {1, 1, 0, 0, "AAXX"}}));

// ---- word moves

struct WordCase {
    const char* text;
    int16_t width;
    Script keys;
    std::vector<int> positions;  // edit positions (cursor column - 10) after each key
};

// The two directions treat blanks differently. In "one  two three" Ctrl-Right stops after each
// blank, so the double blank takes two steps (4, then 5), while Ctrl-Left skips all blanks and
// goes from 9 to 5 to 0.
TEST_F(FieldTest, WordMoves) {
    const WordCase cases[] = {
        {"one  two three", 20, {kEnd, kCtrlLeft, kCtrlLeft, kCtrlLeft, kCtrlLeft}, {14, 9, 5, 0, 0}},
        {"one  two three", 20, {kCtrlRight, kCtrlRight, kCtrlRight, kCtrlRight, kCtrlRight}, {4, 5, 9, 14, 14}},
        // Only blanks before the cursor: Ctrl-Left goes to the first cell.
        {"   x", 10, {kEnd, kLeft, kCtrlLeft}, {4, 3, 0}},
        // Ctrl-Right on the last character does not move.
        {"abc", 10, {kEnd, kLeft, kCtrlRight}, {3, 2, 2}},
        // The codes 128-255 count as blanks (signed bytes), 127 does not.
        {"ab\xB0" "cd", 10, {kEnd, kCtrlLeft, kCtrlLeft}, {5, 3, 0}},
        {"ab\x7F" "cd", 10, {kEnd, kCtrlLeft}, {5, 0}},
        {"ab\xB0" "cd", 10, {kCtrlRight}, {3}},
        // Control codes are blanks too.
        {"ab\x01" "cd", 10, {kCtrlRight}, {3}},
        // In a full field the word moves keep the cursor on the field.
        {"ab cd", 5, {kCtrlRight, kCtrlRight, kCtrlLeft}, {3, 4, 3}},
    };
    for (const WordCase& c : cases) {
        Edit(c.text, c.width, c.keys);
        // One snapshot precedes the first key and one follows each key. The check must stop the
        // test, because the loop below reads snapshot k + 1 for key k.
        ASSERT_EQ(snapshots.size(), c.keys.size() + 1) << c.text;
        for (size_t k = 0; k < c.positions.size(); ++k)
            EXPECT_EQ(snapshots[k + 1].col - kCol, c.positions[k]) << "\"" << c.text << "\" after key " << k + 1;
        // Word moves must leave the text alone, even at its end, where a plain Right would append
        // a space.
        EXPECT_EQ(Work(), c.text);
        EXPECT_EQ(RefuseBeeps(), 0) << c.text;
    }
}

// ---- what the screen shows

TEST_F(FieldTest, ScreenFollowsTheEdits) {
    struct ScreenCase {
        const char* initial;
        int16_t width;
        Script keys;
        const char* shown;  // the field's cells while editing
        FieldOptions options = {};
    } cases[] = {
        {"abcde", 5, {kRight, kRight, kBackspace}, "acde "},
        {"abcde", 5, {kRight, kDel, kDel}, "ade  "},
        {"abc", 5, {kIns}, " abc "},
        {"ab", 5, {"x", kEnd, kBackspace}, "x    "},
        {"", 3, {"ab"}, "AB ", {1, 1, 0, 1, nullptr}},
        {"", 5, {}, "  -  ", {1, 1, 0, 0, "99-99"}},
        {"", 5, {"123", kBackspace, kBackspace}, "1 -  ", {1, 1, 0, 0, "99-99"}},
        {"ab", 4, {"c"}, "XX  ", {0, 1, 0, 0, "PPPP"}},  // P positions show X
        {"", 4, {"a"}, "X   ", {1, 1, 0, 0, "PXXX"}},
    };
    // None of these scripts has a leaving key, so the row is read while the field is still open.
    // An empty "99-99" field already shows its dash.
    for (const ScreenCase& c : cases) {
        Edit(c.initial, c.width, c.keys, c.options);
        EXPECT_EQ(Row(kRow, kCol, kCol + c.width), c.shown) << Dump();
    }
    // A deleted character leaves the code 0 in the cell the text no longer covers.
    Edit("abcde", 5, {kDel});
    // Reads the raw cell, because the Row texts above show the vacated cells as blanks.
    EXPECT_EQ(m.CellChar(kRow, kCol + 4), 0);
    EXPECT_EQ(m.CellChar(kRow, kCol + 3), 'e');
}

TEST_F(FieldTest, PasswordPositionsKeepTheTypedText) {
    FieldOptions o;
    o.startEmpty = 1;
    o.picture = "PPP";
    EXPECT_EQ(Edit("", 3, {"ab", kEnter}, o), kKeyEnter);
    EXPECT_STREQ(buffer, "ab");
    // The X marks exist only on the screen, also after leaving; the buffer keeps "ab", and the
    // cell that was never typed in stays blank.
    EXPECT_EQ(Row(kRow, kCol, kCol + 3), "XX ");
}

// ---- the keys that leave

TEST_F(FieldTest, LeavingKeysEndTheEditAnywhere) {
    // The two arrays run in parallel, so a key and its code must be added at the same place. Keys
    // with a character return its code; the others return their scan code negated, such as -68 for
    // F10.
    const Key keys[] = {kTab, kCtrlEnter, kEnter, kEsc, kShiftTab, kUp, kPgUp, kDown, kPgDn, kCtrlHome, kCtrlEnd, kF10};
    const KeyCode codes[] = {9, 10, 13, 27, -15, -72, -73, -80, -81, -119, -117, -68};
    for (size_t k = 0; k < sizeof keys / sizeof keys[0]; ++k) {
        EXPECT_EQ(Edit("abc", 5, {"x", keys[k]}), codes[k]);
        EXPECT_STREQ(buffer, "xbc");
        EXPECT_EQ(Edit("abcde", 5, {kEnd, keys[k]}), codes[k]);  // also when full at the end
        EXPECT_STREQ(buffer, "abcde");
    }
    EXPECT_EQ(RefuseBeeps(), 0);
}

TEST_F(FieldTest, KeysWithoutAMeaningAreRefused) {
    // F2, Ctrl-C and Ctrl-PgDn are no characters; the vertical tab is a
    // control code that GetKey passes on.
    EXPECT_EQ(Edit("abc", 5, {kF2, kCtrlC, kCtrlPgDn, Key{0, 11}}), kEditing);
    EXPECT_EQ(Work(), "abc");
    EXPECT_EQ(Last().col, kCol);
    // One beep for each of the four keys.
    EXPECT_EQ(RefuseBeeps(), 4);
}

// ---- help in the middle of an edit

TEST_F(FieldTest, HelpShowsAndTheEditGoesOn) {
    // The script ends while the pop-up is open, so its text can be read from the screen and the
    // edit counts as unfinished.
    Edit("abc", 5, {kRight, kF1});
    ASSERT_EQ(result, kEditing);
    EXPECT_NE(Row(6, 21, 59).find("Field Entry Help"), std::string::npos) << Dump();
    EXPECT_EQ(Last().col, kCol + 1);  // the cursor stays in the field

    // Wipes the pop-up the first run left open and lays down a pattern, so that anything the
    // second pop-up fails to restore shows up.
    for (int r = 6; r <= 18; ++r) Paint(r, 0, std::string(80, '#'), 0x17);
    // Right puts the cursor on the "b", "q" closes the pop-up, and "Z" replaces the "b".
    Edit("abc", 5, {kRight, kF1, "q", "Z", kEnter});
    ASSERT_EQ(result, kKeyEnter);
    EXPECT_STREQ(buffer, "aZc");  // the key that closed the pop-up was dropped
    for (int r = 6; r <= 18; ++r) {
        EXPECT_EQ(Row(r, 0, 80), std::string(80, '#')) << Dump();
        EXPECT_EQ(testing_support::AttrRow(m, r, 20, 22), "17 17");
    }
    EXPECT_EQ(RefuseBeeps(), 0);
}

TEST_F(FieldTest, HelpInTheFullAtEndStateEndsInARefusal) {
    // Esc closes the pop-up here and does not reach the field, so the edit goes on.
    Edit("abcde", 5, {kEnd, kF1, kEsc});
    ASSERT_EQ(result, kEditing);
    EXPECT_EQ(RefuseBeeps(), 1);  // the 0 after the pop-up
    EXPECT_EQ(Last().col, 14);
    // The full state outlasts the help: the next Enter still leaves normally.
    EXPECT_EQ(Edit("abcde", 5, {kEnd, kF1, kEsc, kEnter}), kKeyEnter);
}

// ---- bad arguments

TEST_F(FieldTest, AFieldWithoutACellIsABadArgument) {
    struct Case {
        const char* what;
        int16_t width;
        const char* picture;
    } cases[] = {
        {"width 0", 0, nullptr},
        {"a negative width", -3, nullptr},
        {"an empty picture", 5, ""},
    };
    for (const Case& c : cases) {
        // Both settings are needed: in a valid field startEmpty clears the buffer even without
        // typing, but here "abc" has to survive.
        for (uint8_t startEmpty : {0, 1}) {
            std::string before = Row(kRow, 0, 80);
            std::string colours = testing_support::AttrRow(m, kRow, 0, 80);
            FieldOptions o;
            o.startEmpty = startEmpty;
            o.picture = c.picture;
            // The keys would change the text if they were read. A negative result also proves that
            // the editor returned, since kEditing is positive.
            EXPECT_LT(Edit("abc", c.width, {kDel, "x", kEnter}, o), 0) << c.what;
            EXPECT_STREQ(buffer, "abc") << c.what;
            EXPECT_EQ(Row(kRow, 0, 80), before) << c.what << Dump();
            EXPECT_EQ(testing_support::AttrRow(m, kRow, 0, 80), colours) << c.what;
            // Key codes can be negative too, so the missing snapshots are what tells a rejected
            // call from an edit ended by a key.
            EXPECT_TRUE(snapshots.empty()) << c.what << ": no key is read";
        }
    }
}

// ---- the engine on its own

TEST_F(FieldTest, EditTextEditsAtTheCursor) {
    buffer[0] = 0;
    std::strcpy(buffer, "hi");
    RunSteps({"X", kEnter}, [&] {
        // EditText gets no row or column; it edits from wherever the cursor stands, so the cursor
        // has to be placed first.
        SetCursor(12, 30);
        result = EditText(4, buffer, 0, 1, 0, 0, kKeyF10, nullptr);
        return 0;
    });
    EXPECT_EQ(result, kKeyEnter);
    EXPECT_STREQ(buffer, "Xi");
    // The four cells are columns 30 to 33: "X" replaced the "h", and the rest of the width is
    // blank.
    EXPECT_EQ(Row(12, 30, 34), "Xi  ");
    EXPECT_EQ(m.CellChar(12, 29), ' ');  // no frame
}

}  // namespace
