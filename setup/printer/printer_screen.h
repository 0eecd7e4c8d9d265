// The printer configuration screen: the name prompt, the screen itself and
// its submenu, and the drawing operations the three editors share.
#pragma once

#include <stdint.h>

#include "tui/menu.h"

// The main menu's "Printer Configuration": asks for a name, opens or creates
// NAME.DRV and runs the submenu until "Exit" saves or Esc abandons.  False
// when Esc at the name prompt left before the printer screen was shown; the
// main screen, which called it, paints itself again otherwise.
bool EditPrinterConfiguration();

void PaintPrinterConfigScreen();
void ShowConfigTitle();
void ShowPortLine();
// Styles 10 * page + 1 to 10 * page + 10 on rows 12 to 21 (and for page 0
// the notation line on row 23).
void ShowStylePage(int16_t page);

enum : int16_t { kPrinterConfigMenuItems = 4 };
extern const MenuItem PrinterConfigMenu[kPrinterConfigMenuItems];
