// Cell output, colours, the black-and-white scheme, block copies and the
// retrace waits that keep a CGA free of snow.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/screen.h"
#include "tui/cells.h"
#include "tui/globals.h"
#include "tui/video.h"

using testing_support::AttrRow;
using testing_support::ScreenDump;
using testing_support::ScreenRow;

namespace {

struct CellOutput : ::testing::Test {
    sim::Machine m;
    void SetUp() override {
        monochromeMode = 0;
        videoState = VideoState{};
        InitVideo();
    }
    // A CGA: colour display, no EGA, so single cells wait for retraces.
    void UseCga() {
        m.SetEgaByte(0);
        InitVideo();
    }
    void UseMonochrome() {
        m.SetMonochromeDisplay();
        InitVideo();
    }
    // Reads of the CRT status port made by f.
    template <typename F>
    uint32_t StatusReads(F f) {
        uint32_t before = m.statusReads();
        f();
        EXPECT_TRUE(m.interruptsEnabled()) << "interrupts left disabled";
        return m.statusReads() - before;
    }
    // A screen where every cell differs: character by column, attribute by row.
    void FillPattern() {
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                m.Write16(videoState.segment, uint16_t(r * 160 + c * 2), uint16_t((r + 1) << 8 | ('!' + (r * 7 + c) % 90)));
    }
    std::vector<uint8_t> VideoBytes(uint32_t bytes = 8000) const {
        const uint8_t* p = const_cast<sim::Machine&>(m).memory() + uint32_t(videoState.segment) * 16;
        return std::vector<uint8_t>(p, p + bytes);
    }
};

TEST(Colours, MakeAttribute) {
    struct Case {
        int16_t fg, bg;
        uint8_t attribute;
    } cases[] = {
        {kYellow, kBlue, 0x1E}, {kWhite, kRed, 0x4F}, {kBlack, kLightGrey, 0x70}, {kLightCyan, kBlack, 0x0B},
        {16 + kWhite, kRed, 0xCF},  // blinking white on red
        {16, kBlue, 0x90},          // blinking black
        {142, kBlue, 0x9E},         // the exit prompt's blinking yellow
        {kWhite, 8, 0x0F},          // the background has three bits
    };
    for (const auto& c : cases) EXPECT_EQ(MakeAttribute(c.fg, c.bg), c.attribute) << c.fg << " on " << c.bg;
}

TEST(Colours, BlackAndWhiteMapping) {
    struct Case {
        int16_t fg, bg, monoFg, monoBg;
    } cases[] = {
        {kYellow, kBlue, kWhite, kBlack},         {kBlack, kLightGrey, kBlack, kLightGrey},
        {kWhite, kRed, kWhite, kBlack},           {kLightGrey, kRed, kLightGrey, kBlack},
        {kLightCyan, kBlack, kWhite, kBlack},     {kBlack, kBlack, kLightGrey, kLightGrey},
        {kBlue, kLightGrey, kBlack, kLightGrey},  // dark on light
        {8, kLightGrey, 8, kLightGrey},           // dark grey stays dark grey
        {kCyan, kCyan, kCyan, kCyan},             // equal colours stay
        {8, kBlack, 8, kBlack},                   // dark grey on black: equal low bits, not both 0
        {16 + kYellow, kBlue, 16 + kWhite, kBlack},  // blinking stays blinking
        {142, kBlue, 143, kBlack},
    };
    for (const auto& c : cases) {
        int16_t fg = c.fg, bg = c.bg;
        MonoColours(&fg, &bg);
        EXPECT_EQ(fg, c.monoFg) << c.fg << " on " << c.bg;
        EXPECT_EQ(bg, c.monoBg) << c.fg << " on " << c.bg;
    }
}

TEST_F(CellOutput, MappingOnlyWhereItBelongs) {
    monochromeMode = 255;
    PutCharAt(0, 0, 'A', kYellow, kBlue);
    SetCursor(0, 1);
    PutCell('B', kYellow, kBlue);
    PrintAt(1, 0, "map", kYellow, kBlue);
    SetCursor(2, 0);
    WriteString("raw", kYellow, kBlue);
    EXPECT_EQ(ColourArea(3, 0, 3, 2, kYellow, kBlue), 0);
    EXPECT_EQ(FillAttribute(4, 0, 4, 2, kYellow, kBlue), 0);
    EXPECT_EQ(AttrRow(m, 0, 0, 2), "0F 1E") << ScreenDump(m);
    EXPECT_EQ(AttrRow(m, 1, 0, 3), "0F 0F 0F");
    EXPECT_EQ(AttrRow(m, 2, 0, 3), "1E 1E 1E");
    EXPECT_EQ(AttrRow(m, 3, 0, 3), "0F 0F 0F");
    EXPECT_EQ(AttrRow(m, 4, 0, 3), "1E 1E 1E");

    monochromeMode = 0;
    PrintAt(5, 0, "col", kYellow, kBlue);
    EXPECT_EQ(AttrRow(m, 5, 0, 3), "1E 1E 1E");
    EXPECT_EQ(ScreenRow(m, 5, 0, 3), "col");
}

TEST_F(CellOutput, PutAndReadCellsUnderTheCursor) {
    SetCursor(7, 9);
    PutCell('x', 16 + kYellow, kBlue);
    EXPECT_EQ(m.Cell(7, 9), 0x9E00 | 'x');
    EXPECT_EQ(videoState.cursorColumn, 9);  // the cursor stays
    uint8_t ch;
    int16_t fg, bg;
    EXPECT_EQ(ReadCell(&ch, &fg, &bg), 0);
    EXPECT_EQ(ch, 'x');
    EXPECT_EQ(fg, 16 + kYellow);
    EXPECT_EQ(bg, kBlue);
    m.Write16(0xB800, uint16_t(7 * 160 + 9 * 2), 0xF1C4);
    ReadCell(&ch, &fg, &bg);
    EXPECT_EQ(ch, 0xC4);
    EXPECT_EQ(fg, 17);
    EXPECT_EQ(bg, 7);
}

TEST_F(CellOutput, RepeatCellAndRepeatChar) {
    SetCursor(3, 10);
    RepeatCell(5, '-', kWhite, kRed);
    EXPECT_EQ(ScreenRow(m, 3, 9, 16), " ----- ");
    EXPECT_EQ(AttrRow(m, 3, 9, 16), "07 4F 4F 4F 4F 4F 07");
    SetCursor(3, 12);
    RepeatChar(4, '=');
    EXPECT_EQ(ScreenRow(m, 3, 9, 17), " --==== ");
    EXPECT_EQ(AttrRow(m, 3, 9, 17), "07 4F 4F 4F 4F 4F 07 07");  // attributes kept
    EXPECT_EQ(videoState.cursorColumn, 12);
    EXPECT_EQ(m.CursorColumn(), 12);
}

TEST_F(CellOutput, WriteStringMovesTheCursorPastTheText) {
    struct Case {
        int16_t row, col;
        const char* text;
        int16_t endRow, endCol;
    } cases[] = {
        {3, 10, "hello", 3, 15},
        {3, 70, "0123456789", 3, 80},        // ends in the last column: the column count
        {6, 75, "0123456789", 7, 5},         // wraps into the next row
        {24, 75, "0123456789", 24, 0},       // past the bottom: row 24, column 0, no scroll
        {5, 0, "", 5, 0},
    };
    for (const auto& c : cases) {
        SetCursor(c.row, c.col);
        WriteString(c.text, kWhite, kBlue);
        EXPECT_EQ(videoState.cursorRow, c.endRow) << c.text << " at " << c.row << "," << c.col;
        EXPECT_EQ(videoState.cursorColumn, c.endCol) << c.text << " at " << c.row << "," << c.col;
        EXPECT_EQ(m.Read16(0x40, 0x50), c.endRow << 8 | c.endCol);
    }
    EXPECT_EQ(ScreenRow(m, 3, 70, 80), "0123456789") << ScreenDump(m);
    EXPECT_EQ(ScreenRow(m, 6, 75, 80) + ScreenRow(m, 7, 0, 5), "0123456789");
    EXPECT_EQ(ScreenRow(m, 24, 75, 80), "01234");
    EXPECT_EQ(m.Read16(0xB800, 4000), uint16_t(0x1F00 | '5'));  // the rest went past the screen
    EXPECT_EQ(ScreenRow(m, 0, 0, 5), "     ");                  // nothing scrolled
}

TEST_F(CellOutput, AdvanceCursorSteps) {
    SetCursor(5, 10);
    AdvanceCursor();
    EXPECT_EQ(videoState.cursorRow, 5);
    EXPECT_EQ(videoState.cursorColumn, 11);
    SetCursor(5, 79);
    AdvanceCursor();
    EXPECT_EQ(videoState.cursorRow, 6);
    EXPECT_EQ(videoState.cursorColumn, 0);
    EXPECT_EQ(m.crtcCursorAddress(), 6 * 80);
}

TEST_F(CellOutput, AdvanceCursorScrollsFromTheLastCell) {
    FillPattern();
    m.Write8(0xB800, 24 * 160 + 1, 0x1E);  // the bottom row's first attribute gives the blank row's colour
    std::vector<uint8_t> before = VideoBytes(4000);
    SetCursor(24, 79);
    AdvanceCursor();
    std::vector<uint8_t> after = VideoBytes(4000);
    for (int i = 0; i < 3840; ++i) ASSERT_EQ(after[i], before[i + 160]) << "byte " << i << ScreenDump(m);
    for (int c = 0; c < 80; ++c) ASSERT_EQ(m.Cell(24, c), 0x1E20) << "column " << c << ScreenDump(m);
    EXPECT_EQ(videoState.cursorRow, 24);
    EXPECT_EQ(videoState.cursorColumn, 0);
    EXPECT_EQ(m.CursorRow(), 24);
    EXPECT_EQ(m.CursorColumn(), 0);
}

TEST_F(CellOutput, CursorLeft) {
    SetCursor(4, 5);
    EXPECT_EQ(CursorLeft(), 0);
    EXPECT_EQ(videoState.cursorColumn, 4);
    EXPECT_EQ(m.CursorColumn(), 4);
    SetCursor(4, 0);
    EXPECT_EQ(CursorLeft(), -1);
    EXPECT_EQ(videoState.cursorRow, 4);
    EXPECT_EQ(videoState.cursorColumn, 0);
    EXPECT_EQ(m.crtcCursorAddress(), 4 * 80);
}

TEST_F(CellOutput, FillAttributeColoursTheRectangle) {
    FillPattern();
    std::vector<uint8_t> before = VideoBytes(4000);
    EXPECT_EQ(FillAttribute(2, 10, 4, 14, 16 + kYellow, kRed), 0);
    std::vector<uint8_t> after = VideoBytes(4000);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            int i = r * 160 + c * 2;
            bool inside = r >= 2 && r <= 4 && c >= 10 && c <= 14;
            ASSERT_EQ(after[i], before[i]) << r << "," << c;  // characters unchanged
            ASSERT_EQ(after[i + 1], inside ? 0xCE : before[i + 1]) << r << "," << c << ScreenDump(m);
        }
}

