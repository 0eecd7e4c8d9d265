// The simulated screen on a terminal: colours, glyphs, the cursor, what is
// sent when, and the request of a too small terminal.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include "pc/term/screen.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <algorithm>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "tests/term/pty.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using term::CursorShape;
using term::Look;
using term_testing::Pty;

TEST(TerminalScreen, ColoursOfAttributes) {
    struct Case {
        uint8_t attribute;
        int colours;
        bool mono;
        int fg, bg;
        bool bold, blink, reverse, underline, invisible;
        const char* what;
    } cases[] = {
        // PC blue is bit 0, ANSI blue bit 2: yellow on blue is ANSI 11 on 4.
        {0x1E, 16, false, 11, 4, false, false, false, false, false, "yellow on blue"},
        {0x4F, 16, false, 15, 1, false, false, false, false, false, "white on red"},
        {0x03, 16, false, 6, 0, false, false, false, false, false, "cyan on black"},
        {0x06, 16, false, 3, 0, false, false, false, false, false, "brown on black"},
        {0x51, 16, false, 4, 5, false, false, false, false, false, "blue on magenta"},
        {0x0B, 16, false, 14, 0, false, false, false, false, false, "light cyan"},
        {0x8E, 16, false, 11, 0, false, true, false, false, false, "blinking yellow"},
        {0x70, 16, false, 0, 7, false, false, false, false, false, "black on light grey"},
        // 8 colours: the bright ones are bold.
        {0x1E, 8, false, 3, 4, true, false, false, false, false, "yellow on blue, 8 colours"},
        {0x07, 8, false, 7, 0, false, false, false, false, false, "light grey, 8 colours"},
        {0x08, 8, false, 0, 0, true, false, false, false, false, "dark grey, 8 colours"},
        // no colour: reverse where the background is the brighter one
        {0x70, 0, false, 7, 0, false, false, true, false, false, "black on grey, no colour"},
        {0x1F, 0, false, 7, 0, true, false, false, false, false, "white on blue, no colour"},
        // the monochrome adapter
        {0x07, 16, true, 7, 0, false, false, false, false, false, "mono normal"},
        {0x0F, 16, true, 15, 0, false, false, false, false, false, "mono bright"},
        {0x70, 16, true, 0, 7, false, false, false, false, false, "mono reverse"},
        {0x01, 16, true, 7, 0, false, false, false, true, false, "mono underline"},
        {0x09, 16, true, 15, 0, false, false, false, true, false, "mono bright underline"},
        {0x00, 16, true, 0, 0, false, false, false, false, true, "mono invisible"},
        {0x87, 8, true, 7, 0, false, true, false, false, false, "mono blinking"},
    };
    for (const Case& c : cases) {
        Look l = term::LookOf(c.attribute, c.colours, c.mono);
        EXPECT_EQ(l.foreground, c.fg) << c.what;
        EXPECT_EQ(l.background, c.bg) << c.what;
        EXPECT_EQ(l.bold, c.bold) << c.what;
        EXPECT_EQ(l.blink, c.blink) << c.what;
        EXPECT_EQ(l.reverse, c.reverse) << c.what;
        EXPECT_EQ(l.underline, c.underline) << c.what;
        EXPECT_EQ(l.invisible, c.invisible) << c.what;
    }
}

TEST(TerminalScreen, CursorShapes) {
    struct Case {
        uint8_t start, end;
        bool hidden;
        CursorShape shape;
    } cases[] = {
        {6, 7, false, CursorShape::Underline},   // colour, normal
        {0, 7, false, CursorShape::Block},       // colour, block
        {11, 12, false, CursorShape::Underline}, // monochrome, normal
        {12, 13, false, CursorShape::Underline},
        {0, 12, false, CursorShape::Block},      // monochrome, block
        {7, 6, false, CursorShape::Block},       // wrapping round: a big cursor
        {0x30, 0, true, CursorShape::Hidden},
        {0x10, 0, false, CursorShape::Hidden},   // the toolkit's hidden cursor: start 10h and up
        {0x16, 7, false, CursorShape::Hidden},
        {0x20, 7, false, CursorShape::Hidden},   // bit 5 of the start line
    };
    for (const Case& c : cases)
        EXPECT_EQ(term::CursorShapeOf(c.start, c.end, c.hidden), c.shape) << int(c.start) << "-" << int(c.end);
}

