/*
 * Keeps the shared record videoState in step with the BIOS data area and the CRT controller.
 * PrepareDisplay has to run before InitVideo, because it may set a new mode and InitVideo copies
 * the mode, page, port and cursor that the BIOS then holds. From there on SetCursor carries each
 * move to the record, the BIOS data and the controller, and ClearScreen and GetCursor go through
 * it. Cursor shapes are set through the BIOS and are not recorded.
 */
#include "tui/video.h"

#include "pc/pc.h"
#include "pc/user_display.h"

VideoState videoState;

namespace {
const uint16_t kBiosData = 0x40;
}

int16_t RowLength() { return videoState.columns == 40 ? 40 : 80; }

static void ComputeOffset() {
    // A cell takes two bytes, character and attribute: row 3, column 10 of 80 on a page at 4096
    // gives (240 + 10) * 2 + 4096 = 4596.
    videoState.offset = uint16_t((videoState.cursorRow * RowLength() + videoState.cursorColumn) * 2 +
                                 videoState.pageOffset);
}

// The user's display as the program found it.
static struct {
    uint8_t changed;
    UserDisplay display;
    uint16_t adapterBits;  // equipment word bits 4-5
} userDisplay;

void PrepareDisplay() {
    uint16_t equipment = pc::PeekWord(kBiosData, 0x10);
    bool monochrome = (equipment & 0x30) == 0x30;
    const UserDisplay& d = userDisplay.display = NoteUserDisplay();
    userDisplay.adapterBits = uint16_t(equipment & 0x30);
    bool text80 = monochrome ? d.mode == 7 : d.mode == 2 || d.mode == 3;
    // All conditions must hold, so mode 3 with 43 rows still gets a mode set.
    userDisplay.changed = !(text80 && d.columns == 80 && d.rows == 25 && d.page == 0);
    if (userDisplay.changed) pc::BiosSetVideoMode(monochrome ? 7 : 3);
}

void RestoreDisplay() {
    if (!userDisplay.changed) return;
    // Cleared first, so a second call returns at once and leaves the display alone.
    userDisplay.changed = 0;
    GiveBackDisplay(userDisplay.display);
    uint16_t equipment = pc::PeekWord(kBiosData, 0x10);
    pc::PokeWord(kBiosData, 0x10, uint16_t((equipment & ~0x30) | userDisplay.adapterBits));
}

void InitVideo() {
    uint16_t equipment = pc::PeekWord(kBiosData, 0x10);
    videoState.segment = (equipment & 0x30) == 0x30 ? 0xB000 : 0xB800;
    videoState.directVideo = 0;
    if (videoState.segment == 0xB800) {
        uint8_t ega = pc::PeekByte(kBiosData, 0x87);
        // A zero byte means no EGA, and bit 3 set means it is inactive: 0x60 gives 1, 0x68 gives
        // 0.
        videoState.directVideo = (ega != 0 && (ega & 0x08) == 0) ? 1 : 0;
    }
    videoState.crtcPort = pc::PeekWord(kBiosData, 0x63);
    videoState.pageOffset = pc::PeekWord(kBiosData, 0x4E);
    videoState.mode = pc::PeekByte(kBiosData, 0x49);
    videoState.page = pc::PeekByte(kBiosData, 0x62);
    uint16_t position = pc::PeekWord(kBiosData, uint16_t(0x50 + 2 * (videoState.page & 7)));
    videoState.cursorRow = uint8_t(position >> 8);
    videoState.cursorColumn = uint8_t(position);
    videoState.columns = pc::PeekWord(kBiosData, 0x4A);
    ComputeOffset();
}

void GetVideoMode(int16_t* mode, int16_t* columns, int16_t* page) {
    *mode = videoState.mode;
    *columns = int16_t(videoState.columns);
    *page = videoState.page;
}

void SetCursor(int16_t row, int16_t column) {
    videoState.cursorRow = uint8_t(row);
    videoState.cursorColumn = uint8_t(column);
    pc::PokeWord(kBiosData, uint16_t(0x50 + 2 * (videoState.page & 7)), uint16_t(uint8_t(row) << 8 | uint8_t(column)));
    ComputeOffset();
    // The controller counts cells, not bytes: offset 4596 becomes 2298, sent as 0x08 to register
    // 14 and 0xFA to register 15.
    uint16_t location = uint16_t(videoState.offset / 2);
    pc::OutPort(videoState.crtcPort, 14);
    pc::OutPort(uint16_t(videoState.crtcPort + 1), uint8_t(location >> 8));
    pc::OutPort(videoState.crtcPort, 15);
    pc::OutPort(uint16_t(videoState.crtcPort + 1), uint8_t(location));
}

void GetCursor(int16_t* row, int16_t* column) {
    // Read from the BIOS rather than videoState, so a move made through the BIOS is picked up;
    // SetCursor below then brings the record up to date.
    uint16_t position = pc::PeekWord(kBiosData, uint16_t(0x50 + 2 * (videoState.page & 7)));
    *row = int16_t(position >> 8);
    *column = int16_t(position & 0xFF);
    SetCursor(*row, *column);
}

void ClearScreen() {
    pc::BiosScrollUp(0, 0x07, 0, 0, 24, uint8_t(videoState.columns));
    SetCursor(0, 0);
}

int16_t SetCursorShape(int16_t hidden, int16_t start, int16_t end) {
    if (start < 0 || start > 13 || end < 0 || end > 13) return -1;
    uint8_t startLine = hidden ? uint8_t(start | 0x10) : uint8_t(start & 0x0F);
    pc::BiosSetCursorShape(startLine, uint8_t(end));
    return 0;
}

bool IsColourDisplay() { return (pc::BiosEquipment() & 0x30) != 0x30; }

void BlockCursor() { IsColourDisplay() ? SetCursorShape(0, 0, 7) : SetCursorShape(0, 0, 12); }
void NormalCursor() { IsColourDisplay() ? SetCursorShape(0, 6, 7) : SetCursorShape(0, 12, 13); }
// Differs from NormalCursor only on a monochrome display, where the cursor sits one scan line
// higher.
void ShowCursor() { IsColourDisplay() ? SetCursorShape(0, 6, 7) : SetCursorShape(0, 11, 12); }
void HideCursor() { SetCursorShape(1, 0, 0); }
