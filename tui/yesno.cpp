// The yes/no answer field: one cell under the cursor showing the answer,
// taking Y or N.
#include "tui/yesno.h"

#include "tui/cells.h"
#include "tui/globals.h"
#include "tui/text.h"

namespace {

bool IsLeavingKey(KeyCode key) {
    switch (key) {
    case kKeyTab: case kKeyCtrlEnter: case kKeyEnter: case kKeyShiftTab: case kKeyHome: case kKeyUp:
    case kKeyPgUp: case kKeyLeft: case kKeyRight: case kKeyEnd: case kKeyDown: case kKeyPgDn:
    case kKeyCtrlHome: case kKeyCtrlPgDn: case kKeyCtrlEnd: case kKeyCtrlPgUp:
        return true;
    default:
        return false;
    }
}

}  // namespace

KeyCode AskYesNo(int16_t* answer, uint8_t beepOnError, int16_t fg, int16_t bg, KeyCode exitKey) {
    uint8_t shown = *answer == 0 ? ' ' : *answer == 1 ? 'Y' : 'N';
    PutCell(shown, fg, bg);
    for (;;) {
        KeyCode key = GetKey();
        if (key == 0) return 0;
        if (key == 'y') key = 'Y';
        if (key == 'n') key = 'N';
        if (key == 'Y') {
            RepeatCell(1, 'Y', fg, bg);
            *answer = 1;
            return 1;
        }
        if (key == 'N') {
            RepeatCell(1, 'N', fg, bg);
            *answer = 2;
            return 2;
        }
        // With no answer shown, moving on leaves the question unanswered.
        if (shown == ' ' && IsLeavingKey(key)) {
            *answer = 0;
            return key;
        }
        if (key == exitKey || key < 0) return key;
        if (beepOnError) RefuseBeep();
    }
}

// The exit question in one colour pair, yellow on blue: the question
// blinking, its answer steady (the answer field maps no colours, so they take
// their black-and-white form here, as the question's does in PrintAt).
static const char kExitPrompt[] = "Exit WITHOUT SAVING (Y/N)? : ";
enum : int16_t { kExitColour = kYellow, kExitBackground = kBlue, kBlinking = 128 };

bool ConfirmExitWithoutSaving() {
    ErrorBeep();
    BlankCells(3, 1, 78);
    PrintAt(3, CenterColumn(kExitPrompt, 0, 80), kExitPrompt, kBlinking + kExitColour, kExitBackground);
    int16_t fg = kExitColour, bg = kExitBackground;
    if (monochromeMode) MonoColours(&fg, &bg);
    int16_t answer = 2;
    AskYesNo(&answer, 1, fg, bg, kKeyEnter);
    BlankCells(3, 1, 78);
    return answer == 1;
}
