// The names of the keyboard's make codes, as the hot keys show them: shared
// by the main screen's hot-key editor and the tools that read and write the
// configuration as text.
#pragma once

#include <stdint.h>

enum : int16_t { kScanCodeNameCount = 84 };  // make codes 0 to 83 have names

// Key names of the make codes 0 to 83 (0 has an empty name).
extern const char* const ScanCodeNames[kScanCodeNameCount];
// The name shown for a stored scan code: its ScanCodeNames entry, and an empty
// name for a code beyond the table (a loaded record may hold one).
const char* ScanCodeName(uint8_t code);
