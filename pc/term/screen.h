// The simulated PC's text screen on a terminal, drawn with ncursesw.
//
// Screen shows the 80 x 25 cells of video memory in the terminal's top-left
// corner: code page 437 glyphs in the terminal's character set, the attribute
// byte's colours (or, on a monochrome adapter, its intensity, underline and
// reverse video) and the hardware cursor with its shape.  ncurses sets the
// terminal up, clears it, shows the enlarge request and gives the terminal
// back; the cells that changed since the last paint the screen sends itself,
// in few bytes: a cursor move and one colour code per changed run, a
// repeated glyph with the terminal's repeat code and blanks with its erase
// code where the terminal has them and they are shorter, and no return to
// normal colours between updates.  What it sends is also put in ncurses'
// window (stdscr), which tests read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// The smallest terminal that shows the PC's screen: 80 x 24 shows its 25
// rows with one out of view (see Screen::hiddenRow).
constexpr int kLeastRows = kRows - 1;

// The request shown while the terminal is too small, and the request with a
// note (what Ctrl-C does there) wrapped at word boundaries into lines of at
// most `columns` characters; a size ("80 x 24") is never broken.
std::string EnlargeRequest(int rows, int columns);
std::vector<std::string> EnlargeLines(int rows, int columns, const std::string& note);

// How a refused key (the PC's beep) is signalled.
enum class BellKind { Both, Sound, Flash };
// The kind named "both", "sound" or "flash" (Both for any other name).
inline BellKind BellKindNamed(const std::string& name) {
    return name == "sound" ? BellKind::Sound : name == "flash" ? BellKind::Flash : BellKind::Both;
}

// Whether a terminal can show the PC's screen, judged from its description
// alone (nothing is sent to it): `in` and `out` must be a terminal and the
// terminal type (termType, or $TERM when null) known and able to place the
// cursor.  False with the reason in *why.
bool CanShowScreen(FILE* in, FILE* out, const char* termType, std::string* why);

// The row of the PC's 25 that an 80 x 24 terminal leaves out, by this rule:
// the cursor's row stays in view; else the bottom row is left out when it
// holds only frame lines and blanks, else the top row when it does; else the
// one of the two that changed less recently (`changedLast`: 0 or 24, the one
// of them that changed last, -1 when neither has: then `previous` stands).
// `cursorRow` is -1 for a hidden cursor.
int RowToHide(const sim::Machine& m, int cursorRow, int previous, int changedLast);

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
    bool tooSmall() const { return rows_ < kLeastRows || columns_ < kColumns; }
    // The PC row out of view on an 80 x 24 terminal (see RowToHide), -1 when
    // all 25 are shown.
    int hiddenRow() const { return rows_ >= kRows ? -1 : hidden_; }
    // The line under the enlarge request (what Ctrl-C does there).
    void SetSmallNote(const std::string& note) { smallNote_ = note; }
    // Whether the terminal is told to mark pastes (bracketed paste).
    bool marksPastes() const { return !pasteOn_.empty(); }
    // The terminal has no alternate screen: leaving clears it.
    bool clearsOnLeave() const { return !clear_.empty(); }

    // Draws what changed on the machine's screen (everything after
    // Invalidate), or the enlarge request while the terminal is too small.
    void Paint(const sim::Machine& m);
    // The next paint sends the whole screen again (after a resize, a
    // suspension, or for a measurement).
    void Invalidate();
    // The terminal is now rows x columns.
    void Resize(int rows, int columns);
    // Rings the bell, flashes the screen, or both, without waiting: where the
    // terminal's flash pauses before giving the normal video back (xterm's
    // "$<100/>"), the result is that pause in seconds, and EndFlash sends the
    // rest when it is over; 0 otherwise.
    double Bell(BellKind kind = BellKind::Sound);
    void EndFlash();
    // The bytes EndFlash would send (for a signal handler meanwhile).
    const std::string& FlashUndo() const { return flashUndo_; }
    // Leaves the screen, giving the terminal back as it was (ncurses'
    // endwin); a later Paint comes back.
    void Leave();
    // The bytes to write, from a signal handler, to give the terminal back
    // its normal state (cursor shape and visibility, colours, normal screen).
    std::string RestoreBytes() const;

