// The yes/no answer field: answers, leaving keys, refused keys, help.
#include <gtest/gtest.h>

#include <string>

#include "tests/tui/widget_fixture.h"
#include "tui/yesno.h"

using namespace widget_testing;

namespace {

// The tests put AskYesNo on a fixed cell of the simulated screen and feed it scripted keys through
// the fixture's RunSteps. Ask resets the inputs, runs one question and leaves the returned key
// code in result and the stored answer in answer. An answer of 1 shows as Y, 0 as a blank and
// other values as N. Refusal beeps add up on the machine throughout a test, so counts for a single
// question have to be taken as differences.
const int kRow = 22, kCol = 40;

struct YesNoTest : WidgetFixture {
    KeyCode result = 0;
    int16_t answer = 0;

    // Returns 0 when AskYesNo came back and -1 when it was still waiting after the last key. In
    // the second case result keeps its preset value.
    int Ask(int16_t initial, const Script& keys, uint8_t beepOnError = 1, int16_t fg = 14, int16_t bg = 1,
            KeyCode exitKey = kKeyEnter) {
        answer = initial;
        // No test expects 1000, so a question that never returned cannot pass for one that did.
        result = 1000;
        // A run may stop with help still open; the next question starts with the flag cleared.
        helpBusy = 0;
        return RunSteps(keys, [&] {
            SetCursor(kRow, kCol);
            result = AskYesNo(&answer, beepOnError, fg, bg, exitKey);
            return 0;
        });
    }
};

// A result of 1 or 2 is a typed answer, other positive values are character codes and negative
// ones are extended keys. For x, 1, space, y from answer 2, three keys are refused, then y stores
// 1 and returns 1.
struct YesNoCase {
    const char* what;
    int16_t initial;
    Script keys;
    KeyCode result;
    int16_t answer;
    char shown;
    int refusals;
    uint8_t beepOnError;
};

TEST_F(YesNoTest, Cases) {
    const YesNoCase cases[] = {
        {"Enter, the exit key, keeps N", 2, {kEnter}, 13, 2, 'N', 0, 1},
        {"y answers yes", 2, {"y"}, 1, 1, 'Y', 0, 1},
        {"Y answers yes", 0, {"Y"}, 1, 1, 'Y', 0, 1},
        {"n answers no", 1, {"n"}, 2, 2, 'N', 0, 1},
        {"Esc and Tab are refused while N shows", 2, {kEsc, kTab, kEnter}, 13, 2, 'N', 2, 1},
        {"refused quietly without beepOnError", 2, {kEsc, kTab, "x", kEnter}, 13, 2, 'N', 0, 0},
        {"other characters are refused", 2, {"x", "1", " ", "y"}, 1, 1, 'Y', 3, 1},
        {"Down leaves with the answer unchanged", 2, {kDown}, -80, 2, 'N', 0, 1},
        {"any extended key leaves while Y shows", 1, {kF2}, -60, 1, 'Y', 0, 1},
        {"Ctrl-C leaves as an extended key", 1, {kCtrlC}, -3, 1, 'Y', 0, 1},
        {"Tab with a blank shown leaves unanswered", 0, {kTab}, 9, 0, ' ', 0, 1},
        {"Ctrl-Enter with a blank shown", 0, {kCtrlEnter}, 10, 0, ' ', 0, 1},
        {"Down with a blank shown", 0, {kDown}, -80, 0, ' ', 0, 1},
        {"Esc with a blank shown is refused", 0, {kEsc, kEnter}, 13, 0, ' ', 1, 1},
        {"another value shows N and is kept", 7, {kEnter}, 13, 7, 'N', 0, 1},
        {"and a leaving key keeps it too", 7, {kUp}, -72, 7, 'N', 0, 1},
    };
    for (const YesNoCase& c : cases) {
        int before = RefuseBeeps();
        EXPECT_EQ(Ask(c.initial, c.keys, c.beepOnError), 0) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(m.CellChar(kRow, kCol), uint8_t(c.shown)) << c.what << Dump();
        EXPECT_EQ(RefuseBeeps() - before, c.refusals) << c.what;
    }
}

TEST_F(YesNoTest, ALeavingKeyWithABlankShownClearsTheAnswer) {
    // Every leaving key, with the answer 0 shown as a blank.
    const Key keys[] = {kTab, kCtrlEnter, kEnter, kShiftTab, kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn,
                        kCtrlHome, kCtrlPgDn, kCtrlEnd, kCtrlPgUp};
    const KeyCode codes[] = {9, 10, 13, -15, -71, -72, -73, -75, -77, -79, -80, -81, -119, -118, -117, -132};
    for (size_t k = 0; k < sizeof keys / sizeof keys[0]; ++k) {
        // F10 is the exit key here, so Enter leaves because a blank is shown, not because it is
        // the exit key.
        EXPECT_EQ(Ask(0, {keys[k]}, 1, 14, 1, kKeyF10), 0);
        EXPECT_EQ(result, codes[k]) << k;
        EXPECT_EQ(answer, 0) << k;
    }
    // With N shown only the exit key and the extended keys leave.
    EXPECT_EQ(Ask(2, {kTab, kCtrlEnter, kEnter, kF10}, 1, 14, 1, kKeyF10), 0);
    EXPECT_EQ(result, kKeyF10);
    EXPECT_EQ(answer, 2);
    // Tab, Ctrl-Enter and Enter are refused; the loop above adds no beeps, since its keys all
    // leave.
    EXPECT_EQ(RefuseBeeps(), 3);
}

TEST_F(YesNoTest, ShowsTheAnswerInItsColoursUnderAStillCursor) {
    monochromeMode = 255;  // the field maps no colours: the caller chooses them
    // With no keys the run stops at the first wait, when the field is already drawn.
    EXPECT_EQ(Ask(2, {}), -1);
    EXPECT_EQ(m.CellChar(kRow, kCol), 'N');
    // Background 1 in the high four bits and foreground 14 in the low four give 0x1E.
    EXPECT_EQ(m.CellAttr(kRow, kCol), 0x1E);
    // The next cell keeps its attribute: the field colours one cell.
    EXPECT_EQ(m.CellAttr(kRow, kCol + 1), 0x07);
    EXPECT_EQ(m.CursorRow(), kRow);
    EXPECT_EQ(m.CursorColumn(), kCol);

    EXPECT_EQ(Ask(2, {"y"}, 1, 142, 0), 0);  // blinking yellow on black
    EXPECT_EQ(m.CellChar(kRow, kCol), 'Y');
    // 142 is 0x8E, colour 14 with the blink bit already in it.
    EXPECT_EQ(m.CellAttr(kRow, kCol), 0x8E);
    EXPECT_EQ(m.CursorColumn(), kCol);
}

TEST_F(YesNoTest, HelpEndsTheQuestionWithNothing) {
    helpTopic = kHelpMenu;
    // The script ends while help is up, which leaves its window on the screen to be looked at.
    EXPECT_EQ(Ask(2, {kF1}), -1);
    EXPECT_NE(Row(9, 20, 60).find("Menu Help"), std::string::npos) << Dump();
    // Esc closes help and the question then returns 0 at once, without waiting for another key.
    EXPECT_EQ(Ask(2, {kF1, kEsc}), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer, 2);
    // A character the key reader refuses also gives 0.
    EXPECT_EQ(Ask(2, {Key{30, 1}}), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer, 2);
}

}  // namespace
