/*
 * Edits the names and sequences of the styles directly in the record, ten to a page, with a copy
 * taken first so that Esc can undo everything. Each turn of the main loop handles one row: the
 * name field, then the text field, whose text is read back into codes before the cursor may leave
 * it. A text that cannot be read holds the cursor in its field until it is corrected or Esc is
 * pressed. F10 ends by closing the gaps between styles.
 */
#include "setup/printer/notation.h"
#include "setup/printer/printer_config.h"
#include "setup/printer/printer_editors.h"
#include "setup/printer/printer_screen.h"
#include "tui/cells.h"
#include "tui/field.h"
#include "tui/keyboard.h"
#include "tui/text.h"

// The copy of the style table taken when the editor starts: names, sequences
// and texts.  Kept apart from the screen buffers, which the help pop-ups use.
static uint8_t savedNames[kStyleNameSize * kStyleCount];
static uint8_t savedCodes[kStyleCodesSize * kStyleCount];
static char savedTexts[kStyleCount][kStyleTextLength + 1];
// Rows 23 and 24 while a reading error covers row 23.
static uint16_t savedErrorRows[160];

static void CopyBytes(void* to, const void* from, int16_t n) {
    uint8_t* t = static_cast<uint8_t*>(to);
    const uint8_t* f = static_cast<const uint8_t*>(from);
    // The copy runs forward, which suits the callers here: their source and target never overlap.
    for (int16_t k = 0; k < n; ++k) t[k] = f[k];
}

static void SaveStyles() {
    CopyBytes(savedNames, printerConfig.bytes + kStyleNamesOffset, sizeof savedNames);
    CopyBytes(savedCodes, printerConfig.bytes + kStyleCodesOffset, sizeof savedCodes);
    CopyBytes(savedTexts, styleTexts, sizeof savedTexts);
}

static void RestoreStyles() {
    CopyBytes(printerConfig.bytes + kStyleNamesOffset, savedNames, sizeof savedNames);
    CopyBytes(printerConfig.bytes + kStyleCodesOffset, savedCodes, sizeof savedCodes);
    CopyBytes(styleTexts, savedTexts, sizeof savedTexts);
}

static KeyCode EditName(int16_t i, int16_t row) {
    return EditField(row, 9, kStyleNameLength, printerConfig.styleName(i), 0, 1, 0, 0, kKeyF10, nullptr);
}

static KeyCode EditSequence(int16_t i, int16_t row) {
    return EditField(row, 22, kStyleTextLength, styleTexts[i], 0, 1, 0, 0, kKeyF10, nullptr);
}

// Reads text i back into sequence i, unless the text is still exactly how
// the sequence is shown.  Such a text gives the same codes, except when the
// sequence is too long to show in 55 characters: reading its cut text would
// lose the codes it does not show, or fail until the user cut them away.
static int16_t ReadSequence(int16_t i, const char** message) {
    char shown[kStyleTextLength + 1];
    const uint8_t* sequence = printerConfig.styleCodes(i);
    FormatStyleText(sequence[0], sequence + 1, shown);
    const char* text = styleTexts[i];
    int16_t k = 0;
    while (shown[k] != 0 && shown[k] == text[k]) ++k;
    // The loop stops at the first difference or at the end of both texts, so equal characters here
    // mean equal texts. The -1 is nonzero, and the callers take it as success; 0 means failure,
    // with the message for the user in *message.
    if (shown[k] == text[k]) return -1;
    return ParseStyleText(i, message);
}

