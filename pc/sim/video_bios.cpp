// The simulated PC's BIOS video services, all of them: get and set the mode,
// select the display page, load the 8x8 or 8x14 font, the cursor's shape and
// position (with the CRT controller's cursor address), scrolling.  They keep
// the BIOS data area as an EGA/VGA BIOS does; the adapter is a VGA (50 rows
// with the 8x8 font) when the VGA's 400-line bit (0040:0089 bit 4) is set,
// else an EGA (43).
#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "pc/sim/machine_state.h"

namespace {

struct ModeInfo {
    uint8_t columns;
    bool text;
    uint16_t pageBytes;  // 0040:004C
    uint8_t rows;
};

ModeInfo Info(uint8_t mode) {
    switch (mode) {
    case 0: case 1: return {40, true, 0x0800, 25};
    case 2: case 3: case 7: return {80, true, 0x1000, 25};
    case 4: case 5: return {40, false, 0x4000, 25};
    case 6: return {80, false, 0x4000, 25};
    case 0x0D: return {40, false, 0x2000, 25};
    case 0x11: case 0x12: return {80, false, 0xA000, 30};
    case 0x13: return {40, false, 0, 25};
    default: return {80, false, 0x8000, 25};  // 0Eh-10h
    }
}

}  // namespace

namespace pc {
using sim::Machine;
static Machine& M() { return Machine::Current(); }

VideoMode BiosGetVideoMode() {
    sim::Machine& m = sim::Machine::Current();
    return {m.Read8(0x40, 0x49), uint8_t(m.Read16(0x40, 0x4A)), m.Read8(0x40, 0x62)};
}

void BiosSetVideoMode(uint8_t mode) {
    sim::Machine& m = sim::Machine::Current();
    mode &= 0x7F;
    ModeInfo info = Info(mode);
    m.Write8(0x40, 0x49, mode);
    m.Write16(0x40, 0x4A, info.columns);
    m.Write16(0x40, 0x4C, info.pageBytes);
    m.Write16(0x40, 0x4E, 0);
    m.Write8(0x40, 0x62, 0);
    m.Write16(0x40, 0x63, mode == 7 ? 0x3B4 : 0x3D4);
    m.Write8(0x40, 0x84, uint8_t(info.rows - 1));
    m.Write16(0x40, 0x85, (m.Read8(0x40, 0x89) & 0x10) ? 16 : 14);  // 400 or 350 scan lines
    for (uint16_t page = 0; page < 8; ++page) m.Write16(0x40, uint16_t(0x50 + 2 * page), 0);
    // The screen is cleared: blanks in a text mode, zero bytes in graphics.
    uint16_t segment = mode == 7 ? 0xB000 : mode >= 0x0D ? 0xA000 : 0xB800;
    uint16_t fill = info.text ? 0x0720 : 0;
    for (uint32_t off = 0; off < 0x8000; off += 2) m.Write16(segment, uint16_t(off), fill);
    if (mode == 7) BiosSetCursorShape(11, 12);
    else BiosSetCursorShape(6, 7);
    BiosSetCursorPosition(0, 0, 0);
}

void BiosSelectPage(uint8_t page) {
    sim::Machine& m = sim::Machine::Current();
    m.Write8(0x40, 0x62, page);
    m.Write16(0x40, 0x4E, uint16_t(page * m.Read16(0x40, 0x4C)));
    uint16_t position = m.Read16(0x40, uint16_t(0x50 + 2 * (page & 7)));
    BiosSetCursorPosition(page, uint8_t(position >> 8), uint8_t(position));
}

// A ROM font of the given height: the rows are the scan lines (400 on a VGA,
// 350 on an EGA) over the height.
static void LoadRomFont(uint8_t height) {
    sim::Machine& m = sim::Machine::Current();
    uint16_t lines = (m.Read8(0x40, 0x89) & 0x10) ? 400 : 350;
    m.Write8(0x40, 0x84, uint8_t(lines / height - 1));
    m.Write16(0x40, 0x85, height);
}

void BiosLoad8x8Font() { LoadRomFont(8); }

void BiosLoad8x14Font() { LoadRomFont(14); }

void BiosSetCursorShape(uint8_t start, uint8_t end) {
    Machine& m = M();
    auto& state = Inside(m);
    state.cursorStart_ = start;
    state.cursorEnd_ = end;
    m.Write8(0x40, 0x60, end);
    m.Write8(0x40, 0x61, start);
    ++state.videoVersion_;
}

static void LoadCrtcCursor(Machine& m, uint8_t page) {
    auto& state = Inside(m);
    if (page != m.Read8(0x40, 0x62)) return;
    uint16_t pos = m.Read16(0x40, uint16_t(0x50 + 2 * page));
    int row = pos >> 8, col = pos & 0xFF;
    uint16_t addr = uint16_t(m.Read16(0x40, 0x4E) / 2 + row * m.Read16(0x40, 0x4A) + col);
    state.crtc_[14] = uint8_t(addr >> 8);
    state.crtc_[15] = uint8_t(addr);
    ++state.videoVersion_;
}

void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t col) {
    Machine& m = M();
    m.Write16(0x40, uint16_t(0x50 + 2 * (page & 7)), uint16_t(row << 8 | col));
    LoadCrtcCursor(m, page);
}

void BiosGetCursorPosition(uint8_t page, uint8_t* row, uint8_t* col) {
    uint16_t pos = M().Read16(0x40, uint16_t(0x50 + 2 * (page & 7)));
    *row = uint8_t(pos >> 8);
    *col = uint8_t(pos);
}

void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    Machine& m = M();
    uint16_t seg = m.VideoSegment();
    int cols = m.Read16(0x40, 0x4A);
    if (right >= cols) right = uint8_t(cols - 1);
    if (bottom > 24) bottom = 24;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines >= height) lines = 0;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            uint16_t cell = uint16_t(attr << 8 | ' ');
            if (lines && r + lines <= bottom) cell = m.Read16(seg, uint16_t(((r + lines) * cols + c) * 2));
            m.Write16(seg, uint16_t((r * cols + c) * 2), cell);
        }
}

}  // namespace pc
