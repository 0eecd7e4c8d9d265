// The main screen and the main menu: the active printer list, the hot keys,
// the printer configurations available in the current directory, the exit
// confirmation and "Save & Exit".
#pragma once

#include <stdint.h>

#include "setup/scan_codes.h"
#include "tui/menu.h"

enum : int16_t {
    kMaxConfigsOnDisk = 56,       // names taken from the directory at most
    kMaxAvailableConfigs = 57,    // those and the blank entry
    kConfigNameSize = 9,          // a base name of at most 8 characters and its NUL
    kPrinterConfigFileSize = 1613,
};

// The printer configurations found in the current directory, sorted, and
// after them the blank entry (a single blank).  count is 1 to 57; choices[j]
// points at names[j], as the pick list takes them.
struct ConfigList {
    int16_t count;
    char names[kMaxAvailableConfigs][kConfigNameSize];
    const char* choices[kMaxAvailableConfigs];
};
extern ConfigList AvailableConfigs;

// The entry of AvailableConfigs each of the five active slots shows; a slot
// that shows nothing holds the index of the blank entry.  Filled slots first.
extern uint16_t activeIndex[5];

// The main menu's four items, in display order.
extern const MenuItem MainMenu[4];

// Draws the whole main screen and refreshes AvailableConfigs, activeIndex and
// the currentPrinter field of mainConfig.
void PaintMainScreen();
// Rebuilds AvailableConfigs from the *.DRV files of exactly 1613 bytes and
// draws it.
void ListPrinterConfigs();
// The index of the entry of AvailableConfigs that the active slot names, or
// the count when none does.  name is a 9-byte slot of activePrinters: trailing
// blanks are removed in the slot itself, and nothing past its 9 bytes is read.
int16_t FindPrinterConfig(char* name);
// Draws the five active slots and copies the first one's name into
// currentPrinter (a single blank when the list is empty).
void ShowActivePrinters();
// Draws the names of the four hot-key scan codes.
void ShowHotKeys();
// The handler of "Save & Exit": writes "Quorvex.CFG" and ends the main menu.
int16_t SaveAndExit();

// Paints the main screen and runs the main menu until "Save & Exit" or a
// confirmed "Exit WITHOUT SAVING".
void MainMenuLoop();

// The handlers of "Active List" and "Change Hot Keys"; both return 32.
int16_t EditActivePrinters();
int16_t EditHotKeys();

// Raw keyboard capture of the hot key editor.
// Waits for the next whole key from the keyboard controller (a release
// included) through a keyboard interrupt handler installed meanwhile: gives
// the key's last byte, and its prefix (0, E0h, or E1h for Pause) in *prefix
// when prefix is not null.
uint8_t CaptureScanCode(uint8_t* prefix = nullptr);
// Pulses the keyboard acknowledge line (bit 7 of port 61h).
void KeyboardAcknowledge();
// The body of the temporary INT 9 handler.
void CaptureHandlerBody();
