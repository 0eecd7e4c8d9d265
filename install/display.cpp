// The installer's display: 80 x 25 text on page 0 while it runs, the user's
// own mode, rows and page back at its end.
#include "install/install.h"

#include "pc/pc.h"
#include "pc/user_display.h"

namespace {

// The user's display as the installer found it.
struct {
    bool changed;
    UserDisplay display;
} userDisplay;

}  // namespace

// The installer's screen is 25 rows of 80 columns of text on page 0: its box,
// its fields and its cursor positions.  In a 40-column or graphics mode or on
// another page they come out garbled, and with 43 or 50 rows the old text
// stays under the box and the console text runs on into it, so the adapter's
// text mode (7 on a monochrome adapter, else 3) is set first.  The installer
// writes through the BIOS, so that mode 7 on a colour adapter or 2 and 3 on a
// monochrome one serve as they are.
void PrepareInstallDisplay() {
    const UserDisplay& d = userDisplay.display = NoteUserDisplay();
    bool text80 = (d.mode == 2 || d.mode == 3 || d.mode == 7) && d.columns == 80;
    userDisplay.changed = !(text80 && d.rows == 25 && d.page == 0);
    if (userDisplay.changed) pc::BiosSetVideoMode((pc::BiosEquipment() & 0x30) == 0x30 ? 7 : 3);
}

bool RestoreInstallDisplay() {
    if (!userDisplay.changed) return false;
    userDisplay.changed = false;
    GiveBackDisplay(userDisplay.display);
    return true;
}