TEST_F(CellOutput, FillAttributeRefusesBadRectangles) {
    FillPattern();
    std::vector<uint8_t> before = VideoBytes();
    struct Case {
        int16_t top, left, bottom, right;
    } bad[] = {
        {0, 80, 0, 80},   // left outside 0-79
        {0, -1, 0, 5},
        {25, 0, 25, 5},   // top outside 0-24
        {-1, 0, 3, 5},
        {5, 0, 4, 5},     // empty height
        {0, 0, 25, 5},    // height 26
        {0, 0, 3, 80},    // width 81
        {0, 10, 3, 9},    // empty width
    };
    for (const auto& c : bad)
        EXPECT_EQ(FillAttribute(c.top, c.left, c.bottom, c.right, kWhite, kRed), -1)
            << c.top << "," << c.left << " to " << c.bottom << "," << c.right;
    EXPECT_TRUE(VideoBytes() == before) << ScreenDump(m);
    EXPECT_EQ(FillAttribute(0, 0, 24, 79, kWhite, kRed), 0);  // the whole screen is allowed
    EXPECT_EQ(m.CellAttr(24, 79), 0x4F);
}

TEST_F(CellOutput, FillAttributeClipsAtTheScreenEdge) {
    std::vector<uint8_t> before = VideoBytes();
    EXPECT_EQ(FillAttribute(20, 70, 29, 89, kWhite, kRed), 0);
    std::vector<uint8_t> after = VideoBytes();
    for (int r = 20; r < 25; ++r) EXPECT_EQ(AttrRow(m, r, 69, 80), "07 4F 4F 4F 4F 4F 4F 4F 4F 4F 4F") << r;
    for (size_t i = 4000; i < after.size(); ++i) ASSERT_EQ(after[i], before[i]) << "byte " << i << " past the screen";
    EXPECT_EQ(AttrRow(m, 21, 0, 2), "07 07");  // no wrap into the next row
}

