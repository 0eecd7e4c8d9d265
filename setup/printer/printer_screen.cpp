/*
 * Runs a visit to one printer configuration, from the name prompt to saving or abandoning it, and
 * draws its screen. The record stays in printerConfig while the submenu's editors change it, and
 * only the submenu's "Exit" writes it to its file. The drawing functions read printerConfig,
 * styleTexts and configPath, so these must be filled before the first paint.
 */
#include "setup/printer/printer_screen.h"

#include "setup/printer/notation.h"
#include "setup/printer/printer_config.h"
#include "setup/printer/printer_editors.h"
#include "tui/cells.h"
#include "tui/field.h"
#include "tui/globals.h"
#include "tui/image.h"
#include "tui/keyboard.h"
#include "tui/text.h"
#include "tui/yesno.h"

// "Exit": the record reaches its file, and the submenu ends.
static int16_t ExitPrinterConfig() {
    SavePrinterConfig();
    // EditPrinterConfiguration leaves at once on -1; another result brings up the exit
    // confirmation.
    return -1;
}

const MenuItem PrinterConfigMenu[kPrinterConfigMenuItems] = {
    {1, 8, "Port Parms", "Change the printer output port or serial parms.", EditPortParameters},
    {1, 25, "Style Codes", "Add or change the printer style names and codes.", EditStyleCodes},
    {1, 43, "Translation Table", "Edit character translation table.", EditTranslationTable},
    {1, 67, "Exit", "Save all completed printer parms & Exit to Main Menu.", ExitPrinterConfig},
};

bool EditPrinterConfiguration() {
    BlankCells(3, 1, 78);
    PrintAt(3, 17, "Printer Configuration to Add/Edit :", kWhite, kBlue);
    static char name[kConfigNameLength + 1];
    uint8_t startEmpty = 1;
    for (;;) {
        KeyCode key = EditField(3, 54, kConfigNameLength, name, startEmpty, 0, 0, 1, kKeyF10, nullptr);
        if (key == kKeyEsc) {
            BlankCells(3, 1, 78);
            return false;
        }
        if (IsBlank(name)) {
            ErrorBeep();
            continue;
        }
        if (OpenPrinterConfig(name) != kConfigOpenFailed) break;
        ErrorBeep();
        startEmpty = 0;
    }
    // ShowStylePage draws styleTexts, not the record's codes, so the texts must be rebuilt from
    // the newly opened record before painting.
    FormatStyleTexts();
    PaintPrinterConfigScreen();
    for (;;) {
        int16_t result = RunMenu(&kMenuStyle, kPrinterConfigMenuItems, PrinterConfigMenu);
        if (result == -1) break;
        if (ConfirmExitWithoutSaving()) {
            // No edit has reached the disk yet, so an existing file needs no undoing; one created
            // by this visit is still empty and is deleted.
            if (createdHere) DiscardNewPrinterConfig();
            break;
        }
    }
    return true;
}

void PaintPrinterConfigScreen() {
    ShowImage(printerConfigScreen);
    ShowConfigTitle();
    ShowPortLine();
    ShowStylePage(0);
}

void ShowConfigTitle() {
    // The longest title is 31 characters, a file name of 12 and 2 more: 45 and the NUL fit in 48,
    // and the text starts at column (80 - 45) / 2 = 17.
    char title[48];
    const char* parts[] = {"\x10 Quorvex - Add/Edit Parms for ", configPath, " \x11"};
    int16_t n = 0;
    for (const char* part : parts)
        for (; *part; ++part) title[n++] = *part;
    title[n] = 0;
    PrintAt(0, int16_t((80 - n) / 2), title, kYellow, kBlue);
}

void ShowPortLine() {
    uint16_t port = printerConfig.port();
    uint8_t setting = printerConfig.portSetting();
    if (!IsPort(port)) port = 0;  // the load keeps it in range
    // Corrects the local copy alone, to keep the table index in range; drawing never changes the
    // record.
    if (setting >= PortSettingCount(port)) setting = DefaultPortSetting(port);
    PrintAt(7, 27, kPortNames[port], kWhite, kRed);
    if (IsParallelPort(port)) {
        PrintAt(7, 41, " Printer Location :", kWhite, kRed);
        PrintAt(7, 61, kLocationNames[setting], kWhite, kRed);
        // A location fills columns 61 to 67, so the end of a ten-character serial setting would
        // remain in 68 to 70.
        BlankCells(7, 68, 4);
    } else {
        PrintAt(7, 41, "Serial Port Parms :", kWhite, kRed);
        const char* text = kSerialSettings[setting];
        PrintAt(7, 61, text, kWhite, kRed);
        // "300 N 8 1" is one character shorter than the other settings: the
        // last cell of a longer text put back by Esc would otherwise remain.
        int16_t length = TextLength(text);
        if (length < 10) BlankCells(7, int16_t(61 + length), int16_t(10 - length));
    }
}

void ShowStylePage(int16_t page) {
    for (int16_t k = 0; k < 10; ++k) {
        int16_t i = int16_t(10 * page + k);
        int16_t row = int16_t(12 + k);
        // Styles are numbered from 1, right-aligned in two cells: i = 8 gives " 9" and i = 9 gives
        // "10".
        char number[3] = {char(i + 1 >= 10 ? '0' + (i + 1) / 10 : ' '), char('0' + (i + 1) % 10), 0};
        PrintAt(row, 3, number, kLightGrey, kRed);
        char shown[kStyleTextLength + 1];
        const char* name = printerConfig.styleName(i);
        int16_t n = 0;
        for (; n < kStyleNameLength && name[n]; ++n) shown[n] = name[n];
        shown[n] = 0;
        // Padding to the full width overwrites whatever a longer name left in this row from the
        // other page.
        PadRight(kStyleNameLength, ' ', shown);
        PrintAt(row, 9, shown, kLightGrey, kRed);
        const char* text = styleTexts[i];
        for (n = 0; n < kStyleTextLength && text[n]; ++n) shown[n] = text[n];
        shown[n] = 0;
        PadRight(kStyleTextLength, ' ', shown);
        PrintAt(row, 22, shown, kLightGrey, kRed);
    }
    if (page == 0) {
        if (ledgerlyNotation) {
            PrintAt(23, 12, "Ledgerly", kWhite, kRed);
            PrintAt(23, 39, "Ascii: 'ABC'  Ascii Digit: [Space]ddd", kWhite, kRed);
        } else {
            PrintAt(23, 12, "1-2-3", kWhite, kRed);
            PrintAt(23, 39, "Ascii: ABC  Ascii Digit: \\ddd or \\xdd", kWhite, kRed);
        }
    }
}