TEST(TerminalScreen, GlyphsInUtf8AndStandInsWithout) {
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    EXPECT_EQ(term::GlyphOf(0x00), L' ');
    EXPECT_EQ(term::GlyphOf('A'), L'A');
    EXPECT_EQ(term::GlyphOf(0x10), wchar_t(0x25BA));  // the triangles of the box titles
    EXPECT_EQ(term::GlyphOf(0x11), wchar_t(0x25C4));
    EXPECT_EQ(term::GlyphOf(0x18), wchar_t(0x2191));  // the arrows of the help pop-ups
    EXPECT_EQ(term::GlyphOf(0x19), wchar_t(0x2193));
    EXPECT_EQ(term::GlyphOf(0x1A), wchar_t(0x2192));
    EXPECT_EQ(term::GlyphOf(0x1B), wchar_t(0x2190));
    EXPECT_EQ(term::GlyphOf(0xD6), wchar_t(0x2553));  // box drawing
    EXPECT_EQ(term::GlyphOf(0xBA), wchar_t(0x2551));
    EXPECT_EQ(term::GlyphOf(0x7F), wchar_t(0x2302));
    EXPECT_EQ(term::GlyphOf(0x01), wchar_t(0x263A));
    EXPECT_EQ(term::GlyphOf(0xB0), wchar_t(0x2591));
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C"));
    EXPECT_EQ(term::GlyphOf('A'), L'A');
    EXPECT_EQ(term::GlyphOf(0xC4), L'-');
    EXPECT_EQ(term::GlyphOf(0xBA), L'|');
    EXPECT_EQ(term::GlyphOf(0xD6), L'+');
    EXPECT_EQ(term::GlyphOf(0x10), L'>');
    EXPECT_EQ(term::GlyphOf(0x11), L'<');
    EXPECT_EQ(term::GlyphOf(0x18), L'^');
    EXPECT_EQ(term::GlyphOf(0xB0), L'#');
    EXPECT_EQ(term::GlyphOf(0x82), L'?');
}

// Every byte of code page 437 as its glyph in a UTF-8 locale (NUL as a
// space); without UTF-8, a printable ASCII stand-in for each.
TEST(TerminalScreen, EveryByteHasItsGlyph) {
    const wchar_t* kGlyphs =
        L" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"  // 00h
        L"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"  // 10h
        L" !\"#$%&'()*+,-./"  // 20h
        L"0123456789:;<=>?"  // 30h
        L"@ABCDEFGHIJKLMNO"  // 40h
        L"PQRSTUVWXYZ[\\]^_"  // 50h
        L"`abcdefghijklmno"  // 60h
        L"pqrstuvwxyz{|}~⌂"  // 70h
        L"ÇüéâäàåçêëèïîìÄÅ"  // 80h
        L"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"  // 90h
        L"áíóúñÑªº¿⌐¬½¼¡«»"  // A0h
        L"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"  // B0h
        L"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"  // C0h
        L"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"  // D0h
        L"αßΓπΣσµτΦΘΩδ∞φε∩"  // E0h
        L"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // F0h
    ASSERT_EQ(std::wcslen(kGlyphs), 256u);
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(int(term::GlyphOf(uint8_t(c))), int(kGlyphs[c])) << std::hex << c;
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C"));
    for (int c = 0; c < 256; ++c) {
        wchar_t w = term::GlyphOf(uint8_t(c));
        EXPECT_TRUE(w >= 0x20 && w < 0x7F) << std::hex << c;
    }
}

// Reads back what ncurses holds for a cell of the screen.
struct Shown {
    wchar_t ch;
    attr_t attributes;
    short fg, bg;
};
Shown ShownAt(int row, int col) {
    cchar_t cc;
    mvwin_wch(stdscr, row, col, &cc);
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t a = 0;
    short pair = 0;
    getcchar(&cc, text, &a, &pair, nullptr);
    short fg = -1, bg = -1;
    pair_content(pair, &fg, &bg);
    return {text[0], a, fg, bg};
}

