// A machine service built on the BIOS calls of pc/pc.h, for any program.
// The user's display as a program found it, and giving it back: QVSETUP and
// INSTALL each set an 80 x 25 text mode where their screens would be
// garbled, and at their ends return the user's mode, rows and active page.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

struct UserDisplay {
    uint8_t mode;        // without the keep-memory bit 80h
    uint8_t columns;
    uint8_t rows;        // 25 where the adapter keeps no count
    uint8_t page;        // active display page
    uint8_t charHeight;  // scan lines a character, 0040:0085 (EGA and VGA)
};

// The display as the BIOS keeps it.  EGA and VGA BIOSes keep the rows less
// one at 0040:0084; older adapters leave it 0 and always have 25.
inline UserDisplay NoteUserDisplay() {
    pc::VideoMode now = pc::BiosGetVideoMode();
    uint8_t last = pc::PeekByte(0x40, 0x84);
    return {uint8_t(now.mode & 0x7F), now.columns, last ? uint8_t(last + 1) : uint8_t(25), now.page,
            pc::PeekByte(0x40, 0x85)};
}

// Sets the user's mode again (the screen is cleared), its rows and its page.
// More than 25 text rows come from a smaller font: 8x14 for 28 rows on a
// VGA, else 8x8 (43 rows on an EGA, 50 on a VGA).
inline void GiveBackDisplay(const UserDisplay& user) {
    pc::BiosSetVideoMode(user.mode);
    bool text = user.mode <= 3 || user.mode == 7;
    if (text && user.rows > 25) {
        if (user.charHeight == 14) pc::BiosLoad8x14Font();
        else pc::BiosLoad8x8Font();
    }
    if (user.page) pc::BiosSelectPage(user.page);
}
