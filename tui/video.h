// The text-mode display as a whole: where video memory lies, the active page
// and mode, the cursor and its shape, and clearing the screen.
#pragma once

#include <stdint.h>

struct VideoState {
    uint8_t mode;          // BIOS video mode (0040:0049)
    uint8_t directVideo;   // set when writes need no retrace wait (colour display with an active EGA)
    uint8_t page;          // active display page (0040:0062)
    uint16_t segment;      // 0xB000 for the monochrome initial mode, else 0xB800
    uint16_t pageOffset;   // byte offset of the active page (0040:004E)
    uint16_t crtcPort;     // CRT controller index port (0040:0063)
    uint8_t cursorRow;
    uint8_t cursorColumn;
    uint16_t columns;      // 0040:004A
    uint16_t offset;       // byte offset of the cell under the cursor
};

extern VideoState videoState;

// The display the program needs, and the user's back: PrepareDisplay sets
// the adapter's 80 x 25 text mode (7 on a monochrome adapter, else 3) when the
// display is anything else, and RestoreDisplay, at every end, gives back the
// user's mode, rows and active page.  In 80 x 25 text on page 0 both leave
// the display alone.
void PrepareDisplay();
void RestoreDisplay();

void InitVideo();
void GetVideoMode(int16_t* mode, int16_t* columns, int16_t* page);
void SetCursor(int16_t row, int16_t column);
void GetCursor(int16_t* row, int16_t* column);
// 40 in the 40-column modes, else 80: the row length used for cursor offsets.
int16_t RowLength();

void ClearScreen();
int16_t SetCursorShape(int16_t hidden, int16_t start, int16_t end);
bool IsColourDisplay();
void BlockCursor();
void NormalCursor();
void ShowCursor();
void HideCursor();
