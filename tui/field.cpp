// The field entry editor.
//
// The editor overwrites: a typed character replaces the one under the cursor,
// and Ins opens a blank.  A picture restricts each position to a class of
// characters ("9" digits, "A" letters, "X" and "P" any printable character,
// "P" shown as "X") or fills in a fixed character by itself.
//
// The edit position j runs from 0 to the text length i, which never exceeds
// the field width W.  The screen cursor stands on the cell of j, except when
// the field is full and j stands after its last character ("full at the
// end"): then it stays on the last cell, since the cell after it is the
// closing bracket.
#include "tui/field.h"

#include "tui/cells.h"
#include "tui/help.h"
#include "tui/text.h"
#include "tui/video.h"

char fieldWork[80];

namespace {

// The working copy holds 80 bytes with the terminating NUL.
const int16_t kMaxWidth = 79;

struct FieldState {
    int16_t row, col;      // screen position of the field's first cell
    int16_t width;         // W
    int16_t length;        // i
    int16_t pos;           // j
    uint8_t changed;       // the text was edited: it goes back to the caller
    uint8_t beepOnError;
    const char* picture;   // null for a free-text field
};

FieldState field;

bool IsDigit(int16_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(int16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Letters, digits, punctuation and the space: every printable character.
bool IsPrintable(int16_t c) { return c >= 32 && c <= 126; }

// For the word moves: the space, the control codes and, as a signed byte,
// every code from 128 on.
bool IsWordBlank(char c) { return int8_t(c) <= 32; }

bool IsInputClass(char p) { return p == '9' || p == 'A' || p == 'X' || p == 'P'; }

bool FixedAt(int16_t k) {
    return field.picture != nullptr && k >= 0 && k < field.width && !IsInputClass(field.picture[k]);
}

bool HasChar(int16_t k) { return k >= 0 && k < 80 && fieldWork[k] != 0; }

bool FullAtEnd() { return field.length == field.width && field.pos == field.width; }

// The character as the field shows it: a "P" position hides it behind an X.
uint8_t Shown(int16_t k, char c) {
    if (field.picture != nullptr && k < field.width && field.picture[k] == 'P') return 'X';
    return uint8_t(c);
}

void Place(int16_t k) { SetCursor(field.row, int16_t(field.col + k)); }

void ShowAt(int16_t k, uint8_t c) {
    Place(k);
    RepeatChar(1, c);
}

// Puts the screen cursor where the edit position shows.
void SyncCursor() {
    int16_t k = field.pos;
    if (FullAtEnd() && k > 0) k = int16_t(field.width - 1);
    Place(k);
}

void Refuse() {
    if (field.beepOnError) RefuseBeep();
}

// One position right, over the fixed characters of a picture that are filled in.
void StepRight() {
    ShowAt(field.pos, Shown(field.pos, fieldWork[field.pos]));
    ++field.pos;
    while (field.picture != nullptr && FixedAt(field.pos) && HasChar(field.pos)) {
        ShowAt(field.pos, Shown(field.pos, fieldWork[field.pos]));
        ++field.pos;
    }
}

// One position left, over the fixed characters of a picture.
void StepLeft() {
    --field.pos;
    while (field.picture != nullptr && field.pos > 0 && FixedAt(field.pos)) --field.pos;
}

// Shows the text again from position k on; the cell the text no longer
// covers (the one at the text's length) receives the code 0.
void ShowTail(int16_t k, int16_t vacated) {
    for (; k < field.length; ++k) ShowAt(k, Shown(k, fieldWork[k]));
    if (vacated >= 0) ShowAt(vacated, 0);
}

void MoveRight() {
    if (field.picture == nullptr && field.pos == field.length && field.pos < field.width) {
        // A space is appended to reach the position; it is not an edit.
        fieldWork[field.pos] = ' ';
        ++field.length;
    }
    if (field.pos == field.width - 1 || !HasChar(field.pos))
        Refuse();
    else
        StepRight();
    // The last character is never a resting place in a full field.
    if (field.pos == field.width - 1 && HasChar(field.pos)) StepRight();
}

void MoveLeft() {
    if (FullAtEnd()) StepLeft();
    if (field.pos == 0)
        Refuse();
    else
        StepLeft();
}

void ToEnd() {
    while (HasChar(field.pos)) {
        ShowAt(field.pos, Shown(field.pos, fieldWork[field.pos]));
        ++field.pos;
    }
}

void WordLeft() {
    if (field.pos == 0) return;
    --field.pos;
    while (field.pos > 0 && IsWordBlank(fieldWork[field.pos])) --field.pos;
    while (field.pos > 0 && !IsWordBlank(fieldWork[field.pos - 1])) --field.pos;
}

void WordRight() {
    if (!HasChar(field.pos) || !HasChar(int16_t(field.pos + 1))) return;
    char passed;
    do {
        passed = fieldWork[field.pos];
        ShowAt(field.pos, Shown(field.pos, passed));
        ++field.pos;
    } while (HasChar(field.pos) && !IsWordBlank(passed));
}

void DropLast() {
    --field.length;
    fieldWork[field.length] = 0;
}

void DeleteBack() {
    if (field.length == 0 || field.pos == 0) {
        Refuse();
        return;
    }
    if (field.pos == field.length) {
        --field.pos;
        // Going back over fixed characters drops them from the text; they stay on the screen.
        while (field.picture != nullptr && FixedAt(field.pos) && field.pos > 0) {
            --field.pos;
            DropLast();
        }
        ShowAt(field.pos, ' ');
        DropLast();
        field.changed = 1;
        return;
    }
    if (field.picture != nullptr) return;
    --field.pos;
    for (int16_t k = field.pos; k < field.length; ++k) fieldWork[k] = fieldWork[k + 1];
    --field.length;
    ShowTail(field.pos, field.length);
    field.changed = 1;
}

void DeleteHere() {
    if (field.picture != nullptr) return;
    if (FullAtEnd()) StepLeft();
    if (field.pos == field.width || !HasChar(field.pos)) {
        Refuse();
        return;
    }
    for (int16_t k = field.pos; k < field.length; ++k) fieldWork[k] = fieldWork[k + 1];
    --field.length;
    ShowTail(field.pos, field.length);
    field.changed = 1;
}

void InsertBlank() {
    if (field.picture != nullptr) return;
    if (field.length >= field.width) {
        Refuse();
        return;
    }
    for (int16_t k = field.length; k > field.pos; --k) fieldWork[k] = fieldWork[k - 1];
    fieldWork[field.pos] = ' ';
    ++field.length;
    ShowTail(field.pos, -1);
    field.changed = 1;
}

bool IsLeavingKey(KeyCode key) {
    switch (key) {
    case kKeyTab: case kKeyCtrlEnter: case kKeyEnter: case kKeyEsc: case kKeyShiftTab:
    case kKeyUp: case kKeyPgUp: case kKeyDown: case kKeyPgDn: case kKeyCtrlHome: case kKeyCtrlEnd:
        return true;
    default:
        return false;
    }
}

// The keys that go on when the field is full and the edit position stands
// after its last character; everything else would write past the field.
bool GoesOnWhenFull(KeyCode key, KeyCode exitKey) {
    switch (key) {
    case kKeyBackspace: case kKeyTab: case kKeyCtrlEnter: case kKeyEnter: case kKeyEsc: case kKeyShiftTab:
    case kKeyHome: case kKeyUp: case kKeyPgUp: case kKeyLeft: case kKeyDown: case kKeyPgDn: case kKeyDel:
    case kKeyCtrlLeft: case kKeyCtrlEnd: case kKeyCtrlHome:
        return true;
    default:
        return key == exitKey;
    }
}

// W: the width, shortened to the picture's length in a picture field and to
// what the working copy holds.  Below 1 there is no field to edit.
int16_t FieldWidth(int16_t width, const char* picture) {
    int16_t w = width;
    if (picture != nullptr) {
        int16_t pictureLength = TextLength(picture);
        if (pictureLength < w) w = pictureLength;
    }
    if (w > kMaxWidth) w = kMaxWidth;
    return w;
}

KeyCode Leave(char* text, KeyCode key) {
    if (field.changed) {
        int16_t k = 0;
        do {
            text[k] = fieldWork[k];
        } while (fieldWork[k++] != 0);
    }
    return key;
}

}  // namespace

KeyCode EditText(int16_t width, char* text, uint8_t startEmpty, uint8_t beepOnError, uint8_t exitWhenFull,
                 uint8_t upperCase, KeyCode exitKey, const char* picture) {
    // A field without a cell (width below 1, or an empty picture) is a bad
    // argument: nothing is touched, neither the screen nor the caller's buffer.
    int16_t w = FieldWidth(width, picture);
    if (w < 1) return -1;
    for (int16_t k = 0; k < 80; ++k) fieldWork[k] = 0;

    field.row = videoState.cursorRow;
    field.col = videoState.cursorColumn;
    field.width = w;
    field.length = 0;
    field.pos = 0;
    field.changed = 0;
    field.beepOnError = beepOnError;
    field.picture = picture;

    RepeatChar(w, ' ');
    if (startEmpty) {
        for (int16_t k = 0; k <= w; ++k) text[k] = 0;
    } else {
        // A text longer than the field is taken only as far as the field reaches.
        int16_t n = 0;
        while (n < w && text[n] != 0) {
            fieldWork[n] = text[n];
            ShowAt(n, Shown(n, text[n]));
            ++n;
        }
        field.length = n;
    }
    for (int16_t k = 0; k < w; ++k)
        if (FixedAt(k)) ShowAt(k, uint8_t(picture[k]));
    Place(0);

    for (;;) {
        uint8_t fixed = 0;
        KeyCode key;
        if (FixedAt(field.pos))
            key = uint8_t(picture[field.pos]);
        else
            key = GetKey();

        if (FullAtEnd() && !GoesOnWhenFull(key, exitKey)) {
            Refuse();
            SyncCursor();
            continue;
        }
        if (key == 0) continue;
        if (IsLeavingKey(key)) return Leave(text, key);

        switch (key) {
        case kKeyRight: MoveRight(); break;
        case kKeyLeft: MoveLeft(); break;
        case kKeyHome: field.pos = 0; break;
        case kKeyEnd: ToEnd(); break;
        case kKeyCtrlLeft: WordLeft(); break;
        case kKeyCtrlRight: WordRight(); break;
        case kKeyBackspace: DeleteBack(); break;
        case kKeyDel: DeleteHere(); break;
        case kKeyIns: InsertBlank(); break;
        default: {
            // Character entry.
            if (key == exitKey) return Leave(text, key);
            KeyCode c = key;
            if (picture != nullptr) {
                char p = picture[field.pos];
                bool fits;
                if (p == '9')
                    fits = IsDigit(c);
                else if (p == 'A')
                    fits = IsLetter(c);
                else if (p == 'X' || p == 'P')
                    fits = IsPrintable(c);
                else {
                    c = uint8_t(p);
                    fixed = 1;
                    fits = true;
                }
                if (!fits) {
                    Refuse();
                    break;
                }
            }
            if (c < 32 || c > 127) {
                Refuse();
                break;
            }
            if (upperCase && c >= 'a' && c <= 'z') c = KeyCode(c - 'a' + 'A');
            ShowAt(field.pos, Shown(field.pos, char(c)));
            if (field.pos == field.length) ++field.length;
            fieldWork[field.pos] = char(c);
            ++field.pos;
            if (!fixed) field.changed = 1;
            if (exitWhenFull && FullAtEnd()) {
                SyncCursor();
                return Leave(text, c);
            }
            break;
        }
        }
        SyncCursor();
    }
}

KeyCode EditField(int16_t row, int16_t col, int16_t width, char* text, uint8_t startEmpty, uint8_t beepOnError,
                  uint8_t exitWhenFull, uint8_t upperCase, KeyCode exitKey, const char* picture) {
    if (FieldWidth(width, picture) < 1) return -1;
    helpTopic = kHelpField;
    BlockCursor();

    FieldFrame frame;
    OpenFieldFrame(row, col, width, &frame);
    SetCursor(row, col);
    KeyCode key = EditText(width, text, startEmpty, beepOnError, exitWhenFull, upperCase, exitKey, picture);
    CloseFieldFrame(row, col, width, &frame);
    return key;
}

void OpenFieldFrame(int16_t row, int16_t col, int16_t width, FieldFrame* frame) {
    int16_t leftFg, leftBg;
    SetCursor(row, int16_t(col - 1));
    ReadCell(&frame->leftChar, &leftFg, &leftBg);
    PutChar('[', leftFg, leftBg);
    ColourArea(row, col, row, int16_t(col + width - 1), kBlack, kLightGrey);
    SetCursor(row, int16_t(col + width));
    ReadCell(&frame->rightChar, &frame->rightFg, &frame->rightBg);
    PutChar(']', frame->rightFg, frame->rightBg);
}

void CloseFieldFrame(int16_t row, int16_t col, int16_t width, const FieldFrame* frame) {
    PutCharAt(row, int16_t(col - 1), frame->leftChar, frame->rightFg, frame->rightBg);
    ColourArea(row, col, row, int16_t(col + width - 1), frame->rightFg, frame->rightBg);
    PutCharAt(row, int16_t(col + width), frame->rightChar, frame->rightFg, frame->rightBg);
}
