// The menu bar: labels anywhere on the screen, a highlight bar on the current
// item and its description at a fixed place.  Arrows move the bar, Enter or
// an item's first letter runs the item's handler, Esc ends the menu.
#include "tui/menu.h"

#include "tui/cells.h"
#include "tui/help.h"
#include "tui/keyboard.h"
#include "tui/text.h"
#include "tui/video.h"

const MenuStyle kMenuStyle = {kWhite, kBlue, kBlack, kLightGrey, kWhite, kBlue, 3, 4};

namespace {

// The cells under the bar: a label of up to 38 characters with a blank on
// each side.  A longer label is highlighted over its first 38 characters.
// Each menu keeps its own save area, since a handler may run a menu of its own.
const int16_t kBarCells = 40;

struct Bar {
    int16_t row, col, width;
};

Bar BarOf(const MenuItem& item) {
    int16_t width = int16_t(TextLength(item.label) + 2);
    if (width > kBarCells) width = kBarCells;
    return Bar{item.row, int16_t(item.col - 1), width};
}

uint16_t OffsetOf(const Bar& bar) { return uint16_t(bar.row * 160 + bar.col * 2); }

void DrawLabels(const MenuStyle* style, int16_t count, const MenuItem* items) {
    for (int16_t k = 0; k < count; ++k)
        PrintAt(items[k].row, items[k].col, items[k].label, style->labelFg, style->labelBg);
}

// Highlights an item and shows its description; returns the bar, whose cells
// are saved for taking the highlight off again.
Bar Highlight(const MenuStyle* style, const MenuItem& item, int16_t descWidth, uint16_t* barSave) {
    Bar bar = BarOf(item);
    CopyFromScreen(bar.width, OffsetOf(bar), barSave);
    ColourArea(bar.row, bar.col, bar.row, int16_t(bar.col + bar.width - 1), style->barFg, style->barBg);
    // Blanking to the longest description leaves no tail of a longer one.
    if (descWidth > 0) BlankCells(style->descRow, style->descCol, descWidth);
    PrintAt(style->descRow, style->descCol, item.description, style->descFg, style->descBg);
    return bar;
}

void RemoveHighlight(const Bar& bar, const uint16_t* barSave) { CopyToScreen(bar.width, OffsetOf(bar), barSave); }

}  // namespace

int16_t RunMenu(const MenuStyle* style, int16_t count, const MenuItem* items) {
    if (style == nullptr || items == nullptr || count < 1) return -1;

    int16_t descWidth = 0;
    for (int16_t k = 0; k < count; ++k) {
        int16_t n = TextLength(items[k].description);
        if (n > descWidth) descWidth = n;
    }

    HideCursor();
    DrawLabels(style, count, items);

    uint16_t barSave[kBarCells];
    int16_t current = 0;
    int16_t result = 0;
    bool running = true;
    while (running) {
        // A handler may have left another topic behind.
        helpTopic = kHelpMenu;
        Bar bar = Highlight(style, items[current], descWidth, barSave);

        KeyCode key;
        do {
            key = GetKey();
        } while (key == 0);
        if (key >= 'a' && key <= 'z') key = KeyCode(key - 'a' + 'A');

        bool choose = key == kKeyEnter;
        if (key >= 'A' && key <= 'Z') {
            for (int16_t k = 0; k < count; ++k) {
                if (uint8_t(items[k].label[0]) == key) {
                    RemoveHighlight(bar, barSave);
                    current = k;
                    bar = Highlight(style, items[current], descWidth, barSave);
                    choose = true;
                    break;
                }
            }
        }

        if (choose) {
            int16_t status = items[current].handler();
            HideCursor();
            DrawLabels(style, count, items);
            if (status == 27 || status == -1) {
                result = status;
                running = false;
            }
        } else {
            switch (key) {
            case kKeyRight: case kKeyDown: case kKeyTab: case kKeySpace:
                current = int16_t(current + 1 == count ? 0 : current + 1);
                break;
            case kKeyLeft: case kKeyUp: case kKeyShiftTab:
                current = int16_t(current == 0 ? count - 1 : current - 1);
                break;
            case kKeyEsc:
                result = 27;
                running = false;
                break;
            default:
                ErrorBeep();
                break;
            }
        }
        RemoveHighlight(bar, barSave);
    }
    ShowCursor();
    return result;
}
