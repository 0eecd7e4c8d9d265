// Run-length coded screen images: the decoder and the painting of a full
// screen, with its black-and-white mapping.
#include "tui/image.h"

#include "tui/cells.h"
#include "tui/globals.h"

int16_t DecodeImage(uint16_t* cells, const ScreenImage* image) {
    if (image[0] != kImageMarker) return -1;
    const ScreenImage* word = image + 1;
    for (;;) {
        uint16_t w = *word++;
        if (w == kImageMarker) return 0;
        if (w == kImageRun) {
            uint16_t cell = word[0];
            uint16_t count = word[1];
            word += 2;
            while (count != 0) {
                *cells++ = cell;
                --count;
            }
        } else if (w == kImageEscapeCell) {
            *cells++ = kImageRun;  // the cell 0x001B: character 1Bh, attribute 0
        } else {
            *cells++ = w;
        }
    }
}

// The black-and-white form of an attribute byte: dark on light becomes black
// on light grey, light on dark light grey (or white) on black, and equal
// colours stay, except black on black, which becomes light grey on light grey.
static uint8_t MonoAttribute(uint8_t a) {
    uint8_t f = a & 7;
    uint8_t b = (a >> 4) & 7;
    if (f != b) {
        if (f == 0 || b == 7) return uint8_t((a | 0x70) & 0xF8);
        return uint8_t((a | 0x07) & 0x8F);
    }
    return a == 0 ? 0x77 : a;
}

void ShowImage(const ScreenImage* image) {
    DecodeImage(imageBuffer, image);
    if (monochromeMode) {
        for (uint16_t i = 0; i < kScreenCells; ++i) {
            uint16_t cell = imageBuffer[i];
            imageBuffer[i] = uint16_t((cell & 0x00FF) | (uint16_t(MonoAttribute(uint8_t(cell >> 8))) << 8));
        }
    }
    CopyToScreen(kScreenCells, 0, imageBuffer);
}
