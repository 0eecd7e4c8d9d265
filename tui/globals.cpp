/*
 * Defines the shared display switches and screen buffers, zero or null at first.
 */
#include "tui/globals.h"

uint8_t monochromeMode = 0;
uint8_t ledgerlyNotation = 0;
uint16_t* imageBuffer = nullptr;
uint16_t* saveBuffer = nullptr;
