#include "setup/main_screen.h"

#include "pc/pc.h"
#include "setup/main_config.h"
#include "setup/printer/printer_screen.h"
#include "setup/safe_save.h"
#include "tui/cells.h"
#include "tui/globals.h"
#include "tui/image.h"
#include "tui/keyboard.h"
#include "tui/menu.h"
#include "tui/text.h"
#include "tui/video.h"
#include "tui/yesno.h"

ConfigList AvailableConfigs;
uint16_t activeIndex[5];

// "Printer Configuration": the printer screen, then the main screen again
// when the printer screen was shown (Esc at the name prompt leaves the main
// screen as it is).
static int16_t PrinterConfiguration() {
    if (EditPrinterConfiguration()) PaintMainScreen();
    return 32;
}

const MenuItem MainMenu[4] = {
    {1, 3, "Active List", "Add or remove a printer in the current Active Printer List.", EditActivePrinters},
    {1, 19, "Printer Configuration", "Add (create) a new printer configuration or Edit an existing one.",
     PrinterConfiguration},
    {1, 45, "Change Hot Keys", "Change current Hot Key(s).", EditHotKeys},
    {1, 65, "Save & Exit", "Save all configuation data & Exit back to DOS.", SaveAndExit},
};

static const char kTitle[] = "\x10 Quorvex Setup Utility V 1.2 \x11";

enum : int16_t {
    kActiveRow = 7,
    kActiveColumn = 13,
    kHotKeyRow = 9,
    kShiftKeyColumn = 53,
    kSecondKeyColumn = 66,
    kHotKeyWidth = 10,
    kConfigRow = 15,
    kConfigColumn = 3,
    kConfigStep = 11,
    kConfigsPerRow = 7,
};

