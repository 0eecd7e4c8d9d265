// The main screen: the menu panel at the top, the active printer list and the
// hot keys in the middle, the available printer configurations below.
#include "tui/image.h"
#include "tui/image_encoder.h"

namespace {

constexpr const char* kArt[] = {
    "╓──────────────────────────────────────────────────────────────────────────────╖",
    "║                                                                              ║",
    "╟──────────────────────────────────────────────────────────────────────────────╢",
    "║                                                                              ║",
    "╙──────────────────────────────────────────────────────────────────────────────╜",
    "",
    "╓──► Active Printer List ◄──╖    ╓─────────────► Current Hot Keys ◄────────────╖",
    "║       1 -                 ║    ║     Function      Shift Key    Second Key   ║",
    "║       2 -                 ║    ║   ────────────    ──────────   ──────────   ║",
    "║       3 -                 ║    ║   Main Menu    -             +              ║",
    "║       4 -                 ║    ║   Screen Modes -             +              ║",
    "║       5 -                 ║    ║                                             ║",
    "╙───────────────────────────╜    ╙─────────────────────────────────────────────╜",
    "",
    "╓─────────────────────► Available Printer Configurations ◄─────────────────────╖",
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

constexpr image_encoder::Area kColours[] = {
    {0, 0, 4, 79, 0x1E},    // the menu panel: frame yellow on blue,
    {1, 1, 1, 78, 0x1F},    // the menu line and
    {3, 1, 3, 78, 0x1F},    // the description line white on blue
    {6, 0, 12, 28, 0x4F},   // the active printer list, white on red
    {6, 33, 12, 79, 0x4F},  // the hot keys, white on red
    {14, 0, 24, 79, 0x0B},  // the available configurations: frame light cyan,
    {15, 1, 23, 78, 0x07},  // names light grey
};

constexpr auto kDrawing = image_encoder::MakeDrawing(kArt, 80, kColours, 0x07);
constexpr auto kImage = image_encoder::Encode<image_encoder::EncodedLength(kDrawing)>(kDrawing);

}  // namespace

const ScreenImage* const mainScreen = kImage.words;
