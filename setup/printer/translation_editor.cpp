#include "setup/printer/printer_config.h"
#include "setup/printer/printer_editors.h"
#include "setup/printer/printer_screen.h"
#include "tui/cells.h"
#include "tui/field.h"
#include "tui/globals.h"
#include "tui/image.h"
#include "tui/keyboard.h"
#include "tui/text.h"

static void ThreeDigits(uint8_t value, char* text) {
    text[0] = char('0' + value / 100);
    text[1] = char('0' + value / 10 % 10);
    text[2] = char('0' + value % 10);
}

void ShowTranslationPage(int16_t base) {
    const uint8_t* table = printerConfig.translation();
    for (int16_t c = base; c < base + 64; ++c) {
        int16_t row = int16_t(8 + (c - base) % 16);
        int16_t x = int16_t(5 + 19 * ((c - base) / 16));
        int16_t fg = table[c] == c ? kCyan : kYellow;
        char from[8];
        ThreeDigits(uint8_t(c), from);
        from[3] = ' ';
        from[4] = c == 0 ? ' ' : char(c);
        from[5] = ' ';
        from[6] = '-';
        from[7] = 0;
        PrintAt(row, x, from, fg, kBlack);
        char to[4];
        ThreeDigits(table[c], to);
        to[3] = 0;
        PrintAt(row, int16_t(x + 8), to, fg, kBlack);
    }
}

// The value of a character number field: -1 when it is blank or not a number
// of 0 to 255.
static int16_t CharacterNumber(const char* text) {
    if (IsBlank(text)) return -1;
    int16_t value = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return -1;
        value = int16_t(value * 10 + (*text - '0'));
        if (value > 255) return -1;
    }
    return value;
}

int16_t EditTranslationTable() {
    // The submenu above the table stays: rows 0 to 4 go into the first half of
    // saveBuffer and come back over the new image.
    CopyFromScreen(400, 0, saveBuffer);
    ShowImage(translationScreen);
    CopyToScreen(400, 0, saveBuffer);
    // Then the same half holds the copy of the table.
    uint8_t* saved = reinterpret_cast<uint8_t*>(saveBuffer);
    uint8_t* table = printerConfig.translation();
    for (int16_t c = 0; c < 256; ++c) saved[c] = table[c];

    int16_t base = 128;
    ShowTranslationPage(base);
    char fromText[4];
    char toText[4];
    KeyCode key;
    for (;;) {
        BlankCells(3, 1, 78);
        PrintAt(3, 19, "Translate Char. #:       To Char. #:", kWhite, kBlue);
        key = EditField(3, 39, 3, fromText, 1, 1, 1, 0, kKeyF10, "999");
        if (key == kKeyEsc || key == kKeyF10) break;
        int16_t from = CharacterNumber(fromText);
        if (from < 0) {
            ErrorBeep();
            continue;
        }
        if (from < base || from > base + 63) {
            base = int16_t(from & ~63);
            ShowTranslationPage(base);
        }
        int16_t to;
        do {
            // F10 is no exit here: like Enter it accepts the number.
            key = EditField(3, 57, 3, toText, 1, 1, 1, 0, kKeyF10, "999");
            if (key == kKeyEsc) break;
            to = CharacterNumber(toText);
            if (to < 0) ErrorBeep();
        } while (to < 0);
        if (key == kKeyEsc) break;
        table[from] = uint8_t(to);
        ShowTranslationPage(base);
    }
    if (key == kKeyEsc)
        for (int16_t c = 0; c < 256; ++c) table[c] = saved[c];
    PaintPrinterConfigScreen();
    return 32;
}
