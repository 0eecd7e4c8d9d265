// Run-length coded screen images.
#pragma once

#include <stdint.h>

// A ScreenImage is a sequence of 16-bit words: 0x1BFF first; 0x001B, cell,
// count for a run; 0xFFFF for the cell 0x001B; 0x1BFF again at the end; any
// other word is one cell.
typedef uint16_t ScreenImage;

enum : uint16_t { kImageMarker = 0x1BFF, kImageRun = 0x001B, kImageEscapeCell = 0xFFFF };

int16_t DecodeImage(uint16_t* cells, const ScreenImage* image);
void ShowImage(const ScreenImage* image);

// The stored images.
extern const ScreenImage* const mainScreen;
extern const ScreenImage* const printerConfigScreen;
extern const ScreenImage* const translationScreen;
extern const ScreenImage* const menuHelpPopup;
extern const ScreenImage* const hotKeysHelpPopup;
extern const ScreenImage* const fieldHelpPopup;