private:
    // How a cell is shown: its glyph and how it is drawn (see PenOf).
    struct Pen {
        int foreground = -1;  // terminal colour; -1 the terminal's own
        int background = -1;
        bool bold = false, dim = false, blink = false, reverse = false, underline = false;
        bool operator==(const Pen& o) const {
            return foreground == o.foreground && background == o.background && bold == o.bold && dim == o.dim &&
                   blink == o.blink && reverse == o.reverse && underline == o.underline;
        }
        bool operator!=(const Pen& o) const { return !(*this == o); }
    };
    Pen PenOf(uint8_t attribute, bool monochrome, bool* invisible) const;
    // A cell as shown (glyph and pen in one number), for comparing what the
    // terminal shows with what it should.
    uint32_t ShownOf(uint16_t cell, bool monochrome) const;
    const std::string& GlyphBytes(wchar_t glyph);
    void DrawCell(int row, int col, uint16_t cell, bool monochrome);
    // What Paint sends (into out), one step at a time.
    void SendPen(const Pen& pen, std::string& out);
    void MoveTo(int row, int col, std::string& out);
    void SendRows(const sim::Machine& m, bool monochrome, std::string& out);
    // Clears the terminal in the colours of the most common blank of the
    // machine's screen, where the terminal erases so and that is worth it.
    void ClearInColours(const sim::Machine& m, bool monochrome, std::string& out);
    // ncurses' own update, for a terminal it is to bring to a known state:
    // the colours are its normal ones first.
    void NormalPen(std::string& out);
    void Flush(std::string& out);
    void PlaceCursor(const sim::Machine& m);
    short PairOf(const Look& look) const;
    void SendPendingStyle();
    void SendPasteMode();
    int CursorRowOf(const sim::Machine& m) const;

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
    std::string smallNote_;
    int hidden_ = kRows - 1;        // the row left out at 80 x 24
    int changedLast_ = -1;          // of rows 0 and 24, the one that changed last
    std::string pasteOn_, pasteOff_;  // bracketed paste on and off, if the terminal has it
    bool pasteSent_ = false;
    std::string clear_;             // clear and home, for a terminal without an alternate screen
    std::string pendingStyle_;  // a cursor style to send after the update
    // What the terminal shows, as ShownOf gives, by the PC's row and column;
    // kBlankShown a blank in the terminal's own colours (as ncurses clears).
    static constexpr uint32_t kBlankShown = 0xFFFFFFFFu;
    uint32_t shown_[kRows][kColumns] = {};
    Pen pen_;                   // the terminal's colours now (when penKnown_)
    bool penKnown_ = false;
    int cursorRow_ = -1, cursorColumn_ = -1;  // the terminal's cursor (row -1: not known)
    // The terminal's capabilities used to draw (empty when it lacks one).
    std::string sgr0_, rep_, bold_, dim_, blink_, reverse_, underline_, clearScreen_, autoWrapOff_, autoWrapOn_;
    const char* cup_ = nullptr;
    const char* hpa_ = nullptr;
    const char* cuf_ = nullptr;
    const char* ech_ = nullptr;
    const char* setaf_ = nullptr;
    const char* setab_ = nullptr;
    bool repeatAny_ = false;  // rep repeats the glyph sent before it, whatever its bytes
    bool backColourErase_ = false;
    bool wrapsAtOnce_ = false;  // auto margins without the VT100's deferred wrap
    std::map<wchar_t, std::string> glyphBytes_;
    std::string flashUndo_;     // the end of a flash begun, sent by EndFlash
};

}  // namespace term
