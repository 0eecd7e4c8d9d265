// The active printer list editor: a pick list for each of the five slots,
// then the list closed up and without repeats written back to mainConfig.
#include "pc/pc.h"
#include "setup/main_config.h"
#include "setup/main_screen.h"
#include "tui/keyboard.h"
#include "tui/picklist.h"
#include "tui/text.h"

// Writes the slots shown on the screen back into activePrinters: the first
// occurrence of every non-blank name, from slot 0 upward without gaps; the
// remaining slots all zero and blank on the screen.
static void RebuildActivePrinters() {
    uint16_t blank = uint16_t(AvailableConfigs.count - 1);
    int16_t kept = 0;
    for (int16_t k = 0; k < kActiveSlots; ++k) {
        if (activeIndex[k] > blank) activeIndex[k] = blank;
        bool repeat = false;
        for (int16_t j = 0; j < k; ++j)
            if (activeIndex[j] == activeIndex[k]) repeat = true;
        char* slot = mainConfig.activeSlot(k);
        for (int16_t i = 0; i < kActiveSlotSize; ++i) slot[i] = 0;
        const char* name = AvailableConfigs.names[activeIndex[k]];
        if (IsBlank(name) || repeat) {
            activeIndex[k] = blank;
            continue;
        }
        CopyText(mainConfig.activeSlot(kept), name);
        activeIndex[kept] = activeIndex[k];
        if (kept != k) activeIndex[k] = blank;
        ++kept;
    }
}

int16_t EditActivePrinters() {
    uint16_t saved[kActiveSlots];
    for (int16_t k = 0; k < kActiveSlots; ++k) saved[k] = activeIndex[k];
    int16_t k = 0;
    for (;;) {
        // The pick list edits a byte: the index's low byte (at most 56).
        uint8_t choice = uint8_t(activeIndex[k]);
        KeyCode key = PickList(int16_t(7 + k), 13, 8, &choice, AvailableConfigs.count, AvailableConfigs.choices);
        activeIndex[k] = choice;
        if (key == kKeyF10) break;
        if (key == kKeyEsc) {
            for (int16_t i = 0; i < kActiveSlots; ++i) activeIndex[i] = saved[i];
            break;
        }
        if (key == kKeyUp || key == kKeyShiftTab) k = int16_t(k == 0 ? kActiveSlots - 1 : k - 1);
        else k = int16_t(k == kActiveSlots - 1 ? 0 : k + 1);
    }
    RebuildActivePrinters();
    ShowActivePrinters();
    return 32;
}
