// The simulated PC's display mode services and its video memory accesses in
// horizontal retraces.
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"
#include "pc/sim/machine.h"

namespace {

TEST(VideoModes, SetModeKeepsTheBiosDataAreaAsTheBiosDoes) {
    struct Case {
        uint8_t mode;
        int columns;
        int rows;
        uint16_t crtc;
        uint16_t cleared;  // segment the mode clears
        uint16_t blank;    // its fill
    } cases[] = {
        {0x01, 40, 25, 0x3D4, 0xB800, 0x0720},
        {0x03, 80, 25, 0x3D4, 0xB800, 0x0720},
        {0x07, 80, 25, 0x3B4, 0xB000, 0x0720},
        {0x06, 80, 25, 0x3D4, 0xB800, 0x0000},
        {0x12, 80, 30, 0x3D4, 0xA000, 0x0000},
        {0x13, 40, 25, 0x3D4, 0xA000, 0x0000},
    };
    for (const auto& c : cases) {
        sim::Machine m;
        // A marker in the memory the mode is to clear. Text modes fill with 0x0720, a space in
        // attribute 7, and graphics modes with zero.
        m.Write16(c.cleared, 0x100, 0x1234);
        // Makes page 2 the active one and moves its cursor (the word at 0x50 + 2 * 2) away from
        // the corner, so the checks below fail unless the mode set puts both back.
        m.Write8(0x40, 0x62, 2);
        m.Write16(0x40, 0x50 + 2 * 2, 0x0505);
        pc::BiosSetVideoMode(c.mode);
        pc::VideoMode now = pc::BiosGetVideoMode();
        EXPECT_EQ(now.mode, c.mode);
        EXPECT_EQ(now.columns, c.columns) << int(c.mode);
        EXPECT_EQ(now.page, 0) << int(c.mode);
        // The BIOS keeps the number of rows less one here: 24 stands for 25 rows. The words read
        // next are the CRTC's port at 0x63 and the active page's start at 0x4E.
        EXPECT_EQ(m.Read8(0x40, 0x84) + 1, c.rows) << int(c.mode);
        EXPECT_EQ(m.Read16(0x40, 0x63), c.crtc) << int(c.mode);
        EXPECT_EQ(m.Read16(0x40, 0x4E), 0) << int(c.mode);
        EXPECT_EQ(m.Read16(0x40, 0x54), 0) << int(c.mode) << ": every page's cursor at the top left";
        EXPECT_EQ(m.Read16(c.cleared, 0x100), c.blank) << int(c.mode);
    }
}

TEST(VideoModes, PageAndFont) {
    sim::Machine m;
    pc::BiosSetVideoMode(3);
    m.Write16(0x40, 0x52, 0x0203);  // page 1's cursor: row 2, column 3
    pc::BiosSelectPage(1);
    EXPECT_EQ(pc::BiosGetVideoMode().page, 1);
    EXPECT_EQ(m.Read16(0x40, 0x4E), 0x1000);
    // The CRTC counts cells, not bytes: page 1 starts at cell 2048, and row 2, column 3 adds 163,
    // giving 2211.
    EXPECT_EQ(m.crtcCursorAddress(), 0x1000 / 2 + 2 * 80 + 3);
    pc::BiosLoad8x8Font();  // an EGA: 43 rows
    // An EGA's 350 lines hold 43 whole rows of 8, stored as 42; with 400 lines there are 50,
    // stored as 49. The word at 0x85 is the character height.
    EXPECT_EQ(m.Read8(0x40, 0x84), 42);
    m.Write8(0x40, 0x89, 0x11);  // a VGA in its 400-line modes: 50 rows
    pc::BiosLoad8x8Font();
    EXPECT_EQ(m.Read8(0x40, 0x84), 49);
    EXPECT_EQ(m.Read16(0x40, 0x85), 8);
    pc::BiosLoad8x14Font();  // 28 rows of 14 scan lines
    EXPECT_EQ(m.Read8(0x40, 0x84), 27);
    EXPECT_EQ(m.Read16(0x40, 0x85), 14);
    // Setting the mode again drops the loaded font: 400 lines of 16-line characters make 25 rows.
    // The byte at 0x89 decides between the 16-line and the 14-line font.
    pc::BiosSetVideoMode(3);
    EXPECT_EQ(m.Read8(0x40, 0x84), 24);
    EXPECT_EQ(m.Read16(0x40, 0x85), 16);  // a VGA's characters
    m.Write8(0x40, 0x89, 0x00);
    pc::BiosSetVideoMode(3);
    EXPECT_EQ(m.Read16(0x40, 0x85), 14);  // an EGA's
}

// The stride moves through video memory and sourceStep through the source, both in bytes, once for
// each unit. A sourceStep of 0 repeats the first unit; a stride of 2 with one-byte units skips
// every second byte.
TEST(Retrace, EveryUnitHasItsOwnRetraceAndLandsWhereItShould) {
    struct Case {
        const char* what;
        uint16_t stride, sourceStep;
        uint8_t unitBytes;
        uint16_t count;
        std::vector<uint8_t> expected;  // video memory from the offset on
    } cases[] = {
        {"bytes one after another", 1, 1, 1, 4, {1, 2, 3, 4}},
        {"one byte into the characters of cells", 2, 0, 1, 3, {1, 0xEE, 1, 0xEE, 1, 0xEE}},
        {"words into consecutive cells", 2, 2, 2, 2, {1, 2, 3, 4}},
        {"one word repeated", 2, 0, 2, 3, {1, 2, 1, 2, 1, 2}},
        {"nothing", 2, 2, 2, 0, {0xEE, 0xEE}},
    };
    const uint8_t source[] = {1, 2, 3, 4, 5, 6};
    for (const auto& c : cases) {
        sim::Machine m;
        // The filler shows which bytes the write left alone: in the second case the attributes
        // between the characters must still be 0xEE.
        for (uint16_t i = 0; i < 16; ++i) m.Write8(0xB800, uint16_t(0x200 + i), 0xEE);
        uint32_t before = m.statusReads();
        pc::RetraceWrite(0x3DA, 0xB800, 0x200, c.stride, source, c.sourceStep, c.unitBytes, c.count);
        std::vector<uint8_t> got;
        for (uint16_t i = 0; i < c.expected.size(); ++i) got.push_back(m.Read8(0xB800, uint16_t(0x200 + i)));
        EXPECT_EQ(got, c.expected) << c.what;
        // Counted from just before the write, at least two status reads are due for each unit, so
        // three units need six or more; a count of 0 needs none.
        EXPECT_GE(m.statusReads() - before, 2u * c.count) << c.what << ": a wait for each unit";
        // Interrupts must be on again afterwards, also when there was nothing to write.
        EXPECT_TRUE(m.interruptsEnabled()) << c.what;
    }
    sim::Machine m;
    m.WriteBytes(0xB800, 0x300, source, 6);
    uint8_t bytes[6] = {};
    pc::RetraceRead(0x3DA, bytes, 0xB800, 0x300, 1, 6);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), std::vector<uint8_t>(source, source + 6));
    uint16_t word = 0;
    // One unit of two bytes, from the third byte on: 3 and 4, low byte first, make 0x0403.
    pc::RetraceRead(0x3DA, &word, 0xB800, 0x302, 2, 1);
    EXPECT_EQ(word, 0x0403);
    EXPECT_TRUE(m.interruptsEnabled());
}

}  // namespace
