// The three editors of the printer configuration submenu.  Each works on the
// in-memory record, keeps a copy of what it edits (Esc puts it back, F10
// keeps the changes) and returns 32 so that the submenu goes on.
#pragma once

#include <stdint.h>

#include "tui/keyboard.h"

// "Port Parms": the port and its location or serial settings on row 7.
int16_t EditPortParameters();

// "Style Codes": names and escape sequences of the twenty styles.
int16_t EditStyleCodes();
// Moves the style cursor for Up, Down, PgUp and PgDn, showing the other page
// when the cursor crosses to it; false for any other key.
bool MoveStyleCursor(KeyCode key, int16_t* i);
// Beeps and shows a reading error on row 23, saving rows 23 and 24 first.
void ShowParseError(const char* message);
// Drops the empty styles, closes the gaps and sets the end marker.
void CompactStyles();

// "Translation Table": the 256 entries, 64 to a page.
int16_t EditTranslationTable();
void ShowTranslationPage(int16_t base);
