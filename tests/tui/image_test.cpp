// Run-length coded screen images: the decoder, the compile-time encoder and
// the painting of a full screen with its black-and-white mapping.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/screen.h"
#include "tui/globals.h"
#include "tui/image.h"
#include "tui/image_encoder.h"
#include "tui/video.h"

using testing_support::ScreenDump;

namespace {

constexpr uint16_t M = kImageMarker;
constexpr uint16_t R = kImageRun;
constexpr uint16_t kUntouched = 0xBEEF;

// ---- DecodeImage

TEST(DecodeImage, RejectsAnImageWithoutTheStartMarkerAndLeavesTheBuffer) {
    const std::vector<std::vector<uint16_t>> images = {
        {0x0741, M},          // a cell first
        {R, 0x0741, 3, M},    // a run first
        {0xFFFF, M},          // the escaped cell first
        {0xFF1B, 0x0741, M},  // the marker's bytes swapped
        {0x0000, M},
    };
    for (const auto& image : images) {
        uint16_t cells[8];
        for (auto& c : cells) c = kUntouched;
        EXPECT_EQ(DecodeImage(cells, image.data()), -1) << "first word " << std::hex << image[0];
        for (auto c : cells) EXPECT_EQ(c, kUntouched);
    }
}

TEST(DecodeImage, ExpandsRunsEscapesAndCellsAndStopsAtTheEndMarker) {
    struct Case {
        const char* what;
        std::vector<uint16_t> image;
        std::vector<uint16_t> cells;
    } cases[] = {
        {"nothing between the markers", {M, M}, {}},
        {"single cells", {M, 0x0741, 0x1F42, 0x0000, M}, {0x0741, 0x1F42, 0x0000}},
        {"a run", {M, R, 0x4FC4, 4, M}, {0x4FC4, 0x4FC4, 0x4FC4, 0x4FC4}},
        {"a run of count 0 emits nothing", {M, 0x0741, R, 0x0742, 0, 0x0743, M}, {0x0741, 0x0743}},
        {"a run of count 1", {M, R, 0x0742, 1, M}, {0x0742}},
        {"0xFFFF is the cell 0x001B", {M, 0xFFFF, 0x0741, 0xFFFF, M}, {0x001B, 0x0741, 0x001B}},
        {"in a run the cell word is taken as it is",
         {M, R, M, 2, R, 0xFFFF, 1, R, R, 2, M},
         {M, M, 0xFFFF, R, R}},
        {"a count of 0x1BFF or 0xFFFF is a count", {M, R, 0x0720, 0x001B, M}, std::vector<uint16_t>(27, 0x0720)},
        {"the first end marker ends the image", {M, 0x0741, M, 0x0742, R, 0x0743, 5, M}, {0x0741}},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> cells(64, kUntouched);
        EXPECT_EQ(DecodeImage(cells.data(), c.image.data()), 0) << c.what;
        std::vector<uint16_t> written(cells.begin(), cells.begin() + c.cells.size());
        EXPECT_EQ(written, c.cells) << c.what;
        for (size_t i = c.cells.size(); i < cells.size(); ++i)
            ASSERT_EQ(cells[i], kUntouched) << c.what << ": cell " << i << " written";
    }
}

// ---- the encoder

// Decodes image into a buffer larger than a screen and returns the cells
// written (the decoder writes from the start without gaps).
std::vector<uint16_t> DecodeAll(const ScreenImage* image) {
    std::vector<uint16_t> cells(2100, kUntouched);
    EXPECT_EQ(DecodeImage(cells.data(), image), 0);
    size_t n = 0;
    while (n < cells.size() && cells[n] != kUntouched) ++n;
    cells.resize(n);
    return cells;
}

template <size_t N>
std::vector<ScreenImage> Words(const image_encoder::EncodedImage<N>& image) {
    return std::vector<ScreenImage>(image.words, image.words + N);
}

// A row of blanks, and rows whose cells are the three values that have no
// word of their own: U+00A0 is the character FFh, so in attribute 1Bh it is
// the cell 0x1BFF and in attribute FFh the cell 0xFFFF; ← is the character
// 1Bh, in attribute 00h the cell 0x001B.  Runs of each of length 1 to 5.
constexpr const char* kAwkwardArt[] = {
    "",
    "A\u00A0BB\u00A0\u00A0CCC\u00A0\u00A0\u00A0DDDD\u00A0\u00A0\u00A0\u00A0EEEEE\u00A0\u00A0\u00A0\u00A0\u00A0",
    "A\u00A0BB\u00A0\u00A0CCC\u00A0\u00A0\u00A0DDDD\u00A0\u00A0\u00A0\u00A0EEEEE\u00A0\u00A0\u00A0\u00A0\u00A0",
    "A←BB←←CCC←←←DDDD←←←←EEEEE←←←←←",
    "←←←←←←←←←←←←←←←←←←←←←←←←←←←←←←",
};
constexpr image_encoder::Area kAwkwardColours[] = {
    {1, 0, 1, 79, 0x1B},
    {2, 0, 2, 79, 0xFF},
    {3, 0, 4, 29, 0x00},
};
constexpr auto kAwkward = image_encoder::MakeDrawing(kAwkwardArt, 30, kAwkwardColours, 0x07);
constexpr auto kAwkwardImage = image_encoder::Encode<image_encoder::EncodedLength(kAwkward)>(kAwkward);

constexpr const char* kBlankArt[] = {""};
constexpr image_encoder::Area kNoColours[] = {{0, 0, 0, 0, 0x07}};
constexpr auto kBlank = image_encoder::MakeDrawing(kBlankArt, 80, kNoColours, 0x07);
constexpr auto kBlankImage = image_encoder::Encode<image_encoder::EncodedLength(kBlank)>(kBlank);

// Every glyph the stored images use, at the end of a full-width line, and
// attribute rectangles laid over each other.
constexpr const char* kGlyphArt[] = {
    ("╓╖╙╜║─╟╢┬┴│►◄→←↑↓Ç\u00A0 ~"
     "                                                           "),  // one line of 80 cells
    "",
    "x                                                                              y",
};
constexpr image_encoder::Area kLayers[] = {
    {0, 0, 24, 79, 0x4F},
    {1, 1, 23, 78, 0x47},
    {2, 0, 2, 0, 0x1E},
};
constexpr auto kGlyphs = image_encoder::MakeDrawing(kGlyphArt, 80, kLayers, 0x07);
constexpr auto kGlyphImage = image_encoder::Encode<image_encoder::EncodedLength(kGlyphs)>(kGlyphs);

TEST(ImageEncoder, DrawingsBecomeCellsInCodePage437WithTheirAttributes) {
    constexpr image_encoder::Cells cells = image_encoder::Render(kGlyphs);
    const uint8_t glyphs[] = {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4, 0xC7, 0xB6, 0xC2, 0xC1, 0xB3,
                              0x10, 0x11, 0x1A, 0x1B, 0x18, 0x19, 0x80, 0xFF, 0x20, 0x7E};
    for (size_t i = 0; i < sizeof glyphs; ++i) EXPECT_EQ(cells.cell[i], 0x4F00 | glyphs[i]) << "column " << i;
    EXPECT_EQ(cells.cell[79], 0x4F20);
    EXPECT_EQ(cells.cell[80], 0x4F20);   // an empty line is blanks, side in the outer colour
    EXPECT_EQ(cells.cell[81], 0x4720);   // the inner rectangle over the outer one
    EXPECT_EQ(cells.cell[160], 0x1E78);  // and a third over both
    EXPECT_EQ(cells.cell[161], 0x4720);
    EXPECT_EQ(cells.cell[239], 0x4F79);
    EXPECT_EQ(cells.cell[1999], 0x4F20);

    constexpr image_encoder::Cells awkward = image_encoder::Render(kAwkward);
    EXPECT_EQ(awkward.cell[80], 0x1B41);
    EXPECT_EQ(awkward.cell[81], 0x1BFF);
    EXPECT_EQ(awkward.cell[161], 0xFFFF);
    EXPECT_EQ(awkward.cell[241], 0x001B);
    EXPECT_EQ(awkward.cell[109], 0x1BFF);  // column 29 of row 1
    EXPECT_EQ(awkward.cell[110], 0x1B20);  // beyond the width: blanks in the row's colour
}

TEST(ImageEncoder, CodedDrawingsDecodeToExactlyTheirCells) {
    struct Case {
        const char* what;
        std::vector<ScreenImage> words;
        image_encoder::Cells cells;
    } cases[] = {
        {"cells that have no word of their own", Words(kAwkwardImage), image_encoder::Render(kAwkward)},
        {"a blank screen", Words(kBlankImage), image_encoder::Render(kBlank)},
        {"glyphs and layered colours", Words(kGlyphImage), image_encoder::Render(kGlyphs)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.words.front(), M) << c.what;
        EXPECT_EQ(c.words.back(), M) << c.what;
        std::vector<uint16_t> decoded = DecodeAll(c.words.data());
        EXPECT_EQ(decoded, std::vector<uint16_t>(c.cells.cell, c.cells.cell + 2000)) << c.what;
    }
}

TEST(ImageEncoder, RepeatsBecomeRuns) {
    // A blank screen is one run: marker, run, cell, count, marker.
    EXPECT_EQ(Words(kBlankImage), (std::vector<ScreenImage>{M, R, 0x0720, 2000, M}));
    // The row of thirty 0x001B cells is one run of them, not thirty escapes.
    std::vector<ScreenImage> words = Words(kAwkwardImage);
    bool found = false;
    for (size_t i = 0; i + 2 < words.size(); ++i)
        if (words[i] == R && words[i + 1] == 0x001B && words[i + 2] == 30) found = true;
    EXPECT_TRUE(found);
}

// ---- ShowImage

struct ShowImageTest : ::testing::Test {
    sim::Machine m;
    uint16_t buffer[2000] = {};
    void SetUp() override {
        videoState = VideoState{};
        InitVideo();
        imageBuffer = buffer;
        monochromeMode = 0;
    }
    void TearDown() override {
        imageBuffer = nullptr;
        monochromeMode = 0;
    }
};

// Cells 'A', 'B', ... in the attributes given, then blanks of 0x07 up to 2000.
std::vector<ScreenImage> ImageOf(const std::vector<uint8_t>& attributes) {
    std::vector<ScreenImage> image = {M};
    for (size_t i = 0; i < attributes.size(); ++i) image.push_back(uint16_t(attributes[i] << 8 | ('A' + i)));
    image.insert(image.end(), {R, 0x0720, uint16_t(2000 - attributes.size()), M});
    return image;
}

TEST_F(ShowImageTest, PaintsTheWholeScreenWithoutMovingTheCursor) {
    pc::PokeWord(0xB800, 3998, 0x4E58);  // something in the last cell before
    SetCursor(7, 9);
    std::vector<ScreenImage> image = {M, 0x1E41, R, 0x1FC4, 1998, 0x4F5A, M};
    ShowImage(image.data());
    EXPECT_EQ(m.CellChar(0, 0), 'A');
    EXPECT_EQ(m.CellAttr(0, 0), 0x1E);
    EXPECT_EQ(m.CellChar(12, 40), 0xC4);
    EXPECT_EQ(m.CellAttr(12, 40), 0x1F);
    EXPECT_EQ(m.CellChar(24, 79), 'Z') << ScreenDump(m);
    EXPECT_EQ(m.CellAttr(24, 79), 0x4F);
    EXPECT_EQ(m.CursorRow(), 7);
    EXPECT_EQ(m.CursorColumn(), 9);
}

TEST_F(ShowImageTest, BlackAndWhiteModeMapsEveryAttribute) {
    struct Case {
        uint8_t colour, mono;
    } cases[] = {
        {0x1E, 0x0F},  // yellow on blue: light on dark
        {0x70, 0x70},  // black on light grey stays
        {0x4F, 0x0F},  // white on red
        {0x47, 0x07},  // light grey on red
        {0x0B, 0x0F},  // light cyan on black
        {0x00, 0x77},  // black on black
        {0x1F, 0x0F},  // white on blue
        {0x07, 0x07},  // light grey on black stays
        {0x3F, 0x0F},  // white on cyan
        {0x30, 0x70},  // black on cyan: dark on light
        {0x74, 0x70},  // red on light grey: dark on light
        {0x9E, 0x8F},  // blinking yellow on blue keeps its blink
        {0x11, 0x11},  // equal colours stay
        {0x88, 0x88},
    };
    std::vector<uint8_t> attributes;
    for (const auto& c : cases) attributes.push_back(c.colour);
    std::vector<ScreenImage> image = ImageOf(attributes);

    monochromeMode = 255;
    ShowImage(image.data());
    for (size_t i = 0; i < attributes.size(); ++i) {
        EXPECT_EQ(m.CellAttr(0, int(i)), cases[i].mono) << std::hex << "colour " << int(cases[i].colour);
        EXPECT_EQ(m.CellChar(0, int(i)), 'A' + i);
    }
    EXPECT_EQ(m.CellAttr(24, 79), 0x07);

    monochromeMode = 0;
    ShowImage(image.data());
    for (size_t i = 0; i < attributes.size(); ++i)
        EXPECT_EQ(m.CellAttr(0, int(i)), cases[i].colour) << std::hex << "colour " << int(cases[i].colour);
}

}  // namespace
