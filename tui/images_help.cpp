// The three help pop-ups.  Each box stands in the top-left corner of its
// image, white on cyan; the rest of the image is blanks, light grey on black.
// ShowHelp copies only the box to the screen.
#include "tui/image.h"
#include "tui/image_encoder.h"

namespace {

// The menu bar: 40 columns by 6 rows.
constexpr const char* kMenuArt[] = {
    "╓─► Menu Help ◄────────────────────────╖",
    "║  [Enter]  - Select Current Option    ║",
    "║  [Letter] - Select Option Directly   ║",
    "║  [→]/[←]  - Select Next/Prev Option  ║",
    "║  [Esc]    - Exit menu                ║",
    "╙──────────────────────────────────────╜",
};
constexpr image_encoder::Area kMenuColours[] = {{0, 0, 5, 39, 0x3F}};

// The hot key editor: 40 columns by 9 rows.
constexpr const char* kHotKeysArt[] = {
    "╓─► Hot Keys Entry Help ◄──────────────╖",
    R"(║  [Ctrl]/[Alt]  \                     ║)",
    "║  [Left-Shift]   > Valid First Key    ║",
    "║  [Right-Shift] /                     ║",
    R"(║  [Enter]/[Tab] \ Move to Next/Prev.  ║)",
    "║  [↓]/[↑]       / Combination         ║",
    "║  [F10] - Accept/Save Both Comb.'s    ║",
    "║  [Esc] - Exit w/o Saving             ║",
    "╙──────────────────────────────────────╜",
};
constexpr image_encoder::Area kHotKeysColours[] = {{0, 0, 8, 39, 0x3F}};

// Text fields and pick lists: 38 columns by 13 rows.
constexpr const char* kFieldArt[] = {
    "╓─► Field Entry Help ◄───────────────╖",
    "║  [↓]/[Tab]     - Next Field        ║",
    "║  [↑]/[Sft-Tab] - Prev. Field       ║",
    "║  [→]/[←] - Movement w/n Field      ║",
    "║  [Ins]   - Insert a Blank Char.    ║",
    "║  [Del]   - Delete Char.            ║",
    "║  [+]/[-] - Next/Prev. List Option  ║",
    "║  [Enter] - Accept Current Field    ║",
    "║  [F10]   - Accept/Save All Fields  ║",
    "║  [Esc]   - Exit w/o Saving         ║",
    "║  [PgUp]/ - Next/Prev. Page (only   ║",
    "║  [PgDn]    w/n Style Codes Entry)  ║",
    "╙────────────────────────────────────╜",
};
constexpr image_encoder::Area kFieldColours[] = {{0, 0, 12, 37, 0x3F}};

using image_encoder::Encode;
using image_encoder::EncodedLength;
using image_encoder::MakeDrawing;

constexpr auto kMenuDrawing = MakeDrawing(kMenuArt, 40, kMenuColours, 0x07);
constexpr auto kHotKeysDrawing = MakeDrawing(kHotKeysArt, 40, kHotKeysColours, 0x07);
constexpr auto kFieldDrawing = MakeDrawing(kFieldArt, 38, kFieldColours, 0x07);

constexpr auto kMenuImage = Encode<EncodedLength(kMenuDrawing)>(kMenuDrawing);
constexpr auto kHotKeysImage = Encode<EncodedLength(kHotKeysDrawing)>(kHotKeysDrawing);
constexpr auto kFieldImage = Encode<EncodedLength(kFieldDrawing)>(kFieldDrawing);

}  // namespace

const ScreenImage* const menuHelpPopup = kMenuImage.words;
const ScreenImage* const hotKeysHelpPopup = kHotKeysImage.words;
const ScreenImage* const fieldHelpPopup = kFieldImage.words;
