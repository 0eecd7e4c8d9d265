// The yes/no answer field.
#pragma once

#include <stdint.h>

#include "tui/keyboard.h"

KeyCode AskYesNo(int16_t* answer, uint8_t beepOnError, int16_t fg, int16_t bg, KeyCode exitKey);
