#include "tui/cells.h"

#include "pc/pc.h"
#include "tui/globals.h"
#include "tui/video.h"

namespace {

const uint16_t kBiosData = 0x40;
const uint8_t kVerticalRetrace = 0x08;    // status port bit 3
const int16_t kBurstCells = 240;          // cells copied at once in a vertical retrace
const int16_t kTrickleCells = 94;         // cells copied byte by byte between bursts

uint16_t StatusPort() { return uint16_t(videoState.crtcPort + 6); }

// Waits for the start of a retrace (the given status bit) and returns with
// interrupts disabled, so that the access that follows falls inside it.  The
// caller enables interrupts again after its access.
void BeginRetrace(uint8_t bit) {
    uint16_t port = StatusPort();
    while (pc::InPort(port) & bit) {
    }
    pc::DisableInterrupts();
    while (!(pc::InPort(port) & bit)) {
    }
}

// Cells, characters and attributes need no wait on a monochrome adapter and
// when an EGA is active; a CGA shows snow unless they are reached in a
// horizontal retrace, one byte or cell in each.
bool CellNeedsRetrace() { return videoState.mode != 7 && !videoState.directVideo; }

// n words (sourceStep 2) or n times one word (sourceStep 0) into consecutive cells.
void PokeCellWords(uint16_t offset, const uint16_t* cells, uint16_t sourceStep, int16_t n, bool wait) {
    if (n <= 0) return;
    if (wait) {
        pc::RetraceWrite(StatusPort(), videoState.segment, offset, 2, cells, sourceStep, 2, uint16_t(n));
        return;
    }
    if (sourceStep) {
        pc::CopyToFar(videoState.segment, offset, cells, uint16_t(n * 2));
        return;
    }
    for (int16_t i = 0; i < n; ++i, offset = uint16_t(offset + 2)) pc::PokeWord(videoState.segment, offset, *cells);
}

// One byte into n consecutive cells: offset addresses the character (even)
// or the attribute (odd) byte of the first.
void PokeCellBytes(uint16_t offset, uint8_t value, int16_t n, bool wait) {
    if (n <= 0) return;
    if (wait) {
        pc::RetraceWrite(StatusPort(), videoState.segment, offset, 2, &value, 0, 1, uint16_t(n));
        return;
    }
    for (int16_t i = 0; i < n; ++i, offset = uint16_t(offset + 2)) pc::PokeByte(videoState.segment, offset, value);
}

// Block copies decide afresh on every call where video memory is and whether
// the adapter needs retrace synchronisation.
uint16_t CurrentSegment() { return (pc::PeekWord(kBiosData, 0x10) & 0x30) == 0x30 ? 0xB000 : 0xB800; }

bool BlockCopyIsDirect(uint16_t segment) {
    if (segment == 0xB000) return true;
    uint8_t ega = pc::PeekByte(kBiosData, 0x87);
    if (ega != 0 && (ega & 0x08) == 0) return true;
    return pc::PeekByte(kBiosData, 0x49) > 3;
}

int16_t Smaller(int16_t a, int16_t b) { return a < b ? a : b; }

// Moves the cursor to (row, column) as SetCursor does.
void PlaceCursor(int16_t row, int16_t column) { SetCursor(row, column); }

}  // namespace

// ---------------------------------------------------------------------------
// Colours

uint8_t MakeAttribute(int16_t fg, int16_t bg) {
    uint8_t attribute = uint8_t((bg * 16) & 0x70);
    if (fg <= 15) return uint8_t(attribute + fg);
    return uint8_t(attribute + 0x80 + (fg & 0x0F));
}

void MonoColours(int16_t* fg, int16_t* bg) {
    int16_t f = int16_t(*fg & 7);
    int16_t b = int16_t(*bg & 7);
    if (f != b) {
        if (f == 0 || b == 7) {  // dark on light: black (or dark grey) on light grey
            *bg = int16_t(*bg | 7);
            *fg = int16_t(*fg & 8);
        } else {  // light on dark: light grey or white on black, blinking kept
            *bg = int16_t(*bg & 8);
            *fg = int16_t(*fg | 7);
        }
    } else if (*fg == 0 && *bg == 0) {  // black on black would hide the text
        *fg = 7;
        *bg = 7;
    }
}

// ---------------------------------------------------------------------------
// Cursor movement

