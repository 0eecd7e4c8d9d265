// The printer configuration screen: the submenu panel at the top, the port
// line and the ten style rows of a page in the frame below.
#include "tui/image.h"
#include "tui/image_encoder.h"

namespace {

constexpr const char* kArt[] = {
    "╓──────────────────────────────────────────────────────────────────────────────╖",
    "║       Port Parms       Style Codes       Translation Table       Exit        ║",
    "╟──────────────────────────────────────────────────────────────────────────────╢",
    "║   Add or change the printer style names and codes.                           ║",
    "╙──────────────────────────────────────────────────────────────────────────────╜",
    "╓───────────────────► Printer Port Parameters/Style Codes ◄────────────────────╖",
    "║                                                                              ║",
    "║      Port Connected to :                Printer Location :                   ║",
    "╟──────────────────────────────────────────────────────────────────────────────╢",
    "║                                                                              ║",
    "║   #    Style Name              Style Codes (Escape Sequence)                 ║",
    "║  ──   ────────────  ───────────────────────────────────────────────────────  ║",
    "║   1 -                                                                        ║",
    "║   2 -                                                                        ║",
    "║   3 -                                                                        ║",
    "║   4 -                                                                        ║",
    "║   5 -                                                                        ║",
    "║   6 -                                                                        ║",
    "║   7 -                                                                        ║",
    "║   8 -                                                                        ║",
    "║   9 -                                                                        ║",
    "║  10 -                                                                        ║",
    "╟───────────────────────┬──────────────────────────────────────────────────────╢",
    "║   Format:             │   Examples -                                         ║",
    "╙───────────────────────┴──────────────────────────────────────────────────────╜",
};

constexpr image_encoder::Area kColours[] = {
    {0, 0, 4, 79, 0x1E},    // the submenu panel: frame yellow on blue,
    {1, 1, 1, 78, 0x1F},    // the item names and
    {3, 1, 3, 78, 0x1F},    // the description line white on blue
    {5, 0, 24, 79, 0x4F},   // the port and style frame white on red,
    {12, 1, 21, 78, 0x47},  // the style rows light grey on red
};

constexpr auto kDrawing = image_encoder::MakeDrawing(kArt, 80, kColours, 0x07);
constexpr auto kImage = image_encoder::Encode<image_encoder::EncodedLength(kDrawing)>(kDrawing);

}  // namespace

const ScreenImage* const printerConfigScreen = kImage.words;
