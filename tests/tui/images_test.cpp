// The six stored screen images, decoded and compared with the screens as the
// user sees them: the text of every row and the attribute of every cell.
// The expected screens are written here on their own (the main screen as its
// drawing, the others from their descriptions: frames, texts at columns,
// colour rectangles), not taken from the images' sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "tui/image.h"

namespace {

// The marker put into every cell before decoding, so that ExpectImage can tell written cells from
// unwritten ones. As a cell it would be character 0xEF in colours 0xBE, and no expected screen
// here uses the attribute 0xBE.
constexpr uint16_t kUntouched = 0xBEEF;

// The glyphs of a UTF-8 text, one string each.
std::vector<std::string> Glyphs(const std::string& text) {
    std::vector<std::string> glyphs;
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // The first byte of a UTF-8 sequence gives its length: below 0x80 one byte, below 0xE0
        // two, below 0xF0 three, else four. "║" is E2 95 91, so it becomes one entry of three
        // bytes. The text must be valid UTF-8, as a continuation byte met here would be counted as
        // the start of a pair.
        size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        glyphs.push_back(text.substr(i, n));
        i += n;
    }
    return glyphs;
}

// A count of zero or less gives an empty string, so a text too wide for its box adds no padding
// and shows up later as a difference in the comparison.
std::string Repeat(const std::string& glyph, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += glyph;
    return s;
}

// An expected screen: blanks of light grey on black until drawn on.
struct Screen {
    // One string per cell, because a box character takes three bytes in UTF-8 and a column could
    // not be used as an index into a plain row string.
    std::vector<std::vector<std::string>> text = std::vector<std::vector<std::string>>(25, std::vector<std::string>(80, " "));
    uint8_t attribute[25][80];

    Screen() {
        for (auto& row : attribute)
            for (auto& a : row) a = 0x07;
    }
    // Writes text only and leaves the colours alone. Later calls overwrite earlier ones, so a
    // row's frame has to be drawn before the texts that stand in it.
    void Put(int row, int col, const std::string& utf8) {
        for (const std::string& g : Glyphs(utf8)) {
            // Checked before the write, so nothing lands outside the row. A failure marks the test
            // as failed but leaves only this function: the glyphs already placed stay, and the
            // caller goes on drawing.
            ASSERT_LT(col, 80) << "text past the end of row " << row << ": " << utf8;
            text[row][col++] = g;
        }
    }
    // A full-width line: left end, fill, right end.
    void Line(int row, const char* left, const char* fill, const char* right) {
        // One end, 78 fill characters and the other end make exactly 80 columns. The whole row is
        // replaced, including texts put there before.
        Put(row, 0, left + Repeat(fill, 78) + right);
    }
    // All four bounds are inclusive, and the last call wins where rectangles overlap. The tests
    // use this to colour a whole box first and then its inside, which leaves the first colour on
    // the frame.
    void Colour(int top, int left, int bottom, int right, uint8_t a) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) attribute[r][c] = a;
    }
    std::string Row(int row) const {
        std::string s;
        for (const auto& g : text[row]) s += g;
        return s;
    }
};

std::string AttributeRow(const uint8_t* attributes) {
    std::string s;
    // Room for the longest piece: a space, two hex digits and the closing zero.
    char hex[4];
    for (int c = 0; c < 80; ++c) {
        // The first cell has no leading space, so a row reads like "1E 1F 1F". Comparing rows as
        // strings makes a failure print both rows in full instead of a single byte.
        std::snprintf(hex, sizeof hex, c ? " %02X" : "%02X", attributes[c]);
        s += hex;
    }
    return s;
}

// Decodes an image, checks that it gives exactly 2000 cells and compares them
// with the expected screen row by row.
void ExpectImage(const ScreenImage* image, const Screen& expected) {
    // 200 cells more than a screen holds, so an image that decodes to slightly too many cells is
    // caught by the count below while its extra writes still land inside the vector.
    std::vector<uint16_t> cells(2200, kUntouched);
    // A failed assertion returns from this function only, so the calling test goes on with
    // whatever follows the call.
    ASSERT_EQ(DecodeImage(cells.data(), image), 0);
    size_t written = 0;
    while (written < cells.size() && cells[written] != kUntouched) ++written;
    // The count runs up to the first cell that still holds the marker, so an image that is too
    // short and one that is too long both fail here. The loop below may then rely on 2000 real
    // cells.
    ASSERT_EQ(written, 2000u) << "cells decoded";

    for (int r = 0; r < 25; ++r) {
        std::string text;
        uint8_t attributes[80];
        for (int c = 0; c < 80; ++c) {
            // Cells lie row by row, with the character in the low byte and the attribute in the
            // high byte: 0x1E41 is an "A" in colours 0x1E, and row 2, column 5 is cell 165.
            uint16_t cell = cells[r * 80 + c];
            text += sim::Cp437ToUtf8(uint8_t(cell));
            attributes[c] = uint8_t(cell >> 8);
        }
        // Expectations rather than assertions, so that one run reports every row that differs,
        // text and colours separately.
        EXPECT_EQ(text, expected.Row(r)) << "text of row " << r;
        EXPECT_EQ(AttributeRow(attributes), AttributeRow(expected.attribute[r])) << "attributes of row " << r;
    }
}