void AdvanceCursor() {
    int16_t row = videoState.cursorRow;
    int16_t column = videoState.cursorColumn;
    int16_t columns = int16_t(videoState.columns);
    if (column + 1 <= columns - 1) {
        ++column;
    } else {
        column = 0;
        if (row < 24) {
            ++row;
        } else {
            // Scroll: rows 1-24 move up one row and the bottom row is blanked in
            // the attribute its first cell had.
            uint16_t rowBytes = uint16_t(RowLength() * 2);
            uint16_t cells = uint16_t(24 * RowLength());
            uint16_t segment = videoState.segment;
            for (uint16_t i = 0; i < cells; ++i)
                pc::PokeWord(segment, uint16_t(i * 2), pc::PeekWord(segment, uint16_t(rowBytes + i * 2)));
            uint16_t bottom = uint16_t(24 * rowBytes);
            uint16_t blank = uint16_t((pc::PeekWord(segment, bottom) & 0xFF00) | ' ');
            for (uint16_t i = 0; i < uint16_t(RowLength()); ++i) pc::PokeWord(segment, uint16_t(bottom + i * 2), blank);
            row = 24;
            column = 0;
        }
    }
    PlaceCursor(row, column);
}

int16_t CursorLeft() {
    if (videoState.cursorColumn == 0) return -1;
    PlaceCursor(videoState.cursorRow, int16_t(videoState.cursorColumn - 1));
    return 0;
}

// ---------------------------------------------------------------------------
// Cell output without black-and-white mapping

void PutCell(uint8_t ch, int16_t fg, int16_t bg) {
    uint16_t cell = uint16_t(MakeAttribute(fg, bg) << 8 | ch);
    PokeCellWords(videoState.offset, &cell, 0, 1, CellNeedsRetrace());
}

void RepeatCell(int16_t n, uint8_t ch, int16_t fg, int16_t bg) {
    uint16_t cell = uint16_t(MakeAttribute(fg, bg) << 8 | ch);
    PokeCellWords(videoState.offset, &cell, 0, n, CellNeedsRetrace());
}

void RepeatChar(int16_t n, uint8_t ch) { PokeCellBytes(videoState.offset, ch, n, CellNeedsRetrace()); }

void WriteString(const char* text, int16_t fg, int16_t bg) {
    uint16_t attribute = uint16_t(MakeAttribute(fg, bg) << 8);
    bool wait = CellNeedsRetrace();
    uint16_t offset = videoState.offset;
    int16_t length = 0;
    // The cells go out a piece at a time, each piece in one call.
    enum : int16_t { kPiece = 40 };
    uint16_t piece[kPiece];
    int16_t inPiece = 0;
    for (; text[length]; ++length) {
        piece[inPiece++] = uint16_t(attribute | uint8_t(text[length]));
        if (inPiece == kPiece || !text[length + 1]) {
            PokeCellWords(offset, piece, 2, inPiece, wait);
            offset = uint16_t(offset + inPiece * 2);
            inPiece = 0;
        }
    }

    int16_t columns = int16_t(videoState.columns);
    int16_t row = videoState.cursorRow;
    int16_t end = int16_t(videoState.cursorColumn + length);
    int16_t column;
    if (end <= columns) {
        column = end;
    } else {
        row = int16_t(row + end / columns);
        column = int16_t(end % columns);
        if (row > 24) {
            row = 24;
            column = 0;
        }
    }
    PlaceCursor(row, column);
}

int16_t ReadCell(uint8_t* ch, int16_t* fg, int16_t* bg) {
    uint16_t cell;
    if (CellNeedsRetrace()) pc::RetraceRead(StatusPort(), &cell, videoState.segment, videoState.offset, 2, 1);
    else cell = pc::PeekWord(videoState.segment, videoState.offset);
    uint8_t attribute = uint8_t(cell >> 8);
    *ch = uint8_t(cell);
    *fg = int16_t((attribute & 0x0F) + ((attribute & 0x80) ? 16 : 0));
    *bg = int16_t((attribute & 0x70) / 16);
    return 0;
}

// ---------------------------------------------------------------------------
// Output with black-and-white mapping

void PutChar(uint8_t ch, int16_t fg, int16_t bg) {
    if (monochromeMode) MonoColours(&fg, &bg);
    PutCell(ch, fg, bg);
}

