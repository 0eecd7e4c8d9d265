/*
 * Turns a keyboard make code into its display name by direct table lookup, with a bounds check in
 * front.
 */
#include "setup/scan_codes.h"

// An entry's position is its make code, eight to a row: "Alt" opens the eighth row as 56, so "F1"
// is 59. A dropped entry would still compile, shift the later names and leave a null pointer last.
const char* const ScanCodeNames[kScanCodeNameCount] = {
    "",          "Escape",    "1",         "2",         "3",         "4",        "5",         "6",
    "7",         "8",         "9",         "0",         "-",         "=",        "BackSpace", "Tab",
    "Q",         "W",         "E",         "R",         "T",         "Y",        "U",         "I",
    "O",         "P",         "[",         "]",         "Enter",     "Ctrl",     "A",         "S",
    "D",         "F",         "G",         "H",         "J",         "K",        "L",         ";",
    "'",         "`",         "LeftShift", "\\",        "Z",         "X",        "C",         "V",
    "B",         "N",         "M",         ",",         ".",         "/",        "RghtShift", "PrtScr",
    "Alt",       "SpaceBar",  "CapsLock",  "F1",        "F2",        "F3",       "F4",        "F5",
    "F6",        "F7",        "F8",        "F9",        "F10",       "NumLock",  "ScrolLock", "Home",
    "UpArrow",   "PgUp",      "GrayMinus", "LeftArrow", "NumPad 5",  "RghtArrow", "GrayPlus", "End",
    "DownArrow", "PgDn",      "Insert",    "Delete",
};

// The code is unsigned, so the upper bound is enough: 83 gives "Delete", 84 the empty string,
// never null.
const char* ScanCodeName(uint8_t code) { return code < kScanCodeNameCount ? ScanCodeNames[code] : ""; }
