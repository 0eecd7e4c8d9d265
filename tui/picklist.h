// The pick list: one of a fixed list of texts, chosen inside a bracketed field.
#pragma once

#include <stdint.h>

#include "tui/keyboard.h"

// Returns the key that ended the pick, or -1 without drawing anything for a
// count outside 1 to 255.
KeyCode PickList(int16_t row, int16_t col, int16_t width, uint8_t* choice, int16_t count,
                 const char* const* choices);
