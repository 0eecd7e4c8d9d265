// The simulated PC's text screen on a terminal, drawn with ncursesw.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include "pc/term/screen.h"

#include <curses.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "pc/term/terminfo.h"

namespace term {

namespace {

// A rough brightness of a PC colour, for terminals without colour: green
// counts most, then red, then blue; the intensity bit above all.
int Brightness(int pc) { return (pc & 8 ? 16 : 0) + (pc & 2 ? 6 : 0) + (pc & 4 ? 3 : 0) + (pc & 1 ? 1 : 0); }

void TerminalColours(Look& l, int fg, int bg, int colours) {
    if (colours >= 16) {
        l.foreground = AnsiColour(fg);
        l.background = AnsiColour(bg & 7);
    } else if (colours >= 8) {
        l.foreground = AnsiColour(fg & 7);
        l.bold = (fg & 8) != 0;
        l.background = AnsiColour(bg & 7);
    } else {
        l.foreground = 7;
        l.background = 0;
        l.bold = (fg & 8) != 0;
        l.reverse = Brightness(bg & 7) > Brightness(fg);
    }
}

// An ASCII stand-in for a code page 437 glyph the terminal cannot show.
wchar_t StandIn(uint8_t c) {
    uint32_t u = sim::Cp437ToUnicode(c);
    if (u >= 0x20 && u < 0x7F) return wchar_t(u);
    switch (c) {
    case 0x10: case 0x1A: return L'>';
    case 0x11: case 0x1B: return L'<';
    case 0x18: case 0x1E: return L'^';
    case 0x19: case 0x1F: return L'v';
    case 0x07: case 0x09: return L'o';
    case 0xF8: return L'o';
    case 0xFA: case 0xF9: return L'.';
    case 0xFF: return L' ';
    default: break;
    }
    if (u == 0x2500 || u == 0x2550) return L'-';
    if (u == 0x2502 || u == 0x2551) return L'|';
    if (u > 0x2500 && u <= 0x256C) return L'+';
    if ((u >= 0x2580 && u <= 0x2593) || u == 0x25A0) return L'#';
    return L'?';
}

bool LocaleShows(wchar_t w) {
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    if (std::wcrtomb(buffer, w, &state) == size_t(-1)) return false;
    return wcwidth(w) == 1;
}

// A terminfo string, or null when the terminal lacks it.
const char* Capability(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
    return s;
}

// A terminfo string without its padding marks ($<5>), for plain writes.
std::string Unpadded(const char* s) {
    std::string out;
    if (!s) return out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* q = std::strchr(p, '>');
            if (q) {
                p = q;
                continue;
            }
        }
        out.push_back(*p);
    }
    return out;
}

}  // namespace

Look LookOf(uint8_t attribute, int colours, bool monochromeAdapter) {
    Look l;
    l.blink = (attribute & 0x80) != 0;
    int fg = attribute & 0x0F, bg = (attribute >> 4) & 7;
    if (monochromeAdapter) {
        // The monochrome adapter knows normal, bright, underlined, reverse
        // and invisible; the colour bits mean nothing more.
        int low = attribute & 0x07, back = (attribute >> 4) & 0x07;
        bool bright = (attribute & 0x08) != 0;
        if (back == 7 && low == 0) {
            fg = 0;
            bg = 7;
        } else if (back == 0 && low == 0) {
            l.invisible = true;
            fg = 0;
            bg = 0;
        } else {
            fg = bright ? 15 : 7;
            bg = 0;
            l.underline = low == 1;
        }
    }
    TerminalColours(l, fg, bg, colours);
    return l;
}

CursorShape CursorShapeOf(uint8_t start, uint8_t end, bool hidden) {
    if (hidden || (start & 0x30)) return CursorShape::Hidden;
    int s = start & 0x1F, e = end & 0x1F;
    if (s > e || e - s + 1 >= 4) return CursorShape::Block;
    return CursorShape::Underline;
}

wchar_t GlyphOf(uint8_t c) {
    wchar_t w = wchar_t(sim::Cp437ToUnicode(c));
    if (w >= 0x20 && w < 0x7F) return w;
    return LocaleShows(w) ? w : StandIn(c);
}

namespace {

// A size as the request writes it, with no-break marks (\x01) between its
// parts so that the wrapping keeps it together.
std::string SizeText(int columns, int rows, char glue) {
    return std::to_string(columns) + glue + "x" + glue + std::to_string(rows);
}

std::string Request(int rows, int columns, char glue) {
    return "Please enlarge the terminal to " + SizeText(kColumns, kLeastRows, glue) + " (it is " +
           SizeText(columns, rows, glue) + ").";
}

}  // namespace

std::string EnlargeRequest(int rows, int columns) { return Request(rows, columns, ' '); }