static char UpperCase(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Byte order of two names, as unsigned bytes.
static int16_t CompareNames(const char* a, const char* b) {
    // The bytes are compared unsigned, so codes above 127 sort after the letters, and the closing
    // NUL is lowest: "EPS" comes before "EPS_RMFX".
    for (;; ++a, ++b) {
        uint8_t x = uint8_t(*a), y = uint8_t(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

// Drive, directory and name of a found file come from DOS's find data area.
static uint8_t findData[pc::kFindDataSize];

static uint32_t FoundSize() {
    uint32_t size = 0;
    // The size is stored lowest byte first, so the loop starts at the highest: bytes 4Dh, 06h, 0,
    // 0 give 6 * 256 + 77 = 1613.
    for (int i = 3; i >= 0; --i) size = size << 8 | findData[pc::kFindSize + i];
    return size;
}

// Appends the found file's base name: cut at the first "." or blank, at most
// 8 characters.
static void TakeFoundName(char* name) {
    const char* found = reinterpret_cast<const char*>(findData + pc::kFindName);
    int16_t n = 0;
    // Stopping at 8 characters leaves at least one byte for the zero fill below, so the name
    // always ends in a NUL; "EPS_RMFX.DRV" gives "EPS_RMFX".
    while (n < kConfigNameSize - 1 && found[n] && found[n] != '.' && found[n] != ' ') {
        name[n] = found[n];
        ++n;
    }
    while (n < kConfigNameSize) name[n++] = 0;
}

void ListPrinterConfigs() {
    ConfigList& list = AvailableConfigs;
    list.count = 0;
    // A save stopped part-way is finished (or dropped) before the files are counted.
    RepairInterruptedSaves();
    // DOS writes each match into this area, so it must be set before the search starts.
    pc::DosSetFindData(findData);
    pc::DosResult found = pc::DosFindFirst("*.DRV", 0);
    // Stopping at 56 names keeps the last of the 57 entries free for the blank one.
    while (found.ok && list.count < kMaxConfigsOnDisk) {
        findData[pc::kFindName + 12] = 0;  // the name is 13 bytes at most
        // count grows only for a file of the right size; the next match overwrites findData, so
        // the name is copied out here.
        if (FoundSize() == kPrinterConfigFileSize) TakeFoundName(list.names[list.count++]);
        found = pc::DosFindNext();
    }
    // Insertion sort: at most 56 names.
    for (int16_t i = 1; i < list.count; ++i) {
        char moving[kConfigNameSize];
        CopyText(moving, list.names[i]);
        int16_t j = i;
        while (j > 0 && CompareNames(list.names[j - 1], moving) > 0) {
            CopyText(list.names[j], list.names[j - 1]);
            --j;
        }
        CopyText(list.names[j], moving);
    }
    // The blank entry is added after the sort, since a blank would sort ahead of letters and
    // digits and the other functions expect it at count - 1.
    for (int16_t k = 0; k < kConfigNameSize; ++k) list.names[list.count][k] = 0;
    list.names[list.count][0] = ' ';
    ++list.count;
    for (int16_t j = 0; j < list.count; ++j) {
        list.choices[j] = list.names[j];
        // Seven names go to a row: entry 9 lands on row 15 + 1 = 16, column 3 + 11 * 2 = 25, and
        // entry 56, the last possible, on row 23.
        PrintAt(int16_t(kConfigRow + j / kConfigsPerRow), int16_t(kConfigColumn + kConfigStep * (j % kConfigsPerRow)),
                list.names[j], kLightGrey, kBlack);
    }
}

int16_t FindPrinterConfig(char* name) {
    const ConfigList& list = AvailableConfigs;
    if (name[0] == 0) return list.count;
    // The slot's name ends at its NUL or after its 9 bytes.
    int16_t length = 0;
    while (length < kActiveSlotSize && name[length]) ++length;
    while (length > 0 && name[length - 1] == ' ') name[--length] = 0;
    // A slot of blanks only has shrunk to length 0 here and does not match the blank entry, which
    // starts with ' ', so it also returns the count.
    for (int16_t j = 0; j < list.count; ++j) {
        const char* entry = list.names[j];
        int16_t i = 0;
        while (i < length && entry[i] && UpperCase(entry[i]) == UpperCase(name[i])) ++i;
        if (i == length && entry[i] == 0) return j;
    }
    return list.count;
}

// The name that an active slot's index selects; the blank entry for an index
// outside the list.
static const char* ActiveName(int16_t k) {
    uint16_t j = activeIndex[k];
    if (j >= uint16_t(AvailableConfigs.count)) j = uint16_t(AvailableConfigs.count - 1);
    return AvailableConfigs.names[j];
}

void ShowActivePrinters() {
    for (int16_t k = 0; k < kActiveSlots; ++k) {
        // The 8 cells are cleared first, or a shorter name would leave the end of the longer one
        // it replaces.
        BlankCells(int16_t(kActiveRow + k), kActiveColumn, 8);
        PrintAt(int16_t(kActiveRow + k), kActiveColumn, ActiveName(k), kWhite, kRed);
    }
    CopyText(mainConfig.currentPrinter(), ActiveName(0));
}

void ShowHotKeys() {
    for (int16_t c = 0; c < 2; ++c) {
        int16_t row = int16_t(kHotKeyRow + c);
        const uint8_t codes[2] = {mainConfig.shiftKey(c), mainConfig.secondKey(c)};
        const int16_t columns[2] = {kShiftKeyColumn, kSecondKeyColumn};
        for (int16_t f = 0; f < 2; ++f) {
            const char* name = ScanCodeName(codes[f]);
            BlankCells(row, columns[f], kHotKeyWidth);
            PrintAt(row, CenterColumn(name, columns[f], kHotKeyWidth), name, kWhite, kRed);
        }
    }
}

void PaintMainScreen() {
    ShowImage(mainScreen);
    PrintAt(0, CenterColumn(kTitle, 0, 80), kTitle, kYellow, kBlue);
    ListPrinterConfigs();
    uint16_t blank = uint16_t(AvailableConfigs.count - 1);
    for (int16_t k = 0; k < kActiveSlots; ++k) activeIndex[k] = blank;
    int16_t next = 0;
    // Slots whose file is not found are dropped and the rest close up: found, missing, found and
    // two empty slots give two filled indices and then three blank ones. The slot names in
    // mainConfig stay, apart from trimmed blanks.
    for (int16_t k = 0; k < kActiveSlots; ++k) {
        int16_t j = FindPrinterConfig(mainConfig.activeSlot(k));
        if (j < AvailableConfigs.count) activeIndex[next++] = uint16_t(j);
    }
    ShowActivePrinters();
    ShowHotKeys();
}

int16_t SaveAndExit() {
    SaveMainConfig();
    return -1;
}

void MainMenuLoop() {
    PaintMainScreen();
    BlockCursor();
    for (;;) {
        int16_t result = RunMenu(&kMenuStyle, 4, MainMenu);
        if (result == -1) break;
        if (result == 27 && ConfirmExitWithoutSaving()) break;
    }
    // Both ways out of the loop come here, so the cursor set by BlockCursor is undone.
    NormalCursor();
}
