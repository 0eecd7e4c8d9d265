// The simulated PC's text screen on a terminal, drawn with ncursesw.
//
// Screen shows the 80 x 25 cells of video memory in the terminal's top-left
// corner: code page 437 glyphs in the terminal's character set, the attribute
// byte's colours (or, on a monochrome adapter, its intensity, underline and
// reverse video) and the hardware cursor with its shape.  It writes only the
// cells that changed since the last paint; ncurses then sends the terminal
// only what differs from what it shows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/sim/machine.h"

typedef struct screen SCREEN;

namespace term {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// PC colour numbers have blue in bit 0 and red in bit 2, ANSI ones red in
// bit 0 and blue in bit 2; the intensity bit 3 is the same.
inline int AnsiColour(int pc) { return (pc & 0x0A) | (pc & 1) << 2 | (pc & 4) >> 2; }

// How one attribute byte looks on a terminal of `colours` colours (0 for a
// terminal without colour).
struct Look {
    int foreground = 7;  // ANSI colour, 0-15 (0-7 on a terminal of 8)
    int background = 0;  // ANSI colour, 0-7
    bool bold = false;   // the bright half of the colours on a terminal of 8
    bool blink = false;
    bool reverse = false;    // terminals without colour, and reverse video on a monochrome adapter
    bool underline = false;  // monochrome adapter only
    bool invisible = false;  // monochrome adapter: black on black
};
Look LookOf(uint8_t attribute, int colours, bool monochromeAdapter);

enum class CursorShape { Hidden, Underline, Block };
// The shape of a cursor of scan lines start to end (bit 5 of start hides it;
// so does start 10h and up, as the simulated CRT controller takes it).
CursorShape CursorShapeOf(uint8_t start, uint8_t end, bool hidden);

// The glyph shown for a code page 437 byte: its own character, or, when the
// locale's character set lacks it or the terminal would give it two cells,
// an ASCII stand-in.
wchar_t GlyphOf(uint8_t c);

// The one-line request shown while the terminal is too small.
std::string EnlargeRequest(int rows, int columns);

class Screen {
public:
    // Starts ncurses on the given streams (a terminal); termType null means
    // $TERM.  ok() tells whether it worked; error() says why not.
    Screen(FILE* out, FILE* in, const char* termType);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool ok() const { return screen_ != nullptr; }
    const std::string& error() const { return error_; }
    int colours() const { return colours_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    bool tooSmall() const { return rows_ < kRows || columns_ < kColumns; }

    // Draws what changed on the machine's screen (everything after
    // Invalidate), or the enlarge request while the terminal is too small.
    void Paint(const sim::Machine& m);
    // The next paint sends the whole screen again (after a resize, a
    // suspension, or for a measurement).
    void Invalidate();
    // The terminal is now rows x columns.
    void Resize(int rows, int columns);
    // Rings the bell.
    void Bell();
    // Leaves the screen, giving the terminal back as it was (ncurses'
    // endwin); a later Paint comes back.
    void Leave();
    // The bytes to write, from a signal handler, to give the terminal back
    // its normal state (cursor shape and visibility, colours, normal screen).
    std::string RestoreBytes() const;

private:
    void DrawCell(int row, int col, uint16_t cell, bool monochrome);
    void PlaceCursor(const sim::Machine& m);
    short PairOf(const Look& look) const;
    void SendPendingStyle();

    SCREEN* screen_ = nullptr;
    FILE* out_ = nullptr;
    std::string error_;
    int colours_ = 0;
    int pairs_ = 0;
    int rows_ = 0, columns_ = 0;
    bool valid_ = false;     // shadow_ holds what is drawn
    bool showingRequest_ = false;
    bool left_ = false;
    uint16_t shadow_[kRows][kColumns] = {};
    bool shadowMonochrome_ = false;
    CursorShape cursorShape_ = CursorShape::Underline;
    bool cursorKnown_ = false;
    const char* setCursorStyle_ = nullptr;    // terminfo Ss (DECSCUSR), if the terminal has it
    const char* resetCursorStyle_ = nullptr;  // terminfo Se
    bool styleChanged_ = false;
    std::string pendingStyle_;  // a cursor style to send after the update
};

}  // namespace term
