// The translation table screen: rows 0 to 4 stay blank (the translation
// editor puts the printer configuration screen's upper panel back there),
// below them the frame of the four From/To columns.
#include "tui/image.h"
#include "tui/image_encoder.h"

namespace {

// An entry's index is its screen row, so the five empty strings hold rows 0 to 4 and the frame
// falls on rows 5 to 24. Dropping one would shift the frame up, away from its colour rectangles. A
// line that is not empty must have exactly 80 glyphs, counted as characters rather than UTF-8
// bytes, or compilation stops.
constexpr const char* kArt[] = {
    "",
    "",
    "",
    "",
    "",
    "╓────────────────────────────► Translation Table ◄─────────────────────────────╖",
    "║    From    To         From    To         From    To         From    To       ║",
    "║    ─────  ─────       ─────  ─────       ─────  ─────       ─────  ─────     ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "╙──────────────────────────────────────────────────────────────────────────────╜",
};

// Order matters: the second rectangle overwrites the inside of the first, leaving 0x0B on the
// border and on rows 5 to 7.
constexpr image_encoder::Area kColours[] = {
    {5, 0, 24, 79, 0x0B},  // the frame and the heads light cyan on black,
    {8, 1, 23, 78, 0x03},  // the entries cyan on black
};

// The 0x07 background reaches only rows 0 to 4, which no rectangle covers.
constexpr auto kDrawing = image_encoder::MakeDrawing(kArt, 80, kColours, 0x07);
// The drawing is encoded twice, first to count the words for the array size, then to fill it. Rows
// 0 to 4 become one run of three words: 0x001B, the cell 0x0720, the count 400.
constexpr auto kImage = image_encoder::Encode<image_encoder::EncodedLength(kDrawing)>(kDrawing);

}  // namespace

// The extern declaration in tui/image.h gives this const pointer external linkage.
const ScreenImage* const translationScreen = kImage.words;
