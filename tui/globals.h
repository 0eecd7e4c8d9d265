// State of the setup utility that its display layer reads: the two switches
// of the command line and the two screen buffers start-up allocates.
#pragma once

#include <stdint.h>

extern uint8_t monochromeMode;    // 255 after /B: colours map to black and white
extern uint8_t ledgerlyNotation;  // 1 after /F: escape sequences in the Ledgerly notation
extern uint16_t* imageBuffer;     // 2000 cells: every decoded screen image
extern uint16_t* saveBuffer;      // 2000 cells: the second half holds what a help pop-up covers

enum : uint16_t { kScreenCells = 2000, kScreenBytes = 4000 };