// ---- the main screen, as drawn (the first three characters give the row)

const char* const kMainDrawing = R"(00 ╓──────────────────────────────────────────────────────────────────────────────╖
01 ║                                                                              ║
02 ╟──────────────────────────────────────────────────────────────────────────────╢
03 ║                                                                              ║
04 ╙──────────────────────────────────────────────────────────────────────────────╜
05
06 ╓──► Active Printer List ◄──╖    ╓─────────────► Current Hot Keys ◄────────────╖
07 ║       1 -                 ║    ║     Function      Shift Key    Second Key   ║
08 ║       2 -                 ║    ║   ────────────    ──────────   ──────────   ║
09 ║       3 -                 ║    ║   Main Menu    -             +              ║
10 ║       4 -                 ║    ║   Screen Modes -             +              ║
11 ║       5 -                 ║    ║                                             ║
12 ╙───────────────────────────╜    ╙─────────────────────────────────────────────╜
13
14 ╓─────────────────────► Available Printer Configurations ◄─────────────────────╖
15 ║                                                                              ║
16 ║                                                                              ║
17 ║                                                                              ║
18 ║                                                                              ║
19 ║                                                                              ║
20 ║                                                                              ║
21 ║                                                                              ║
22 ║                                                                              ║
23 ║                                                                              ║
24 ╙──────────────────────────────────────────────────────────────────────────────╜)";

TEST(StoredImages, MainScreen) {
    Screen s;
    std::istringstream lines(kMainDrawing);
    std::string line;
    int row = 0;
    while (std::getline(lines, line)) {
        // The number in front of each drawn row has to match the count, which catches a row lost
        // or doubled while editing the drawing.
        ASSERT_EQ(std::stoi(line.substr(0, 2)), row);
        // An empty row such as "05" has nothing after its number, and taking the text from
        // position 3 of a two-character line would throw. It stays blank, as the Screen
        // constructor left it.
        std::string art = line.size() > 3 ? line.substr(3) : "";
        // Counts glyphs and not bytes. A drawn row has to be complete, since a short one would
        // silently leave blanks at its right end.
        ASSERT_TRUE(art.empty() || Glyphs(art).size() == 80) << "drawing row " << row;
        s.Put(row, 0, art);
        ++row;
    }
    ASSERT_EQ(row, 25);
    // The box is coloured first and the insides of rows 1 and 3 after it, so the frame and the
    // divider in row 2 keep 0x1E. The lower boxes follow the same order, and cells outside them,
    // such as columns 29 to 32 between the two middle boxes, keep 0x07.
    s.Colour(0, 0, 4, 79, 0x1E);
    s.Colour(1, 1, 1, 78, 0x1F);
    s.Colour(3, 1, 3, 78, 0x1F);
    s.Colour(6, 0, 12, 28, 0x4F);
    s.Colour(6, 33, 12, 79, 0x4F);
    s.Colour(14, 0, 24, 79, 0x0B);
    s.Colour(15, 1, 23, 78, 0x07);
    ExpectImage(mainScreen, s);
}

// ---- the printer configuration screen

TEST(StoredImages, PrinterConfigScreen) {
    Screen s;
    s.Line(0, "╓", "─", "╖");
    s.Line(1, "║", " ", "║");
    s.Put(1, 8, "Port Parms");
    s.Put(1, 25, "Style Codes");
    s.Put(1, 43, "Translation Table");
    s.Put(1, 67, "Exit");
    s.Line(2, "╟", "─", "╢");
    s.Line(3, "║", " ", "║");
    s.Put(3, 4, "Add or change the printer style names and codes.");
    s.Line(4, "╙", "─", "╜");
    s.Line(5, "╓", "─", "╖");
    s.Put(5, 20, "► Printer Port Parameters/Style Codes ◄");
    // Draws plain sides down to row 23 first. The dividers in rows 8 and 22 replace two of these
    // rows afterwards, so this loop must stay ahead of them.
    for (int r = 6; r <= 23; ++r) s.Line(r, "║", " ", "║");
    s.Put(7, 7, "Port Connected to :");
    s.Put(7, 42, "Printer Location :");
    s.Line(8, "╟", "─", "╢");
    s.Put(10, 4, "#");
    s.Put(10, 9, "Style Name");
    s.Put(10, 33, "Style Codes (Escape Sequence)");
    s.Put(11, 3, Repeat("─", 2));
    s.Put(11, 8, Repeat("─", 12));
    s.Put(11, 22, Repeat("─", 55));
    for (int k = 1; k <= 10; ++k) {
        // Aligns the numbers on their last digit: 1 to 9 stand in column 4, while 10 starts in
        // column 3 and so ends in column 4. The ten entries fill rows 12 to 21, the same rows that
        // get 0x47 below.
        s.Put(11 + k, k < 10 ? 4 : 3, std::to_string(k));
        s.Put(11 + k, 6, "-");
    }
    s.Line(22, "╟", "─", "╢");
    // With the pieces in rows 23 and 24 this forms a vertical divider in column 24. Each piece has
    // to come after the full line of its row, or that line would wipe it out.
    s.Put(22, 24, "┬");
    s.Put(23, 4, "Format:");
    s.Put(23, 24, "│");
    s.Put(23, 28, "Examples -");
    s.Line(24, "╙", "─", "╜");
    s.Put(24, 24, "┴");

    s.Colour(0, 0, 4, 79, 0x1E);
    s.Colour(1, 1, 1, 78, 0x1F);
    s.Colour(3, 1, 3, 78, 0x1F);
    s.Colour(5, 0, 24, 79, 0x4F);
    s.Colour(12, 1, 21, 78, 0x47);
    ExpectImage(printerConfigScreen, s);
}