// A row of what ncurses holds, without trailing blanks.
std::string ShownLine(int row, int columns) {
    std::string line;
    for (int c = 0; c < columns; ++c) line += char(ShownAt(row, c).ch);
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

class ScreenOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TERM", "xterm-256color", 1);
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    // Writes a cell of video memory.
    void Put(int row, int col, uint8_t ch, uint8_t attribute) {
        m.Write16(0xB800, uint16_t(row * 160 + col * 2), uint16_t(attribute << 8 | ch));
    }
    sim::Machine m;
};

TEST_F(ScreenOnPty, CellsGlyphsAndColours) {
    Pty pty;
    term::Screen screen(pty.out, pty.in, nullptr);
    ASSERT_TRUE(screen.ok()) << screen.error();
    EXPECT_EQ(screen.colours(), 16);
    Put(0, 0, 0xD6, 0x1E);
    Put(0, 1, 0x10, 0x8F);
    Put(0, 2, 0x00, 0x4F);
    Put(24, 79, 0xBD, 0x0B);
    screen.Paint(m);
    Shown a = ShownAt(0, 0);
    EXPECT_EQ(a.ch, wchar_t(0x2553));
    EXPECT_EQ(a.fg, 11);
    EXPECT_EQ(a.bg, 4);
    Shown b = ShownAt(0, 1);
    EXPECT_EQ(b.ch, wchar_t(0x25BA));
    EXPECT_TRUE(b.attributes & A_BLINK);
    EXPECT_EQ(b.fg, 15);
    EXPECT_EQ(b.bg, 0);
    Shown c = ShownAt(0, 2);
    EXPECT_EQ(c.ch, L' ');
    EXPECT_EQ(c.bg, 1);
    Shown d = ShownAt(24, 79);  // the last cell of the screen too
    EXPECT_EQ(d.ch, wchar_t(0x255C));
    EXPECT_EQ(d.fg, 14);
    // The terminal received the glyphs in UTF-8.
    std::string out = pty.Output();
    EXPECT_NE(out.find("\xe2\x95\x93"), std::string::npos);
    EXPECT_NE(out.find("\xe2\x96\xba"), std::string::npos);
    EXPECT_NE(out.find("\xe2\x95\x9c"), std::string::npos);
}

TEST_F(ScreenOnPty, BoldForBrightColoursOnEightColourTerminals) {
    setenv("TERM", "xterm", 1);
    Pty pty;
    term::Screen screen(pty.out, pty.in, nullptr);
    ASSERT_TRUE(screen.ok()) << screen.error();
    EXPECT_EQ(screen.colours(), 8);
    Put(3, 3, 'X', 0x1E);
    Put(3, 4, 'Y', 0x00);
    Put(3, 5, 'G', 0x08);
    screen.Paint(m);
    Shown x = ShownAt(3, 3);
    EXPECT_EQ(x.ch, L'X');
    EXPECT_EQ(x.fg, 3);
    EXPECT_EQ(x.bg, 4);
    EXPECT_TRUE(x.attributes & A_BOLD);
    // Black on black has no pair there: it shows as a blank on black.
    Shown y = ShownAt(3, 4);
    EXPECT_EQ(y.ch, L' ');
    EXPECT_EQ(y.bg, 0);
    // Dark grey on black neither: dimmed light grey, not bold in the
    // terminal's own colours (its brightest text).
    Shown g = ShownAt(3, 5);
    EXPECT_EQ(g.ch, L'G');
    EXPECT_EQ(g.fg, 7);
    EXPECT_EQ(g.bg, 0);
    EXPECT_TRUE(g.attributes & A_DIM);
    EXPECT_FALSE(g.attributes & A_BOLD);
}

TEST_F(ScreenOnPty, OnlyChangesAreSent) {
    Pty pty;
    term::Screen screen(pty.out, pty.in, nullptr);
    ASSERT_TRUE(screen.ok());
    for (int c = 0; c < 80; ++c) Put(10, c, uint8_t('a' + c % 26), 0x1F);
    screen.Paint(m);
    std::string first = pty.Take();
    EXPECT_NE(first.find("abcdefghij"), std::string::npos);
    screen.Paint(m);  // nothing changed
    EXPECT_EQ(pty.Take(), "");
    Put(10, 40, 'Q', 0x1F);
    screen.Paint(m);
    std::string change = pty.Take();
    EXPECT_NE(change.find('Q'), std::string::npos);
    EXPECT_EQ(change.find("abcdefghij"), std::string::npos);
    // After Invalidate everything goes out again.
    screen.Invalidate();
    screen.Paint(m);
    EXPECT_NE(pty.Take().find("abcdefghij"), std::string::npos);
}

