// The display state, the cursor and its shapes, clearing the screen.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/screen.h"
#include "tui/video.h"

using testing_support::ScreenDump;

namespace {

// Each test plants values in the simulated machine's BIOS data area at segment 0x40, or switches
// its display, then calls InitVideo to load the global videoState from them. It then compares
// videoState with the expected values, or calls a cursor or clearing function and reads the result
// back from the machine. Such changes must come before InitVideo, which picks them up. SetUp
// replaces videoState before a test starts, because the global would otherwise carry over from the
// previous one.
struct VideoStateTest : ::testing::Test {
    sim::Machine m;
    void SetUp() override { videoState = VideoState{}; }
};

TEST_F(VideoStateTest, ColourDisplayWithEgaWritesDirectly) {
    // The high byte is the row and the low byte the column, so the word is 0x050A and the expected
    // offset is (5 * 80 + 10) * 2 = 820 bytes.
    m.Write16(0x40, 0x50, uint16_t(5 << 8 | 10));  // cursor of page 0 at row 5, column 10
    InitVideo();
    EXPECT_EQ(videoState.segment, 0xB800);
    EXPECT_EQ(videoState.directVideo, 1);
    EXPECT_EQ(videoState.mode, 3);
    EXPECT_EQ(videoState.crtcPort, 0x3D4);
    EXPECT_EQ(videoState.columns, 80);
    EXPECT_EQ(videoState.cursorRow, 5);
    EXPECT_EQ(videoState.cursorColumn, 10);
    EXPECT_EQ(videoState.offset, (5 * 80 + 10) * 2);
    int16_t mode, columns, page;
    GetVideoMode(&mode, &columns, &page);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(page, 0);
}

TEST_F(VideoStateTest, EgaCountsOnlyWhenActive) {
    // A nonzero byte gives direct access unless bit 3 is set: 0x60 passes, 0x68 does not.
    struct Case {
        uint8_t egaByte;
        uint8_t direct;
    } cases[] = {{0x00, 0}, {0x60, 1}, {0x01, 1}, {0x08, 0}, {0x68, 0}};
    for (const auto& c : cases) {
        // The cases share one machine and one videoState, so going from 0x01 to 0x08 also shows
        // that InitVideo takes the flag back to 0.
        m.SetEgaByte(c.egaByte);
        InitVideo();
        EXPECT_EQ(videoState.directVideo, c.direct) << "EGA byte " << int(c.egaByte);
    }
}

TEST_F(VideoStateTest, MonochromeDisplay) {
    m.SetMonochromeDisplay();
    m.SetEgaByte(0x60);  // an EGA byte does not make the monochrome segment direct
    InitVideo();
    EXPECT_EQ(videoState.segment, 0xB000);
    EXPECT_EQ(videoState.directVideo, 0);
    EXPECT_EQ(videoState.mode, 7);
    EXPECT_EQ(videoState.crtcPort, 0x3B4);
    EXPECT_FALSE(IsColourDisplay());
}

TEST_F(VideoStateTest, ActivePageOffsetAndCursor) {
    m.Write8(0x40, 0x62, 1);
    m.Write16(0x40, 0x4E, 4096);
    // The cursor words lie two bytes apart, page 0 at 0x50 and page 1 at 0x52. The offset comes to
    // 4096 + 163 * 2 = 4422.
    m.Write16(0x40, 0x52, uint16_t(2 << 8 | 3));  // page 1's cursor
    InitVideo();
    EXPECT_EQ(videoState.page, 1);
    EXPECT_EQ(videoState.pageOffset, 4096);
    EXPECT_EQ(videoState.cursorRow, 2);
    EXPECT_EQ(videoState.cursorColumn, 3);
    EXPECT_EQ(videoState.offset, 4096 + (2 * 80 + 3) * 2);
}

TEST_F(VideoStateTest, FortyColumnOffsets) {
    m.SetVideoMode(1);
    m.Write16(0x40, 0x4A, 40);
    m.Write16(0x40, 0x50, uint16_t(3 << 8 | 7));
    InitVideo();
    // 254 bytes; a fixed width of 80 would give 494.
    EXPECT_EQ(videoState.offset, (3 * 40 + 7) * 2);
}

TEST_F(VideoStateTest, SetCursorLoadsBiosAndController) {
    InitVideo();
    SetCursor(12, 34);
    EXPECT_EQ(videoState.offset, (12 * 80 + 34) * 2);
    EXPECT_EQ(m.Read16(0x40, 0x50), 12 << 8 | 34);
    // The controller counts cells, 994 here, while videoState.offset counts bytes, 1988.
    EXPECT_EQ(m.crtcCursorAddress(), 12 * 80 + 34);
    EXPECT_EQ(m.CursorRow(), 12);
    EXPECT_EQ(m.CursorColumn(), 34);

    m.Write16(0x40, 0x50, uint16_t(20 << 8 | 1));  // someone else moved the BIOS cursor
    int16_t row, column;
    // GetCursor takes the position from the BIOS word and brings videoState and the controller
    // into line with it.
    GetCursor(&row, &column);
    EXPECT_EQ(row, 20);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(videoState.cursorRow, 20);
    EXPECT_EQ(m.crtcCursorAddress(), 20 * 80 + 1);
}

TEST_F(VideoStateTest, CursorShapesOnColourAndMonochrome) {
    struct Shape {
        void (*set)();
        const char* name;
        uint8_t colourStart, colourEnd, monoStart, monoEnd;
    } shapes[] = {
        {BlockCursor, "BlockCursor", 0, 7, 0, 12},
        {NormalCursor, "NormalCursor", 6, 7, 12, 13},
        {ShowCursor, "ShowCursor", 6, 7, 11, 12},
        {HideCursor, "HideCursor", 0x10, 0, 0x10, 0},
    };
    // Colour runs first because the machine is not switched back from monochrome.
    for (bool mono : {false, true}) {
        if (mono) m.SetMonochromeDisplay();
        InitVideo();
        for (const auto& s : shapes) {
            s.set();
            EXPECT_EQ(m.cursorStart(), mono ? s.monoStart : s.colourStart) << s.name << (mono ? " mono" : " colour");
            EXPECT_EQ(m.cursorEnd(), mono ? s.monoEnd : s.colourEnd) << s.name << (mono ? " mono" : " colour");
        }
    }
    HideCursor();
    EXPECT_TRUE(m.CursorHidden());
}

TEST_F(VideoStateTest, SetCursorShapeChecksLines) {
    InitVideo();
    EXPECT_EQ(SetCursorShape(0, 3, 9), 0);
    struct Case {
        int16_t start, end;
    } bad[] = {{14, 7}, {6, 14}, {-1, 7}, {6, -1}, {255, 0}};
    // Lines run from 0 to 13. A refused shape must leave the earlier 3 to 9 in the controller.
    for (const auto& c : bad) {
        EXPECT_EQ(SetCursorShape(0, c.start, c.end), -1) << c.start << "-" << c.end;
        EXPECT_EQ(m.cursorStart(), 3);
        EXPECT_EQ(m.cursorEnd(), 9);
    }
    EXPECT_EQ(SetCursorShape(0, 13, 13), 0);
    EXPECT_EQ(m.cursorStart(), 13);
    // 5 with bit 4 added is 0x15.
    EXPECT_EQ(SetCursorShape(1, 5, 6), 0);  // hidden sets bit 4 of the start line
    EXPECT_EQ(m.cursorStart(), 0x15);
    EXPECT_EQ(m.cursorEnd(), 6);
}

TEST_F(VideoStateTest, ClearScreenBlanksEverythingAndHomesCursor) {
    // Letters on attribute 0x4E fill all 80 * 25 cells, so a cell left uncleared differs from
    // 0x0720.
    for (int i = 0; i < 2000; ++i) m.Write16(0xB800, uint16_t(i * 2), uint16_t(0x4E00 | ('A' + i % 26)));
    InitVideo();
    SetCursor(17, 42);
    ClearScreen();
    // Mismatches are counted so that a failure prints one screen dump, not one message per cell.
    int bad = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) bad += m.Cell(r, c) != 0x0720;
    EXPECT_EQ(bad, 0) << ScreenDump(m);
    EXPECT_EQ(videoState.cursorRow, 0);
    EXPECT_EQ(videoState.cursorColumn, 0);
    EXPECT_EQ(videoState.offset, 0);
    EXPECT_EQ(m.CursorRow(), 0);
    EXPECT_EQ(m.CursorColumn(), 0);
}

}  // namespace
