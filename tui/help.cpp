#include "tui/help.h"

#include "tui/cells.h"
#include "tui/globals.h"
#include "tui/image.h"
#include "tui/keyboard.h"

uint8_t helpTopic = kHelpMenu;
uint8_t helpBusy = 0;

// The screen rectangle (inclusive) each pop-up covers; its size is the box in
// the top-left corner of the image.
const HelpWindow HelpWindows[3] = {
    {9, 20, 14, 59, &menuHelpPopup},
    {11, 20, 19, 59, &hotKeysHelpPopup},
    {6, 21, 18, 58, &fieldHelpPopup},
};

namespace {
// The covered cells are kept in the second half of saveBuffer, so that callers
// may use the first half while a pop-up can appear.
const uint16_t kSaveCell = kScreenCells / 2;

uint16_t RowOffset(const HelpWindow& w, int16_t r) { return uint16_t((w.top + r) * 160 + w.left * 2); }
}  // namespace

void ShowHelp(KeyCode* key) {
    if (helpBusy) {  // F1 over a pop-up closes it like any key
        *key = 0;
        return;
    }
    helpBusy = 1;
    const HelpWindow& w = HelpWindows[helpTopic <= kHelpField ? int(helpTopic) : int(kHelpField)];
    int16_t height = int16_t(w.bottom - w.top + 1);
    int16_t width = int16_t(w.right - w.left + 1);

    for (int16_t r = 0; r < height; ++r) CopyFromScreen(width, RowOffset(w, r), saveBuffer + kSaveCell + r * width);
    DecodeImage(imageBuffer, *w.image);
    for (int16_t r = 0; r < height; ++r) CopyToScreen(width, RowOffset(w, r), imageBuffer + r * 80);

    GetKey();  // any key closes the pop-up; what it was is dropped

    for (int16_t r = 0; r < height; ++r) CopyToScreen(width, RowOffset(w, r), saveBuffer + kSaveCell + r * width);
    helpBusy = 0;
    *key = 0;
}
