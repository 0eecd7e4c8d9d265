// The pick list: one of a fixed list of texts, chosen inside a bracketed,
// highlighted field.  Keys step through the list or pick a choice by its
// first character; the leaving keys accept it and Esc abandons the change.
#include "tui/picklist.h"

#include "tui/cells.h"
#include "tui/field.h"
#include "tui/help.h"
#include "tui/video.h"

namespace {

bool IsAccepting(KeyCode key) {
    return key == kKeyTab || key == kKeyEnter || key == kKeyShiftTab || key == kKeyUp || key == kKeyDown ||
           key == kKeyF10;
}

bool PicksByFirstCharacter(KeyCode key) {
    return key == ' ' || (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
}

}  // namespace

KeyCode PickList(int16_t row, int16_t col, int16_t width, uint8_t* choice, int16_t count,
                 const char* const* choices) {
    // The choice is one byte: a list of no choice or of more than 255 is a
    // bad argument, and nothing is drawn.
    if (choice == nullptr || choices == nullptr || count < 1 || count > 255) return -1;
    helpTopic = kHelpField;
    // A choice outside the list starts the list at its first choice (and is
    // what Esc shows again; the caller's value itself stays untouched).
    uint8_t start = *choice;
    if (start >= count) start = 0;
    uint8_t sel = start;

    BlockCursor();
    FieldFrame frame;
    OpenFieldFrame(row, col, width, &frame);

    KeyCode key;
    for (;;) {
        BlankCells(row, col, width);
        PrintAt(row, col, choices[sel], kBlack, kLightGrey);
        SetCursor(row, col);

        do {
            key = GetKey();
        } while (key == 0);
        if (key >= 'a' && key <= 'z') key = KeyCode(key - 'a' + 'A');

        if (PicksByFirstCharacter(key)) {
            int16_t found = -1;
            for (int16_t k = 0; k < count && found < 0; ++k)
                if (uint8_t(choices[k][0]) == key) found = k;
            if (found >= 0) {
                sel = uint8_t(found);
                continue;
            }
        }
        if (IsAccepting(key)) {
            *choice = sel;
            break;
        }
        if (key == kKeyEsc) {
            sel = start;
            break;
        }
        if (key == kKeyLeft || key == '-')
            sel = uint8_t(sel == 0 ? count - 1 : sel - 1);
        else
            sel = uint8_t(sel + 1 >= count ? 0 : sel + 1);
    }

    // The surroundings and the text come back in the colours of the right neighbour.
    CloseFieldFrame(row, col, width, &frame);
    BlankCells(row, col, width);
    PrintAt(row, col, choices[sel], frame.rightFg, frame.rightBg);
    return key;
}
