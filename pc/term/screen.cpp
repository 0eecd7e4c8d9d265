// The simulated PC's text screen on a terminal, drawn with ncursesw.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include "pc/term/screen.h"

#include <curses.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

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
    cup_ = Capability("cup");
    hpa_ = Capability("hpa");
    cuf_ = Capability("cuf");
    ech_ = Capability("ech");
    setaf_ = Capability("setaf");
    setab_ = Capability("setab");
    sgr0_ = Unpadded(Capability("sgr0"));
    bold_ = Unpadded(Capability("bold"));
    dim_ = Unpadded(Capability("dim"));
    blink_ = Unpadded(Capability("blink"));
    reverse_ = Unpadded(Capability("rev"));
    underline_ = Unpadded(Capability("smul"));
    clearScreen_ = Unpadded(Capability("clear"));
    autoWrapOff_ = Unpadded(Capability("rmam"));
    autoWrapOn_ = Unpadded(Capability("smam"));
    if (autoWrapOn_.empty()) autoWrapOff_.clear();
    backColourErase_ = tigetflag(const_cast<char*>("bce")) > 0;
    wrapsAtOnce_ = tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
    // The repeat code repeats the character sent just before it (xterm's
    // "rep" sends the character, then CSI n-1 b).  An ASCII glyph is repeated
    // wherever the terminal has the code; one of several bytes (the box
    // drawing) only where the code is sent after the glyph's own bytes and no
    // multiplexer stands between (tmux and screen, which may be given xterm's
    // description, repeat no glyph beyond ASCII).
    if (const char* rep = Capability("rep")) {
        rep_ = rep;
        std::string two = Unpadded(tiparm(rep, 'x', 2));
        repeatAny_ = two.size() > 1 && two[0] == 'x' && two.find('x', 1) == std::string::npos &&
                     !std::getenv("TMUX") && !std::getenv("STY");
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

Screen::Pen Screen::PenOf(uint8_t attribute, bool monochrome, bool* invisible) const {
    Look l = LookOf(attribute, colours_, monochrome);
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
    Pen p;
    if (colours_ >= 8) {
        p.foreground = l.foreground;
        p.background = l.background;
    }
    p.bold = l.bold;
    p.dim = dim;
    p.blink = l.blink;
    p.reverse = l.reverse;
    p.underline = l.underline;
    *invisible = l.invisible;
    return p;
}

uint32_t Screen::ShownOf(uint16_t cell, bool monochrome) const {
    bool invisible = false;
    Pen p = PenOf(uint8_t(cell >> 8), monochrome, &invisible);
    uint32_t glyph = invisible ? L' ' : uint32_t(GlyphOf(uint8_t(cell)));
    uint32_t look = uint32_t(p.foreground + 1) | uint32_t(p.background + 1) << 5 | uint32_t(p.bold) << 10 |
                    uint32_t(p.dim) << 11 | uint32_t(p.blink) << 12 | uint32_t(p.reverse) << 13 |
                    uint32_t(p.underline) << 14;
    return glyph << 15 | look;
}

const std::string& Screen::GlyphBytes(wchar_t glyph) {
    auto it = glyphBytes_.find(glyph);
    if (it != glyphBytes_.end()) return it->second;
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(buffer, glyph, &state);
    return glyphBytes_[glyph] = n == size_t(-1) ? std::string("?") : std::string(buffer, n);
}

void Screen::DrawCell(int row, int col, uint16_t cell, bool monochrome) {
    bool invisible = false;
    Pen p = PenOf(uint8_t(cell >> 8), monochrome, &invisible);
    attr_t a = A_NORMAL;
    if (p.bold) a |= A_BOLD;
    if (p.dim) a |= A_DIM;
    if (p.blink) a |= A_BLINK;
    if (p.reverse) a |= A_REVERSE;
    if (p.underline) a |= A_UNDERLINE;
    Look l = LookOf(uint8_t(cell >> 8), colours_, monochrome);
    if (colours_ == 8 && p.foreground == 7 && l.foreground == 0) l.foreground = 7;
    wchar_t text[2] = {invisible ? L' ' : GlyphOf(uint8_t(cell)), 0};
    cchar_t cc;
    setcchar(&cc, text, a, PairOf(l), nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
}

namespace {

// The codes of a terminal's strings put together: runs of "CSI params m"
// become one (CSI 97 m, CSI 44 m: CSI 97;44 m), anything else stays where
// it is.
std::string JoinedCodes(const std::vector<std::string>& codes) {
    std::string out, params;
    auto flush = [&] {
        if (!params.empty()) out += "\033[" + params + "m";
        params.clear();
    };
    for (const std::string& code : codes)
        for (size_t at = 0; at < code.size();) {
            if (code.compare(at, 2, "\033[") == 0) {
                size_t end = code.find_first_not_of("0123456789;", at + 2);
                if (end != std::string::npos && code[end] == 'm') {
                    std::string p = code.substr(at + 2, end - at - 2);
                    params += (params.empty() ? "" : ";") + (p.empty() ? std::string("0") : p);
                    at = end + 1;
                    continue;
                }
            }
            flush();
            size_t next = code.find('\033', at + 1);
            if (next == std::string::npos) next = code.size();
            out += code.substr(at, next - at);
            at = next;
        }
    flush();
    return out;
}

}  // namespace

void Screen::SendPen(const Pen& pen, std::string& out) {
    if (penKnown_ && pen == pen_) return;
    // Whatever cannot be turned off alone (bold, blink, a colour back to the
    // terminal's own) starts from the normal look.
    bool reset = !penKnown_ || (pen_.bold && !pen.bold) || (pen_.dim && !pen.dim) || (pen_.blink && !pen.blink) ||
                 (pen_.reverse && !pen.reverse) || (pen_.underline && !pen.underline) ||
                 (pen_.foreground >= 0 && pen.foreground < 0) || (pen_.background >= 0 && pen.background < 0);
    Pen from = reset ? Pen() : pen_;
    std::vector<std::string> codes;
    if (reset) codes.push_back(sgr0_);
    if (pen.foreground >= 0 && pen.foreground != from.foreground && setaf_)
        codes.push_back(Unpadded(tiparm(setaf_, pen.foreground)));
    if (pen.background >= 0 && pen.background != from.background && setab_)
        codes.push_back(Unpadded(tiparm(setab_, pen.background)));
    if (pen.bold && !from.bold) codes.push_back(bold_);
    if (pen.dim && !from.dim) codes.push_back(dim_);
    if (pen.blink && !from.blink) codes.push_back(blink_);
    if (pen.reverse && !from.reverse) codes.push_back(reverse_);
    if (pen.underline && !from.underline) codes.push_back(underline_);
    out += JoinedCodes(codes);
    pen_ = pen;
    penKnown_ = true;
}

void Screen::MoveTo(int row, int col, std::string& out) {
    if (cursorRow_ == row && cursorColumn_ == col) return;
    std::string best = Unpadded(tiparm(cup_, row, col));
    if (cursorRow_ == row && cursorColumn_ >= 0) {
        if (cuf_ && col > cursorColumn_) {
            std::string right = Unpadded(tiparm(cuf_, col - cursorColumn_));
            if (right.size() < best.size()) best = right;
        }
        if (hpa_) {
            std::string at = Unpadded(tiparm(hpa_, col));
            if (at.size() < best.size()) best = at;
        }
    }
    out += best;
    cursorRow_ = row;
    cursorColumn_ = col;
}

void Screen::NormalPen(std::string& out) {
    if (penKnown_ && pen_ == Pen()) return;
    out += sgr0_;
    pen_ = Pen();
    penKnown_ = true;
}

void Screen::Flush(std::string& out) {
    if (out.empty()) return;
    std::fwrite(out.data(), 1, out.size(), out_);
    std::fflush(out_);
    out.clear();
}

void Screen::SendRows(const sim::Machine& m, bool monochrome, std::string& out) {
    int skip = hiddenRow();
    for (int r = 0; r < kRows; ++r) {
        if (r == skip) continue;
        int tr = r - (skip == 0 ? 1 : 0);
        if (tr >= rows_) continue;
        uint32_t want[kColumns];
        uint16_t cells[kColumns];
        for (int c = 0; c < kColumns; ++c) {
            cells[c] = m.Cell(r, c);
            want[c] = ShownOf(cells[c], monochrome);
        }
        for (int c = 0; c < kColumns;) {
            if (want[c] == shown_[r][c]) {
                ++c;
                continue;
            }
            // The run of cells shown alike from c, up to the last of them that changed.
            int k = 1, changedTo = 1;
            while (c + k < kColumns && want[c + k] == want[c]) {
                ++k;
                if (shown_[r][c + k - 1] != want[c]) changedTo = k;
            }
            k = changedTo;
            bool invisible = false;
            Pen pen = PenOf(uint8_t(cells[c] >> 8), monochrome, &invisible);
            wchar_t glyph = invisible ? L' ' : GlyphOf(uint8_t(cells[c]));
            // Getting there: a few cells already right in the pen of now,
            // sent again, may be shorter than a move.
            if (cursorRow_ == tr && cursorColumn_ >= 0 && cursorColumn_ < c && c - cursorColumn_ <= 4 && penKnown_) {
                std::string again;
                bool usable = true;
                for (int g = cursorColumn_; usable && g < c; ++g) {
                    bool hide = false;
                    Pen gapPen = PenOf(uint8_t(cells[g] >> 8), monochrome, &hide);
                    const std::string& gapBytes = GlyphBytes(hide ? L' ' : GlyphOf(uint8_t(cells[g])));
                    usable = shown_[r][g] == want[g] && gapPen == pen_ && gapBytes.size() == 1;
                    again += gapBytes;
                }
                std::string move;
                MoveTo(tr, c, move);
                out += usable && again.size() < move.size() ? again : move;
            } else {
                MoveTo(tr, c, out);
            }
            SendPen(pen, out);
            const std::string& bytes = GlyphBytes(glyph);
            bool corner = tr == rows_ - 1 && c + k == columns_;
            if (corner && wrapsAtOnce_ && autoWrapOff_.empty()) {
                // The last cell would scroll the screen: it stays as it is.
                for (int i = c + k - 1; i < c + k; ++i) shown_[r][i] = want[i];
                if (--k == 0) {
                    ++c;
                    continue;
                }
                corner = false;
            }
            size_t plain = bytes.size() * size_t(k);
            std::string repeat, erase;
            if (!rep_.empty() && k >= 2) {
                if (bytes.size() == 1 && uint8_t(bytes[0]) < 0x80) repeat = Unpadded(tiparm(rep_.c_str(), bytes[0], k));
                else if (repeatAny_) repeat = bytes + Unpadded(tiparm(rep_.c_str(), 'x', k)).substr(1);
            }
            bool blank = glyph == L' ' && !pen.reverse && !pen.underline;
            if (blank && ech_ && backColourErase_ && k >= 2) erase = Unpadded(tiparm(ech_, k));
            // An erase leaves the cursor where it was: a move follows, unless
            // the row is done.
            size_t eraseCost = erase.empty() ? SIZE_MAX : erase.size() + (c + k < kColumns ? 4 : 0);
            size_t repeatCost = repeat.empty() ? SIZE_MAX : repeat.size();
            if (corner) out += autoWrapOff_;
            if (eraseCost < plain && eraseCost <= repeatCost) {
                out += erase;
            } else if (repeatCost < plain) {
                out += repeat;
                cursorColumn_ += k;
            } else {
                for (int i = 0; i < k; ++i) out += bytes;
                cursorColumn_ += k;
            }
            if (corner) out += autoWrapOn_;
            // At the last column the terminal's cursor waits to wrap: its
            // place is not known.
            if (cursorColumn_ >= columns_) cursorRow_ = cursorColumn_ = -1;
            for (int i = c; i < c + k; ++i) {
                shown_[r][i] = want[i];
                DrawCell(tr, i, cells[i], monochrome);
            }
            c += k;
        }
    }
}

void Screen::ClearInColours(const sim::Machine& m, bool monochrome, std::string& out) {
    // Only where the terminal is as wide as the PC's screen (no wider, nor
    // taller: beyond it the terminal keeps its own colours) and erases in the
    // colours of now.
    if (!backColourErase_ || columns_ != kColumns || rows_ > kRows || clearScreen_.empty()) return;
    int skip = hiddenRow();
    std::map<uint16_t, int> blanks;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; r != skip && c < kColumns; ++c) {
            uint16_t cell = m.Cell(r, c);
            bool invisible = false;
            Pen p = PenOf(uint8_t(cell >> 8), monochrome, &invisible);
            if ((invisible || GlyphOf(uint8_t(cell)) == L' ') && !p.reverse && !p.underline)
                ++blanks[uint16_t((cell & 0xFF00) | ' ')];
        }
    uint16_t most = 0;
    int count = 0;
    for (const auto& b : blanks)
        if (b.second > count) {
            most = b.first;
            count = b.second;
        }
    if (count < kColumns) return;
    bool invisible = false;
    SendPen(PenOf(uint8_t(most >> 8), monochrome, &invisible), out);
    out += clearScreen_;
    cursorRow_ = cursorColumn_ = 0;
    uint32_t shown = ShownOf(most, monochrome);
    for (auto& row : shown_)
        for (auto& cell : row) cell = shown;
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
    if (hiddenRow() == 0) --row;  // at 80 x 24 without the top row
    // A hidden cursor stays wherever the last update left it, so that
    // placing it costs nothing.
    if (shape != CursorShape::Hidden && row >= 0 && row < rows_) {
        wmove(stdscr, row, col);
        std::string move;
        MoveTo(row, col, move);
        Flush(move);
    }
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
    std::string out;
    if (tooSmall()) {
        if (!showingRequest_) {
            // ncurses draws the request over a cleared screen.
            NormalPen(out);
            Flush(out);
            clearok(curscr, TRUE);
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
    bool cleared = !valid_;
    if (!valid_) {
        // ncurses clears the terminal (and, coming back, sets it up again):
        // then it shows blanks in its own colours, the cursor at the top.
        NormalPen(out);
        Flush(out);
        werase(stdscr);
        clearok(curscr, TRUE);
        wnoutrefresh(stdscr);
        doupdate();
        for (auto& row : shown_)
            for (auto& cell : row) cell = kBlankShown;
        cursorRow_ = cursorColumn_ = 0;
        penKnown_ = true;
        pen_ = Pen();
        // ncurses' window holds every cell, for those who read it.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; r != skip && c < kColumns; ++c) DrawCell(r - (skip == 0 ? 1 : 0), c, m.Cell(r, c), monochrome);
    }
    else {
        // Most of the screen changed: a clear in the colours of its most
        // common blank may leave less to draw.
        int changed = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; r != skip && c < kColumns; ++c) changed += ShownOf(m.Cell(r, c), monochrome) != shown_[r][c];
        cleared = changed > kRows * kColumns / 2;
    }
    if (cleared) {
        // Drawn both ways, over what the terminal shows and over a clear in
        // the colours of the screen's most common blank: the shorter is sent.
        struct State {
            uint32_t shown[kRows][kColumns];
            Pen pen;
            bool penKnown;
            int row, column;
        } before, over;
        std::memcpy(before.shown, shown_, sizeof shown_);
        before.pen = pen_;
        before.penKnown = penKnown_;
        before.row = cursorRow_;
        before.column = cursorColumn_;
        std::string plain;
        SendRows(m, monochrome, plain);
        std::memcpy(over.shown, shown_, sizeof shown_);
        over.pen = pen_;
        over.penKnown = penKnown_;
        over.row = cursorRow_;
        over.column = cursorColumn_;
        std::memcpy(shown_, before.shown, sizeof shown_);
        pen_ = before.pen;
        penKnown_ = before.penKnown;
        cursorRow_ = before.row;
        cursorColumn_ = before.column;
        std::string fresh;
        ClearInColours(m, monochrome, fresh);
        SendRows(m, monochrome, fresh);
        if (plain.size() <= fresh.size()) {
            std::memcpy(shown_, over.shown, sizeof shown_);
            pen_ = over.pen;
            penKnown_ = over.penKnown;
            cursorRow_ = over.row;
            cursorColumn_ = over.column;
            out += plain;
        } else {
            out += fresh;
        }
    } else {
        SendRows(m, monochrome, out);
    }
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) shadow_[r][c] = m.Cell(r, c);
    valid_ = true;
    shadowMonochrome_ = monochrome;
    Flush(out);
    PlaceCursor(m);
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
    std::string out;
    NormalPen(out);
    Flush(out);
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
    penKnown_ = false;
    cursorRow_ = cursorColumn_ = -1;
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
