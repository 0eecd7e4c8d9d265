#include "tui/video.h"

#include "pc/pc.h"

VideoState videoState;

namespace {
const uint16_t kBiosData = 0x40;
}

int16_t RowLength() { return videoState.columns == 40 ? 40 : 80; }

static void ComputeOffset() {
    videoState.offset = uint16_t((videoState.cursorRow * RowLength() + videoState.cursorColumn) * 2 +
                                 videoState.pageOffset);
}

// The user's display as the program found it.
static struct {
    uint8_t changed;
    uint8_t mode;
    uint8_t rows;
    uint8_t page;
    uint8_t charHeight;    // scan lines a character, 0040:0085 (EGA and VGA)
    uint16_t adapterBits;  // equipment word bits 4-5
} userDisplay;

// The rows of a text screen: EGA and VGA BIOSes keep the rows less one at
// 0040:0084; older adapters leave it 0 and always have 25.
static uint8_t ScreenRows() {
    uint8_t last = pc::PeekByte(kBiosData, 0x84);
    return last ? uint8_t(last + 1) : 25;
}

void PrepareDisplay() {
    pc::VideoMode now = pc::BiosGetVideoMode();
    uint16_t equipment = pc::PeekWord(kBiosData, 0x10);
    bool monochrome = (equipment & 0x30) == 0x30;
    userDisplay.mode = uint8_t(now.mode & 0x7F);
    userDisplay.rows = ScreenRows();
    userDisplay.page = now.page;
    userDisplay.charHeight = pc::PeekByte(kBiosData, 0x85);
    userDisplay.adapterBits = uint16_t(equipment & 0x30);
    bool text80 = monochrome ? userDisplay.mode == 7 : userDisplay.mode == 2 || userDisplay.mode == 3;
    userDisplay.changed = !(text80 && now.columns == 80 && userDisplay.rows == 25 && now.page == 0);
    if (userDisplay.changed) pc::BiosSetVideoMode(monochrome ? 7 : 3);
}

void RestoreDisplay() {
    if (!userDisplay.changed) return;
    userDisplay.changed = 0;
    pc::BiosSetVideoMode(userDisplay.mode);
    bool text = userDisplay.mode <= 3 || userDisplay.mode == 7;
    // More than 25 rows come from a smaller font: 8x14 for 28 rows on a VGA,
    // else 8x8 (43 rows on an EGA, 50 on a VGA).
    if (text && userDisplay.rows > 25) {
        if (userDisplay.charHeight == 14) pc::BiosLoad8x14Font();
        else pc::BiosLoad8x8Font();
    }
    if (userDisplay.page) pc::BiosSelectPage(userDisplay.page);
    uint16_t equipment = pc::PeekWord(kBiosData, 0x10);
    pc::PokeWord(kBiosData, 0x10, uint16_t((equipment & ~0x30) | userDisplay.adapterBits));
}

void InitVideo() {
    uint16_t equipment = pc::PeekWord(kBiosData, 0x10);
    videoState.segment = (equipment & 0x30) == 0x30 ? 0xB000 : 0xB800;
    videoState.directVideo = 0;
    if (videoState.segment == 0xB800) {
        uint8_t ega = pc::PeekByte(kBiosData, 0x87);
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
    uint16_t location = uint16_t(videoState.offset / 2);
    pc::OutPort(videoState.crtcPort, 14);
    pc::OutPort(uint16_t(videoState.crtcPort + 1), uint8_t(location >> 8));
    pc::OutPort(videoState.crtcPort, 15);
    pc::OutPort(uint16_t(videoState.crtcPort + 1), uint8_t(location));
}

void GetCursor(int16_t* row, int16_t* column) {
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
void ShowCursor() { IsColourDisplay() ? SetCursorShape(0, 6, 7) : SetCursorShape(0, 11, 12); }
void HideCursor() { SetCursorShape(1, 0, 0); }