TEST_F(ScreenOnPty, CursorPlaceAndShape) {
    Pty pty;
    term::Screen screen(pty.out, pty.in, nullptr);
    ASSERT_TRUE(screen.ok());
    pc::BiosSetCursorPosition(0, 5, 10);
    pc::BiosSetCursorShape(0, 7);  // block
    screen.Paint(m);
    int y = -1, x = -1;
    getyx(stdscr, y, x);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(x, 10);
    EXPECT_NE(pty.Take().find("\x1b[1 q"), std::string::npos);  // blinking block
    pc::BiosSetCursorShape(6, 7);  // underline
    pc::BiosSetCursorPosition(0, 24, 79);
    screen.Paint(m);
    getyx(stdscr, y, x);
    EXPECT_EQ(y, 24);
    EXPECT_EQ(x, 79);
    EXPECT_NE(pty.Take().find("\x1b[3 q"), std::string::npos);  // blinking underline
    pc::BiosSetCursorShape(0x20, 0);  // hidden
    screen.Paint(m);
    EXPECT_NE(pty.Take().find("\x1b[?25l"), std::string::npos);
    // The toolkit hides it with start line 10h and up.
    pc::BiosSetCursorShape(6, 7);
    screen.Paint(m);
    EXPECT_NE(pty.Take().find("\x1b[?25h"), std::string::npos);
    pc::BiosSetCursorShape(0x10, 0);
    screen.Paint(m);
    EXPECT_NE(pty.Take().find("\x1b[?25l"), std::string::npos);
    // Leaving gives the terminal its own cursor back.
    screen.Leave();
    std::string out = pty.Take();
    EXPECT_NE(out.find("\x1b[2 q"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
}

TEST_F(ScreenOnPty, TooSmallShowsTheRequestThenTheScreen) {
    Pty pty(20, 60);
    term::Screen screen(pty.out, pty.in, nullptr);
    ASSERT_TRUE(screen.ok());
    EXPECT_TRUE(screen.tooSmall());
    screen.SetSmallNote("Ctrl-C leaves without saving.");
    Put(0, 0, 'Z', 0x07);
    screen.Paint(m);
    EXPECT_EQ(ShownLine(0, 60), "Please enlarge the terminal to 80 x 24 (it is 60 x 20).");
    EXPECT_EQ(ShownLine(1, 60), "Ctrl-C leaves without saving.");
    EXPECT_EQ(term::EnlargeRequest(23, 80), "Please enlarge the terminal to 80 x 24 (it is 80 x 23).");
    pty.SetSize(30, 100);
    screen.Resize(30, 100);
    EXPECT_FALSE(screen.tooSmall());
    screen.Paint(m);
    EXPECT_EQ(ShownAt(0, 0).ch, L'Z');
    EXPECT_EQ(ShownAt(0, 85).ch, L' ');  // beyond the PC's screen: blank
    screen.Resize(24, 80);
    EXPECT_FALSE(screen.tooSmall());
}

// The request fits any width: words wrap, a size stays whole, and a word
// wider than the window is cut.
TEST(TerminalScreen, TheEnlargeRequestWrapsToAnyWidth) {
    const std::string note = "Ctrl-C leaves without saving.";
    EXPECT_EQ(term::EnlargeLines(5, 20, note),
              (std::vector<std::string>{"Please enlarge the", "terminal to 80 x 24", "(it is 20 x 5).", "Ctrl-C leaves",
                                        "without saving."}));
    EXPECT_EQ(term::EnlargeLines(24, 79, ""),
              std::vector<std::string>{"Please enlarge the terminal to 80 x 24 (it is 79 x 24)."});
    for (int width : {1, 3, 7, 12, 33, 60}) {
        SCOPED_TRACE(width);
        std::vector<std::string> lines = term::EnlargeLines(10, width, note);
        std::string joined;
        for (const std::string& l : lines) {
            EXPECT_LE(l.size(), size_t(width)) << l;
            EXPECT_FALSE(l.empty());
            joined += l;
        }
        // Nothing is lost: the same characters, blanks aside.
        std::string all = term::EnlargeRequest(10, width) + note;
        all.erase(std::remove(all.begin(), all.end(), ' '), all.end());
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        EXPECT_EQ(joined, all);
        if (width >= 7) {
            bool whole = false;
            for (const std::string& l : lines) whole = whole || l.find("80 x 24") != std::string::npos;
            EXPECT_TRUE(whole) << "the size needed is broken";
        }
    }
}

// Which row an 80 x 24 terminal leaves out.
TEST(TerminalScreen, TheRowLeftOutAtEightyByTwentyFour) {
    const std::string frame = "\xc8" + std::string(78, '\xcd') + "\xbc";  // a bottom frame line
    struct Case {
        const char* top;
        const char* bottom;  // "frame" for a frame line
        int cursorRow, previous, changedLast, hidden;
        const char* what;
    } cases[] = {
        {"Title", "frame", 10, 0, -1, 24, "a bottom row of frame only is left out"},
        {"Title", "frame", 24, 24, -1, 0, "but not when the cursor is on it"},
        {"", "Error: x", 10, 24, -1, 0, "a blank top row goes before a bottom row of text"},
        {"Title", "Help line", 0, 0, 24, 24, "the cursor's row stays"},
        {"Title", "Help line", 10, 24, 24, 0, "the row that changed last stays"},
        {"Title", "Help line", 10, 0, 0, 24, "the row that changed last stays (the top)"},
        {"Title", "Help line", -1, 0, -1, 0, "neither changed: the choice stands"},
        {"Title", "Help line", -1, 24, -1, 24, "neither changed: the choice stands (bottom)"},
    };
    for (const Case& c : cases) {
        sim::Machine m;
        m.WriteString(0xB800, 0, std::string(c.top));
        std::string bottom = std::string(c.bottom) == "frame" ? frame : c.bottom;
        for (size_t i = 0; i < bottom.size(); ++i) m.Write8(0xB800, uint16_t(24 * 160 + i * 2), uint8_t(bottom[i]));
        EXPECT_EQ(term::RowToHide(m, c.cursorRow, c.previous, c.changedLast), c.hidden) << c.what;
    }
}

TEST_F(ScreenOnPty, EightyByTwentyFourShowsTwentyFourOfTheRows) {
    Pty pty(24, 80);
    term::Screen screen(pty.out, pty.in, nullptr);
    ASSERT_TRUE(screen.ok());
    ASSERT_FALSE(screen.tooSmall());
    for (int r = 0; r < 24; ++r) Put(r, 0, uint8_t('A' + r), 0x07);
    for (int c = 0; c < 80; ++c) Put(24, c, 0xCD, 0x07);  // frame only
    pc::BiosSetCursorPosition(0, 23, 5);
    screen.Paint(m);
    int y, x;
    getyx(stdscr, y, x);  // before ShownAt moves it
    EXPECT_EQ(y, 23);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(screen.hiddenRow(), 24);
    EXPECT_EQ(ShownAt(0, 0).ch, L'A');
    EXPECT_EQ(ShownAt(23, 0).ch, L'X');
    // An error line written on the bottom row: the view moves up one row,
    // the cursor with it.
    m.WriteString(0xB800, 24 * 160, std::string("E\x07r\x07r"));
    screen.Paint(m);
    getyx(stdscr, y, x);
    EXPECT_EQ(y, 22);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(screen.hiddenRow(), 0);
    EXPECT_EQ(ShownAt(0, 0).ch, L'B');
    EXPECT_EQ(ShownAt(23, 0).ch, L'E');
    // Back to a frame: the whole screen as before.
    for (int c = 0; c < 80; ++c) Put(24, c, 0xCD, 0x07);
    screen.Paint(m);
    EXPECT_EQ(screen.hiddenRow(), 24);
    EXPECT_EQ(ShownAt(0, 0).ch, L'A');
    pty.SetSize(25, 80);
    screen.Resize(25, 80);
    screen.Paint(m);
    EXPECT_EQ(screen.hiddenRow(), -1);
    EXPECT_EQ(ShownAt(24, 0).ch, wchar_t(0x2550));
}

// Bracketed paste is asked of a terminal of xterm's kind, and given back.
TEST_F(ScreenOnPty, BracketedPasteOnWhileShownOffAfter) {
    Pty pty;
    term::Screen screen(pty.out, pty.in, nullptr);
    ASSERT_TRUE(screen.ok());
    EXPECT_TRUE(screen.marksPastes());
    screen.Paint(m);
    EXPECT_NE(pty.Take().find("\x1b[?2004h"), std::string::npos);
    EXPECT_NE(screen.RestoreBytes().find("\x1b[?2004l"), std::string::npos);
    screen.Leave();
    EXPECT_NE(pty.Take().find("\x1b[?2004l"), std::string::npos);
}

// A terminal without an alternate screen is left clear, the cursor at the top.
TEST_F(ScreenOnPty, WithoutAnAlternateScreenLeavingClears) {
    Pty pty;
    term::Screen screen(pty.out, pty.in, "vt100");
    ASSERT_TRUE(screen.ok());
    EXPECT_TRUE(screen.clearsOnLeave());
    EXPECT_FALSE(screen.marksPastes());
    Put(0, 0, 'Q', 0x07);
    screen.Paint(m);
    pty.Take();
    screen.Leave();
    std::string out = pty.Take();
    EXPECT_NE(out.rfind("\x1b[H\x1b[J"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 6), "\x1b[H\x1b[J");  // the last thing sent
    EXPECT_NE(screen.RestoreBytes().find("\x1b[H\x1b[J"), std::string::npos);
}

TEST_F(ScreenOnPty, MonochromeAdapter) {
    Pty pty;
    term::Screen screen(pty.out, pty.in, nullptr);
    ASSERT_TRUE(screen.ok());
    m.SetMonochromeDisplay();
    m.Write16(0xB000, 0, uint16_t(0x70 << 8 | 'R'));
    m.Write16(0xB000, 2, uint16_t(0x01 << 8 | 'U'));
    screen.Paint(m);
    Shown r = ShownAt(0, 0);
    EXPECT_EQ(r.ch, L'R');
    EXPECT_EQ(r.fg, 0);
    EXPECT_EQ(r.bg, 7);
    Shown u = ShownAt(0, 1);
    EXPECT_EQ(u.ch, L'U');
    EXPECT_TRUE(u.attributes & A_UNDERLINE);
}

}  // namespace

namespace {

TEST(TerminalScreenTypes, TerminalsThatCannotShowTheScreenAreRefused) {
    term_testing::Pty pty;
    setenv("TERM", "dumb", 1);
    {
        term::Screen screen(pty.out, pty.in, nullptr);
        EXPECT_FALSE(screen.ok());
        EXPECT_EQ(screen.error(), "the terminal type \"dumb\" cannot place the cursor");
    }
    // ncurses keeps a block of a failed start for good: not a leak of ours.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    term::Screen unknown(pty.out, pty.in, "no-such-terminal-type");
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    EXPECT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error(), "cannot use the terminal type \"no-such-terminal-type\"");
    EXPECT_TRUE(pty.Modes().c_lflag & ICANON);  // nothing changed on the way
}

// The judgement made before anything starts: the same reasons, and nothing
// sent to the terminal.
TEST(TerminalScreenTypes, JudgedBeforeTheScreenStarts) {
    term_testing::Pty pty;
    struct Case {
        const char* type;
        bool usable;
        const char* why;
    } cases[] = {
        {"xterm-256color", true, ""},
        {"vt100", true, ""},
        {"dumb", false, "the terminal type \"dumb\" cannot place the cursor"},
        {"no-such-terminal-type", false, "cannot use the terminal type \"no-such-terminal-type\""},
        {"", false, "the terminal type is not set (TERM is empty)"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(term::CanShowScreen(pty.in, pty.out, c.type, &why), c.usable) << c.type;
        EXPECT_EQ(why, c.why) << c.type;
    }
    std::string why;
    // No TERM at all: the type comes from the environment.
    const char* term = std::getenv("TERM");
    std::string saved = term ? term : "";
    unsetenv("TERM");
    EXPECT_FALSE(term::CanShowScreen(pty.in, pty.out, nullptr, &why));
    EXPECT_EQ(why, "the terminal type is not set (no TERM)");
    if (term) setenv("TERM", saved.c_str(), 1);
    EXPECT_FALSE(term::CanShowScreen(stdin, nullptr, "xterm", &why));
    EXPECT_EQ(why, "standard input and output must be a terminal");
    EXPECT_EQ(pty.Output(), "");
}

}  // namespace