std::vector<std::string> EnlargeLines(int rows, int columns, const std::string& note) {
    std::string text = Request(rows, columns, '\x01');
    if (!note.empty()) text += " " + note;
    size_t width = columns < 1 ? 1 : size_t(columns);
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        for (char& c : word)
            if (c == '\x01') c = ' ';
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        // A word longer than the width (a window of a few columns) is cut
        // into pieces.
        while (line.size() > width) {
            lines.push_back(line.substr(0, width));
            line.erase(0, width);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

namespace {

// Frame lines (code page 437's box drawing) and blanks: a row of nothing else
// can be left out at 80 x 24 without losing anything.
bool FrameOnly(const sim::Machine& m, int row) {
    for (int c = 0; c < kColumns; ++c) {
        uint8_t ch = m.CellChar(row, c);
        if (!(ch == ' ' || ch == 0 || ch == 0xFF || (ch >= 0xB3 && ch <= 0xDA))) return false;
    }
    return true;
}

}  // namespace

bool CanShowScreen(FILE* in, FILE* out, const char* termType, std::string* why) {
    int inFd = in ? fileno(in) : -1, outFd = out ? fileno(out) : -1;
    if (inFd < 0 || outFd < 0 || !isatty(inFd) || !isatty(outFd)) {
        *why = "standard input and output must be a terminal";
        return false;
    }
    const char* t = termType ? termType : std::getenv("TERM");
    if (!t || !*t) {
        *why = t ? "the terminal type is not set (TERM is empty)" : "the terminal type is not set (no TERM)";
        return false;
    }
    switch (terminfo::ProbeType(t, outFd)) {
    case terminfo::Probe::Usable: return true;
    case terminfo::Probe::Unknown: *why = std::string("cannot use the terminal type \"") + t + "\""; return false;
    case terminfo::Probe::CannotPlaceCursor:
        *why = std::string("the terminal type \"") + t + "\" cannot place the cursor";
        return false;
    }
    return false;
}

int RowToHide(const sim::Machine& m, int cursorRow, int previous, int changedLast) {
    const int top = 0, bottom = kRows - 1;
    if (cursorRow == bottom) return top;
    if (cursorRow == top) return bottom;
    if (FrameOnly(m, bottom)) return bottom;
    if (FrameOnly(m, top)) return top;
    if (changedLast == bottom) return top;
    if (changedLast == top) return bottom;
    return previous;
}


Screen::Screen(FILE* out, FILE* in, const char* termType) : out_(out) {
    screen_ = newterm(termType, out, in);
    if (!screen_) {
        const char* t = termType ? termType : std::getenv("TERM");
        error_ = std::string("cannot use the terminal type \"") + (t ? t : "") + "\"";
        return;
    }
    set_term(screen_);
    if (!Capability("cup")) {
        // A terminal that cannot place its cursor cannot show a PC screen.
        const char* t = termType ? termType : std::getenv("TERM");
        error_ = std::string("the terminal type \"") + (t ? t : "") + "\" cannot place the cursor";
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        return;
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    if (has_colors() && start_color() == OK) {
        colours_ = COLORS >= 16 ? 16 : COLORS >= 8 ? 8 : 0;
        pairs_ = COLOR_PAIRS;
        if (colours_ == 16 && pairs_ < 129) colours_ = 8;
        if (colours_ == 8 && pairs_ < 64) colours_ = 0;
        if (colours_ == 16) {
            // Every cell has a pair of its own, so pair 0 can be the
            // terminal's own colours: cheaper for ncurses to return to after
            // each update, and what shows beyond the PC's 80 x 25.
            use_default_colors();
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 16; ++fg) init_pair(short(1 + bg * 16 + fg), short(fg), short(bg));
        } else if (colours_ == 8) {
            // Pairs 1-63 hold every combination but black on black, which
            // shows as blanks in light grey on black; pair 0 stays the
            // terminal's own colours.
            use_default_colors();
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 8; ++fg)
                    if (bg * 8 + fg) init_pair(short(bg * 8 + fg), short(fg), short(bg));
        }
    }
    setCursorStyle_ = Capability("Ss");
    resetCursorStyle_ = Capability("Se");
    // Bracketed paste: the terminal's own strings, or xterm's where the
    // terminal speaks xterm's private modes (its alternate screen is mode
    // 1049) but its description does not name them (tmux, screen).
    if (Capability("BE") && Capability("BD")) {
        pasteOn_ = Unpadded(Capability("BE"));
        pasteOff_ = Unpadded(Capability("BD"));
    } else if (const char* smcup = Capability("smcup")) {
        if (std::strstr(smcup, "\033[?1049h") || std::strstr(smcup, "\033[?47h") || std::strstr(smcup, "\033[?1047h")) {
            pasteOn_ = "\033[?2004h";
            pasteOff_ = "\033[?2004l";
        }
    }
    // Without an alternate screen the program's last screen would stay in
    // the terminal: it is cleared on leaving, the cursor at the top, as the
    // DOS program leaves the PC's screen.
    if (!Capability("rmcup")) clear_ = Unpadded(Capability("clear"));
    getmaxyx(stdscr, rows_, columns_);
}

Screen::~Screen() {
    if (!screen_) return;
    set_term(screen_);
    if (!left_) Leave();
    delscreen(screen_);
}

short Screen::PairOf(const Look& l) const {
    if (colours_ == 16) return short(1 + l.background * 16 + l.foreground);
    if (colours_ == 8) return short(l.background * 8 + l.foreground);
    return 0;
}

void Screen::DrawCell(int row, int col, uint16_t cell, bool monochrome) {
    Look l = LookOf(uint8_t(cell >> 8), colours_, monochrome);
    bool dim = false;
    if (colours_ == 8 && l.foreground == 0 && l.background == 0) {
        // Black on black has no pair of its own (see the constructor), and
        // pair 0 is the terminal's own colours: bold there would show dark
        // grey as the brightest text.  Dark grey is dimmed light grey.
        if (l.bold) {
            dim = true;
            l.bold = false;
        } else {
            l.invisible = true;
        }
        l.foreground = 7;
    }
    attr_t a = A_NORMAL;
    if (l.bold) a |= A_BOLD;
    if (dim) a |= A_DIM;
    if (l.blink) a |= A_BLINK;
    if (l.reverse) a |= A_REVERSE;
    if (l.underline) a |= A_UNDERLINE;
    wchar_t text[2] = {l.invisible ? L' ' : GlyphOf(uint8_t(cell)), 0};
    cchar_t cc;
    setcchar(&cc, text, a, PairOf(l), nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
}

void Screen::PlaceCursor(const sim::Machine& m) {
    int address = m.crtcCursorAddress() - m.Read16(0x40, 0x4E) / 2;
    CursorShape shape = CursorShapeOf(m.cursorStart(), m.cursorEnd(), m.CursorHidden());
    if (address < 0 || address >= kRows * kColumns) shape = CursorShape::Hidden;
    int row = shape == CursorShape::Hidden ? 0 : address / kColumns;
    int col = shape == CursorShape::Hidden ? 0 : address % kColumns;
    if (!cursorKnown_ || shape != cursorShape_) {
        if (shape == CursorShape::Hidden) {
            curs_set(0);
        } else if (setCursorStyle_) {
            curs_set(1);
            // Blinking, as a PC's; sent after the update (putp would write to
            // standard output, not to this screen's terminal).
            pendingStyle_ = Unpadded(tiparm(setCursorStyle_, shape == CursorShape::Block ? 1 : 3));
            styleChanged_ = true;
        } else {
            curs_set(shape == CursorShape::Block ? 2 : 1);
        }
        cursorShape_ = shape;
        cursorKnown_ = true;
    }
    // A hidden cursor stays wherever the last update left it, so that
    // placing it costs nothing.
    leaveok(stdscr, shape == CursorShape::Hidden ? TRUE : FALSE);
    if (hiddenRow() == 0) --row;  // at 80 x 24 without the top row
    if (shape != CursorShape::Hidden && row >= 0 && row < rows_) wmove(stdscr, row, col);
}

void Screen::Paint(const sim::Machine& m) {
    if (!screen_) return;
    set_term(screen_);
    if (left_) {
        // Coming back after Leave: the update restores ncurses' terminal
        // modes and screen, and everything is sent again.
        left_ = false;
        Invalidate();
    }
    if (tooSmall()) {
        if (!showingRequest_) {
            werase(stdscr);
            std::vector<std::string> lines = EnlargeLines(rows_, columns_, smallNote_);
            for (int r = 0; r < int(lines.size()) && r < rows_; ++r)
                mvwaddnstr(stdscr, r, 0, lines[size_t(r)].c_str(), columns_);
            curs_set(0);
            cursorKnown_ = false;
            showingRequest_ = true;
            valid_ = false;
            wnoutrefresh(stdscr);
            doupdate();
            SendPasteMode();
        }
        return;
    }
    if (showingRequest_) {
        werase(stdscr);
        showingRequest_ = false;
        valid_ = false;
    }
    bool monochrome = m.VideoSegment() == 0xB000;
    if (monochrome != shadowMonochrome_) valid_ = false;
    // At 80 x 24 one row is out of view: which one is judged on every paint.
    if (rows_ < kRows) {
        const int bottom = kRows - 1;
        for (int c = 0; valid_ && c < kColumns; ++c) {
            if (m.Cell(0, c) != shadow_[0][c]) changedLast_ = 0;
            if (m.Cell(bottom, c) != shadow_[bottom][c]) changedLast_ = bottom;
        }
        int hide = RowToHide(m, CursorRowOf(m), hidden_, changedLast_);
        if (hide != hidden_) {
            hidden_ = hide;
            valid_ = false;
        }
    }
    int skip = hiddenRow();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            uint16_t cell = m.Cell(r, c);
            if (valid_ && cell == shadow_[r][c]) continue;
            if (r != skip) DrawCell(r - (skip == 0 ? 1 : 0), c, cell, monochrome);
            shadow_[r][c] = cell;
        }
    valid_ = true;
    shadowMonochrome_ = monochrome;
    PlaceCursor(m);
    wnoutrefresh(stdscr);
    doupdate();
    SendPendingStyle();
    SendPasteMode();
}

int Screen::CursorRowOf(const sim::Machine& m) const {
    int address = m.crtcCursorAddress() - m.Read16(0x40, 0x4E) / 2;
    if (address < 0 || address >= kRows * kColumns) return -1;
    if (CursorShapeOf(m.cursorStart(), m.cursorEnd(), m.CursorHidden()) == CursorShape::Hidden) return -1;
    return address / kColumns;
}

void Screen::SendPasteMode() {
    if (pasteSent_ || pasteOn_.empty()) return;
    std::fwrite(pasteOn_.data(), 1, pasteOn_.size(), out_);
    std::fflush(out_);
    pasteSent_ = true;
}

void Screen::SendPendingStyle() {
    if (pendingStyle_.empty()) return;
    std::fwrite(pendingStyle_.data(), 1, pendingStyle_.size(), out_);
    std::fflush(out_);
    pendingStyle_.clear();
}

void Screen::Invalidate() {
    if (!screen_) return;
    valid_ = false;
    cursorKnown_ = false;
    clearok(curscr, TRUE);
}

void Screen::Resize(int rows, int columns) {
    if (!screen_) return;
    set_term(screen_);
    if (rows > 0 && columns > 0 && (rows != rows_ || columns != columns_)) resizeterm(rows, columns);
    getmaxyx(stdscr, rows_, columns_);
    showingRequest_ = false;
    werase(stdscr);
    Invalidate();
}

double Screen::Bell(BellKind kind) {
    if (!screen_) return 0;
    set_term(screen_);
    // A terminal that cannot flash rings its bell whatever the kind, so that
    // a refused key is never silent.
    const char* flashing = Capability("flash");
    if (kind != BellKind::Flash || !flashing) beep();
    if (kind == BellKind::Sound || !flashing) return 0;
    EndFlash();
    // The flash up to its first pause is sent now, the rest after the pause
    // (ncurses would sleep through it).
    const char* pause = std::strstr(flashing, "$<");
    if (!pause) {
        flash();
        return 0;
    }
    std::string now = Unpadded(std::string(flashing, size_t(pause - flashing)).c_str());
    double ms = std::atof(pause + 2);
    const char* after = std::strchr(pause, '>');
    flashUndo_ = Unpadded(after ? after + 1 : "");
    std::fflush(out_);
    std::fwrite(now.data(), 1, now.size(), out_);
    std::fflush(out_);
    if (flashUndo_.empty()) return 0;
    return ms > 0 ? ms / 1000.0 : 0.001;
}

void Screen::EndFlash() {
    if (flashUndo_.empty()) return;
    std::fwrite(flashUndo_.data(), 1, flashUndo_.size(), out_);
    std::fflush(out_);
    flashUndo_.clear();
}

void Screen::Leave() {
    if (!screen_ || left_) return;
    set_term(screen_);
    EndFlash();
    pendingStyle_.clear();
    if (styleChanged_ && resetCursorStyle_) {
        pendingStyle_ = Unpadded(resetCursorStyle_);
        SendPendingStyle();
    }
    styleChanged_ = false;
    if (pasteSent_) {
        std::fwrite(pasteOff_.data(), 1, pasteOff_.size(), out_);
        std::fflush(out_);
        pasteSent_ = false;
    }
    endwin();
    if (!clear_.empty()) std::fwrite(clear_.data(), 1, clear_.size(), out_);
    std::fflush(out_);
    left_ = true;
    cursorKnown_ = false;
}

std::string Screen::RestoreBytes() const {
    if (!screen_) return "";
    set_term(screen_);
    std::string bytes;
    if (setCursorStyle_ && resetCursorStyle_) bytes += Unpadded(resetCursorStyle_);
    bytes += Unpadded(Capability("sgr0"));
    bytes += Unpadded(Capability("cnorm"));
    bytes += pasteOff_;
    if (const char* rmcup = Capability("rmcup")) bytes += Unpadded(rmcup);
    else bytes += clear_;
    return bytes;
}

}  // namespace term
