// The yes/no answer field.
#pragma once

#include <stdint.h>

#include "tui/keyboard.h"

KeyCode AskYesNo(int16_t* answer, uint8_t beepOnError, int16_t fg, int16_t bg, KeyCode exitKey);

// Asks "Exit WITHOUT SAVING (Y/N)? : " on row 3 (the main screen's and the
// printer screen's description line), after a beep; true when the answer is
// Y.  The row is blank again afterwards.
bool ConfirmExitWithoutSaving();
