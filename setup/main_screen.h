// The main screen and the main menu.
#pragma once

#include <stdint.h>

// Paints the main screen and runs the main menu until "Save & Exit" or a
// confirmed "Exit WITHOUT SAVING".
void MainMenuLoop();