TEST_F(CellOutput, BlankCellsChecksAndWraps) {
    EXPECT_EQ(BlankCells(25, 0, 3), -1);
    EXPECT_EQ(BlankCells(-1, 0, 3), -1);
    EXPECT_EQ(BlankCells(0, 80, 3), -2);
    EXPECT_EQ(BlankCells(0, -1, 3), -2);

    FillPattern();
    EXPECT_EQ(BlankCells(2, 78, 4), 4);
    EXPECT_EQ(ScreenRow(m, 2, 78, 80) + ScreenRow(m, 3, 0, 2), "    ") << ScreenDump(m);
    EXPECT_EQ(AttrRow(m, 2, 78, 80), "03 03");  // attributes kept
    EXPECT_EQ(AttrRow(m, 3, 0, 2), "04 04");
    EXPECT_NE(m.CellChar(3, 2), ' ');
    EXPECT_EQ(videoState.cursorRow, 3);
    EXPECT_EQ(videoState.cursorColumn, 2);

    EXPECT_EQ(BlankCells(24, 77, 10), 3);  // stops at the bottom of the screen
    EXPECT_EQ(ScreenRow(m, 24, 77, 80), "   ");
    EXPECT_EQ(m.Read16(0xB800, 4000), 0x0720);  // untouched past the screen
}