void PutCharAt(int16_t row, int16_t col, uint8_t ch, int16_t fg, int16_t bg) {
    SetCursor(row, col);
    PutChar(ch, fg, bg);
}

void Print(const char* text, int16_t fg, int16_t bg) {
    if (monochromeMode) MonoColours(&fg, &bg);
    WriteString(text, fg, bg);
}

void PrintAt(int16_t row, int16_t col, const char* text, int16_t fg, int16_t bg) {
    SetCursor(row, col);
    Print(text, fg, bg);
}

int16_t ColourArea(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t fg, int16_t bg) {
    if (monochromeMode) MonoColours(&fg, &bg);
    return FillAttribute(top, left, bottom, right, fg, bg);
}

// ---------------------------------------------------------------------------
// Rectangles and blocks

int16_t FillAttribute(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t fg, int16_t bg) {
    int16_t height = int16_t(bottom - top + 1);
    int16_t width = int16_t(right - left + 1);
    if (left < 0 || left > 79 || top < 0 || top > 24) return -1;
    if (height < 1 || height > 25 || width < 1 || width > 80) return -1;
    // A rectangle that reaches past the screen's edge is clipped to it.
    if (top + height > 25) height = int16_t(25 - top);
    if (left + width > 80) width = int16_t(80 - left);

    uint8_t attribute = fg > 15 ? uint8_t(bg * 16 + (fg - 16)) | 0x80 : uint8_t(bg * 16 + fg);
    bool wait = CellNeedsRetrace();
    for (int16_t r = 0; r < height; ++r)
        PokeCellBytes(uint16_t((top + r) * 160 + left * 2 + 1), attribute, width, wait);
    return 0;
}

int16_t BlankCells(int16_t row, int16_t col, int16_t n) {
    int16_t rowLength = (videoState.mode == 0 || videoState.mode == 1) ? 40 : 80;
    if (row < 0 || row > 24) return -1;
    if (col < 0 || col > rowLength - 1) return -2;
    PlaceCursor(row, col);
    bool wait = CellNeedsRetrace();
    int16_t written = 0;
    while (written < n && row < 25) {
        PokeCellBytes(videoState.offset, ' ', 1, wait);
        ++written;
        if (++col > rowLength - 1) {
            col = 0;
            ++row;
        }
        PlaceCursor(row, col);
    }
    return written;
}

// Copies n cells between video memory and a buffer: directly where the adapter
// allows it, otherwise in bursts of up to 240 cells during a vertical retrace
// with runs of up to 94 cells byte by byte in horizontal retraces between them.
template <bool kToScreen>
static void CopyCells(int16_t n, uint16_t offset, uint8_t* bytes) {
    uint16_t segment = CurrentSegment();
    int16_t remaining = n;
    while (remaining > 0) {
        if (BlockCopyIsDirect(segment)) {
            uint16_t count = uint16_t(remaining * 2);
            if (kToScreen) pc::CopyToFar(segment, offset, bytes, count);
            else pc::CopyFromFar(bytes, segment, offset, count);
            return;
        }
        if (remaining > kTrickleCells) {
            int16_t burst = Smaller(remaining, kBurstCells);
            uint16_t count = uint16_t(burst * 2);
            BeginRetrace(kVerticalRetrace);
            if (kToScreen) pc::CopyToFar(segment, offset, bytes, count);
            else pc::CopyFromFar(bytes, segment, offset, count);
            pc::EnableInterrupts();
            remaining = int16_t(remaining - burst);
            offset = uint16_t(offset + count);
            bytes += count;
            if (remaining == 0) return;
        }
        int16_t run = Smaller(remaining, kTrickleCells);
        uint16_t count = uint16_t(run * 2);
        if (kToScreen) pc::RetraceWrite(StatusPort(), segment, offset, 1, bytes, 1, 1, count);
        else pc::RetraceRead(StatusPort(), bytes, segment, offset, 1, count);
        offset = uint16_t(offset + count);
        bytes += count;
        remaining = int16_t(remaining - run);
    }
}

void CopyToScreen(int16_t n, uint16_t offset, const uint16_t* cells) {
    CopyCells<true>(n, offset, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(cells)));
}

void CopyFromScreen(int16_t n, uint16_t offset, uint16_t* cells) {
    CopyCells<false>(n, offset, reinterpret_cast<uint8_t*>(cells));
}
