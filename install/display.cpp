// The installer's display: 80 x 25 text on page 0 while it runs, the user's
// own mode, rows and page back at its end.
#include "install/install.h"

#include "pc/pc.h"

namespace {

// The user's display as the installer found it.
struct {
    bool changed;
    uint8_t mode;
    uint8_t rows;
    uint8_t page;
    uint8_t charHeight;  // scan lines a character, 0040:0085 (EGA and VGA)
} userDisplay;

}  // namespace

// The installer's screen is 25 rows of 80 columns of text on page 0: its box,
// its fields and its cursor positions.  In a 40-column or graphics mode or on
// another page they come out garbled, and with 43 or 50 rows the old text
// stays under the box and the console text runs on into it, so the adapter's
// text mode (7 on a monochrome adapter, else 3) is set first.
void PrepareInstallDisplay() {
    pc::VideoMode now = pc::BiosGetVideoMode();
    uint8_t mode = uint8_t(now.mode & 0x7F);
    bool text80 = (mode == 2 || mode == 3 || mode == 7) && now.columns == 80;
    // EGA and VGA BIOSes keep the rows less one at 0040:0084; older
    // adapters leave it 0 and always show 25.
    uint8_t lastRow = pc::PeekByte(0x40, 0x84);
    bool rows25 = lastRow == 0 || lastRow == 24;
    userDisplay.changed = !(text80 && rows25 && now.page == 0);
    if (!userDisplay.changed) return;
    userDisplay.mode = mode;
    userDisplay.rows = lastRow ? uint8_t(lastRow + 1) : 25;
    userDisplay.page = now.page;
    userDisplay.charHeight = pc::PeekByte(0x40, 0x85);
    pc::BiosSetVideoMode((pc::BiosEquipment() & 0x30) == 0x30 ? 7 : 3);
}

bool RestoreInstallDisplay() {
    if (!userDisplay.changed) return false;
    userDisplay.changed = false;
    pc::BiosSetVideoMode(userDisplay.mode);
    // More than 25 rows come from a smaller font: 8x14 for 28 rows on a VGA,
    // else 8x8 (43 rows on an EGA, 50 on a VGA).
    bool text = userDisplay.mode <= 3 || userDisplay.mode == 7;
    if (text && userDisplay.rows > 25) {
        if (userDisplay.charHeight == 14) pc::BiosLoad8x14Font();
        else pc::BiosLoad8x8Font();
    }
    if (userDisplay.page) pc::BiosSelectPage(userDisplay.page);
    return true;
}