TEST_F(CellOutput, BlankCellsInFortyColumnMode) {
    m.SetVideoMode(1);
    m.Write16(0x40, 0x4A, 40);
    InitVideo();
    EXPECT_EQ(BlankCells(0, 40, 1), -2);
    EXPECT_EQ(BlankCells(0, 39, 2), 2);
    EXPECT_EQ(videoState.cursorRow, 1);
    EXPECT_EQ(videoState.cursorColumn, 1);
}

TEST_F(CellOutput, BlockCopiesRoundTrip) {
    for (bool cga : {false, true}) {
        if (cga) UseCga();
        for (int16_t n : {1, 93, 94, 95, 240, 241, 334, 335, 1000, 2000}) {
            std::vector<uint16_t> cells(n), back(n, 0);
            for (int i = 0; i < n; ++i) cells[i] = uint16_t(((i * 37) & 0x7F) << 8 | ('A' + i % 50));
            uint16_t offset = n == 2000 ? 0 : 162;
            CopyToScreen(n, offset, cells.data());
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(m.Read16(0xB800, uint16_t(offset + i * 2)), cells[i]) << "n " << n << " cell " << i << (cga ? " CGA" : "");
            CopyFromScreen(n, offset, back.data());
            EXPECT_TRUE(back == cells) << "n " << n << (cga ? " CGA" : "");
            EXPECT_TRUE(m.interruptsEnabled());
        }
    }
}

