// The menu bar.
#pragma once

#include <stdint.h>

struct MenuItem {
    int16_t row;
    int16_t col;
    const char* label;
    const char* description;
    int16_t (*handler)();
};

struct MenuStyle {
    int16_t labelFg, labelBg;
    int16_t barFg, barBg;
    int16_t descFg, descBg;
    int16_t descRow, descCol;
};

// The style of both menus of the setup utility.
extern const MenuStyle kMenuStyle;

int16_t RunMenu(const MenuStyle* style, int16_t count, const MenuItem* items);