int16_t EditStyleCodes() {
    SaveStyles();
    int16_t i = 0;
    bool lastParseOk = true;
    bool done = false;
    KeyCode key = 0;
    const char* message = nullptr;
    while (!done) {
        // Style 13 is on row 15. The row is kept from before the cursor moves, so that the
        // highlight is removed from the row just left.
        int16_t row = int16_t(12 + i % 10);
        ColourArea(row, 1, row, 78, kWhite, kRed);
        bool moved = false;
        // After a reading error the name field is skipped, and the cursor goes straight back to
        // the faulty text.
        if (lastParseOk) {
            key = EditName(i, row);
            if (key == kKeyEsc || key == kKeyF10)
                done = true;
            else
                moved = MoveStyleCursor(key, &i);
        }
        // A key that neither ends the editor nor moves the cursor, such as Enter, leads from the
        // name to the text.
        if (!done && !moved) {
            key = EditSequence(i, row);
            // The covered rows come back before the text is read again; otherwise a second error
            // would save the first message as if it were the screen's own content.
            if (!lastParseOk) CopyToScreen(160, 23 * 160, savedErrorRows);
            if (key == kKeyEsc || key == kKeyF10) {
                done = true;
            } else if (!ReadSequence(i, &message)) {
                lastParseOk = false;
                ShowParseError(message);
            } else {
                lastParseOk = true;
                // Enter goes on to the next style. Other keys that do not move the cursor return
                // to the name of the same style.
                if (key == kKeyEnter) key = kKeyDown;
                moved = MoveStyleCursor(key, &i);
            }
        }
        if (done && key == kKeyF10) {
            // Only the style under the cursor is read again.
            if (!ReadSequence(i, &message)) {
                ShowParseError(message);
                lastParseOk = false;
                done = false;
            } else {
                lastParseOk = true;
            }
        }
        if (moved || done) ColourArea(row, 1, row, 78, kLightGrey, kRed);
    }
    // The loop ends with Esc or F10 only, so the last key decides. Both branches can change any
    // slot, hence the repaint afterwards.
    if (key == kKeyEsc)
        RestoreStyles();
    else
        CompactStyles();
    ShowStylePage(0);
    return 32;
}

bool MoveStyleCursor(KeyCode key, int16_t* i) {
    switch (key) {
        case kKeyDown:
            // The page is redrawn only when the cursor crosses to the other one: from 9 to 10, or
            // round from 19 to 0.
            if (++*i == kStyleCount) {
                *i = 0;
                ShowStylePage(0);
            } else if (*i == 10) {
                ShowStylePage(1);
            }
            return true;
        case kKeyUp:
            if (--*i < 0) {
                *i = kStyleCount - 1;
                ShowStylePage(1);
            } else if (*i == 9) {
                ShowStylePage(0);
            }
            return true;
        case kKeyPgDn:
            // Style 4 becomes 14, on the same row. On the second page the index stays, but the key
            // still counts as handled.
            if (*i < 10)
                *i = int16_t(*i + 10);
            else
                ErrorBeep();
            ShowStylePage(1);
            return true;
        case kKeyPgUp:
            if (*i >= 10)
                *i = int16_t(*i - 10);
            else
                ErrorBeep();
            ShowStylePage(0);
            return true;
        default:
            return false;
    }
}

void ShowParseError(const char* message) {
    ErrorBeep();
    // Counts are in cells and offsets in bytes: 160 cells are two rows, and row 23 starts at byte
    // 23 * 160. This must precede the printing below.
    CopyFromScreen(160, 23 * 160, savedErrorRows);
    char blanks[79];
    for (int16_t k = 0; k < 78; ++k) blanks[k] = ' ';
    blanks[78] = 0;
    PrintAt(23, 1, blanks, kBlack, kLightGrey);
    PrintAt(23, int16_t((80 - TextLength(message)) / 2), message, kBlack, kLightGrey);
}

static void ClearStyle(int16_t i) {
    uint8_t* name = reinterpret_cast<uint8_t*>(printerConfig.styleName(i));
    for (int16_t k = 0; k < kStyleNameSize; ++k) name[k] = 0;
    uint8_t* codes = printerConfig.styleCodes(i);
    for (int16_t k = 0; k < kStyleCodesSize; ++k) codes[k] = 0;
    for (int16_t k = 0; k <= kStyleTextLength; ++k) styleTexts[i][k] = 0;
}

void CompactStyles() {
    // j is the next slot to fill and never passes i. With three styles kept it ends at 3, and slot
    // 3 gets the space; with twenty it ends at 20, the byte after the last slot.
    int16_t j = 0;
    for (int16_t i = 0; i < kStyleCount; ++i) {
        // A style needs a name, a text and at least one code; if one is lacking, the other parts
        // are erased too.
        if (IsBlank(printerConfig.styleName(i)) || IsBlank(styleTexts[i]) || printerConfig.styleCodes(i)[0] == 0) {
            ClearStyle(i);
            continue;
        }
        // Until the first gap j equals i, and clearing slot i would erase the style being kept.
        if (j != i) {
            CopyBytes(printerConfig.styleName(j), printerConfig.styleName(i), kStyleNameSize);
            CopyBytes(printerConfig.styleCodes(j), printerConfig.styleCodes(i), kStyleCodesSize);
            CopyBytes(styleTexts[j], styleTexts[i], kStyleTextLength + 1);
            ClearStyle(i);
        }
        ++j;
    }
    // Name slot 20 is the end marker byte.
    printerConfig.styleName(j)[0] = ' ';
}