TEST_F(CellOutput, BlockCopiesUseTheSegmentOfTheEquipmentWord) {
    std::vector<uint16_t> cells(10, 0x1E41);
    m.SetMonochromeDisplay();  // after InitVideo: the copy still finds the monochrome segment
    CopyToScreen(10, 0, cells.data());
    EXPECT_EQ(m.Read16(0xB000, 18), 0x1E41);
    EXPECT_EQ(m.Read16(0xB800, 0), 0x0720);
}

TEST_F(CellOutput, SingleCellsWaitForRetraceOnlyOnACga) {
    // Only a CGA shows snow: an active EGA and a monochrome adapter are
    // written and read without waiting, attribute bytes and reads included.
    struct Case {
        const char* display;
        void (CellOutput::*use)();
        bool cellWaits;
    } cases[] = {
        {"EGA", nullptr, false},
        {"CGA", &CellOutput::UseCga, true},
        {"monochrome", &CellOutput::UseMonochrome, false},
    };
    for (const auto& c : cases) {
        if (c.use) (this->*c.use)();
        SetCursor(1, 1);
        uint8_t ch;
        int16_t fg, bg;
        uint32_t put = StatusReads([] { PutCell('a', kWhite, kBlue); });
        uint32_t repeat = StatusReads([] { RepeatCell(10, 'b', kWhite, kBlue); });
        uint32_t chars = StatusReads([] { RepeatChar(10, 'c'); });
        uint32_t text = StatusReads([] { WriteString("0123456789", kWhite, kBlue); });
        uint32_t read = StatusReads([&] { ReadCell(&ch, &fg, &bg); });
        uint32_t fill = StatusReads([] { FillAttribute(0, 0, 0, 9, kWhite, kBlue); });
        if (c.cellWaits) {
            EXPECT_GE(put, 2u) << c.display;
            EXPECT_GE(repeat, 20u) << c.display;  // one retrace per cell
            EXPECT_GE(chars, 20u) << c.display;
            EXPECT_GE(text, 20u) << c.display;
            EXPECT_GE(read, 2u) << c.display;
            EXPECT_GE(fill, 20u) << c.display;  // one retrace per attribute byte
        } else {
            EXPECT_EQ(put + repeat + chars + text + read + fill, 0u) << c.display;
        }
    }
}

TEST_F(CellOutput, BlockCopiesWaitOnlyOnACgaInATextMode) {
    std::vector<uint16_t> cells(2000, 0x0741);
    auto copy = [&](int16_t n) { return StatusReads([&] { CopyToScreen(n, 0, cells.data()); }); };
    EXPECT_EQ(copy(2000), 0u);  // EGA
    m.SetEgaByte(0x08);         // an EGA that is not the active adapter
    EXPECT_GT(copy(2000), 0u);
    m.SetEgaByte(0);
    m.SetVideoMode(4);  // graphics modes need no waits
    EXPECT_EQ(copy(2000), 0u);
    m.SetVideoMode(3);
    UseCga();
    // More than 94 cells go in one burst of up to 240 in a vertical retrace:
    // a single wait of a few reads.
    EXPECT_LE(copy(95), 3u);
    EXPECT_LE(copy(240), 3u);
    // Up to 94 cells go byte by byte, each byte in a horizontal retrace.
    uint32_t trickle = copy(94);
    EXPECT_GE(trickle, 188u * 2);
    EXPECT_LE(trickle, 188u * 2 + 1);
    // 241: a burst of 240, then one cell of two bytes.
    EXPECT_LE(copy(241), 3u + 2 * 2 + 1);
    // 335: 240 at once, 94 byte by byte, then 1 more cell byte by byte.
    uint32_t mixed = copy(335);
    EXPECT_GE(mixed, 2u + 190 * 2);
    EXPECT_LE(mixed, 3u + 190 * 2 + 1);
    UseMonochrome();
    EXPECT_EQ(copy(2000), 0u);
}

}  // namespace