// ---- the translation table screen

TEST(StoredImages, TranslationScreen) {
    Screen s;
    s.Line(5, "╓", "─", "╖");
    s.Put(5, 29, "► Translation Table ◄");
    for (int r = 6; r <= 23; ++r) s.Line(r, "║", " ", "║");
    // Four equal groups, 19 columns apart. In each, the two rules cover x to x+4 and x+7 to x+11,
    // so the last group ends in column 73, inside the frame.
    for (int x : {5, 24, 43, 62}) {
        s.Put(6, x, "From");
        s.Put(6, x + 8, "To");
        s.Put(7, x, Repeat("─", 5));
        s.Put(7, x + 7, Repeat("─", 5));
    }
    s.Line(24, "╙", "─", "╜");
    // Rows 0 to 4 are neither drawn nor coloured, so the image has to hold blanks in 0x07 there.
    s.Colour(5, 0, 24, 79, 0x0B);
    s.Colour(8, 1, 23, 78, 0x03);
    ExpectImage(translationScreen, s);
}

// ---- the help pop-ups: a box in the top-left corner, white on cyan

Screen PopUp(int width, const std::string& title, const std::vector<std::string>& lines) {
    Screen s;
    std::string top = "╓─► " + title + " ◄";
    // The fill takes what the title leaves, less one cell for the corner. For "Menu Help" at width
    // 40 the title part has 15 glyphs, so 24 dashes and the corner bring it to 40.
    s.Put(0, 0, top + Repeat("─", width - 1 - int(Glyphs(top).size())) + "╖");
    int row = 1;
    for (const std::string& line : lines) {
        s.Put(row, 0, "║" + line + Repeat(" ", width - 2 - int(Glyphs(line).size())) + "║");
        ++row;
    }
    // After the loop, row is the number of lines plus one, which is the bottom border. The colour
    // rectangle below therefore covers the lines and both borders.
    s.Put(row, 0, "╙" + Repeat("─", width - 2) + "╜");
    s.Colour(0, 0, row, width - 1, 0x3F);
    return s;
}

TEST(StoredImages, HelpPopUps) {
    struct Case {
        const char* name;
        const ScreenImage* image;
        int width, height;
        std::string title;
        std::vector<std::string> lines;
    } cases[] = {
        {"menuHelpPopup", menuHelpPopup, 40, 6, "Menu Help",
         {"  [Enter]  - Select Current Option", "  [Letter] - Select Option Directly",
          "  [→]/[←]  - Select Next/Prev Option", "  [Esc]    - Exit menu"}},
        {"hotKeysHelpPopup", hotKeysHelpPopup, 40, 9, "Hot Keys Entry Help",
         {"  [Ctrl]/[Alt]  \\", "  [Left-Shift]   > Valid First Key", "  [Right-Shift] /",
          "  [Enter]/[Tab] \\ Move to Next/Prev.", "  [↓]/[↑]       / Combination",
          "  [F10] - Accept/Save Both Comb.'s", "  [Esc] - Exit w/o Saving"}},
        {"fieldHelpPopup", fieldHelpPopup, 38, 13, "Field Entry Help",
         {"  [↓]/[Tab]     - Next Field", "  [↑]/[Sft-Tab] - Prev. Field", "  [→]/[←] - Movement w/n Field",
          "  [Ins]   - Insert a Blank Char.", "  [Del]   - Delete Char.", "  [+]/[-] - Next/Prev. List Option",
          "  [Enter] - Accept Current Field", "  [F10]   - Accept/Save All Fields", "  [Esc]   - Exit w/o Saving",
          "  [PgUp]/ - Next/Prev. Page (only", "  [PgDn]    w/n Style Codes Entry)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The height is used only here, to check the table against itself: the four lines of the
        // Menu Help and its two borders make 6. A mismatch ends the test before the remaining
        // pop-ups.
        ASSERT_EQ(int(c.lines.size()) + 2, c.height);
        // Each pop-up is compared as a full screen of 2000 cells, so everything outside the box
        // must be blank in 0x07.
        ExpectImage(c.image, PopUp(c.width, c.title, c.lines));
    }
}

}  // namespace
