// Help pop-ups: F1 shows a framed help box chosen by helpTopic.
#pragma once

#include <stdint.h>

#include "tui/keyboard.h"

enum : uint8_t { kHelpMenu = 0, kHelpHotKeys = 1, kHelpField = 2 };

extern uint8_t helpTopic;
extern uint8_t helpBusy;

struct HelpWindow {
    int16_t top, left, bottom, right;
    const uint16_t* const* image;
};

// The pop-ups of the topics 0, 1 and 2; any other topic takes the last.
extern const HelpWindow HelpWindows[3];

void ShowHelp(KeyCode* key);
