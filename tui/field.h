// The field entry editor: one-line text and picture fields.
#pragma once

#include <stdint.h>

#include "tui/keyboard.h"

extern char fieldWork[80];

// The brackets and highlight around a field (shared by the pick list): "[" and
// "]" in the colours of the cells they cover, the field in black on light grey.
// Closing puts the covered characters back and colours the field, all in the
// right neighbour's colours.
struct FieldFrame {
    uint8_t leftChar, rightChar;
    int16_t rightFg, rightBg;
};
void OpenFieldFrame(int16_t row, int16_t col, int16_t width, FieldFrame* frame);
void CloseFieldFrame(int16_t row, int16_t col, int16_t width, const FieldFrame* frame);

// Both return the key that ended the edit, or -1 without touching anything
// when the field has no cell (a width below 1 or an empty picture).
KeyCode EditField(int16_t row, int16_t col, int16_t width, char* text, uint8_t startEmpty, uint8_t beepOnError,
                  uint8_t exitWhenFull, uint8_t upperCase, KeyCode exitKey, const char* picture);
KeyCode EditText(int16_t width, char* text, uint8_t startEmpty, uint8_t beepOnError, uint8_t exitWhenFull,
                 uint8_t upperCase, KeyCode exitKey, const char* picture);
