// Compile-time coding of the stored screen images.
//
// A screen is written in the source as it looks: its lines of text art in
// UTF-8 (box characters, triangles and arrows as the glyphs of code page 437)
// and a list of attribute rectangles.  Encode turns such a Drawing into the
// words of a ScreenImage while the program is compiled, so the program holds
// only the coded words and does no work at run time:
//
//     constexpr const char* kArt[] = { "╓──╖", "╙──╜" };
//     constexpr image_encoder::Area kColours[] = { {0, 0, 1, 3, 0x3F} };
//     constexpr auto kDrawing = image_encoder::MakeDrawing(kArt, 4, kColours, 0x07);
//     constexpr auto kBox = image_encoder::Encode<image_encoder::EncodedLength(kDrawing)>(kDrawing);
//
// A drawing that cannot be coded (a line of the wrong width, too many lines,
// a glyph outside code page 437, a rectangle off the screen) stops the
// compilation with a call to one of the functions named after the fault.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/cp437.h"
#include "tui/image.h"

namespace image_encoder {

enum : uint16_t { kRows = 25, kColumns = 80, kCells = kRows * kColumns };

// The attribute of cells top..bottom, left..right (inclusive).  Rectangles
// are applied in their order, later ones over earlier ones.
struct Area {
    uint8_t top, left, bottom, right;
    uint8_t attribute;
};

// A screen in the form it is written in: `lineCount` lines of text art from
// row 0, each exactly `width` glyphs (an empty line stands for a row of
// blanks), blanks to the right of the width and below the last line; every
// cell in `background` unless a rectangle gives it another attribute.
struct Drawing {
    const char* const* lines;
    uint16_t lineCount;
    uint16_t width;
    const Area* areas;
    uint16_t areaCount;
    uint8_t background;
};

template <size_t L, size_t A>
constexpr Drawing MakeDrawing(const char* const (&lines)[L], uint16_t width, const Area (&areas)[A],
                              uint8_t background) {
    return Drawing{lines, uint16_t(L), width, areas, uint16_t(A), background};
}

// The 2000 cells of a screen, row after row: character in the low byte,
// attribute in the high byte, as in video memory.
struct Cells {
    uint16_t cell[kCells];
};

// The coded words of an image of N words.
template <size_t N>
struct EncodedImage {
    ScreenImage words[N];
};

// Not constexpr: reaching one of them during constant evaluation is a
// compile error that names the fault in the drawing.
inline void TextArtLineHasTheWrongWidth() {}
inline void TextArtHasMoreThan25Lines() {}
inline void TextArtIsNotValidUtf8() {}
inline void TextArtGlyphIsNotInCodePage437() {}
inline void AttributeAreaIsOffTheScreen() {}
inline void EncodedLengthDoesNotMatch() {}

using pc::kCodePage437;

// The code page 437 character of a Unicode code point.
constexpr uint8_t CodePage437Char(uint32_t codePoint) {
    if (codePoint >= 0x20 && codePoint < 0x7F) return uint8_t(codePoint);
    for (uint16_t c = 1; c < 256; ++c)
        if (kCodePage437[c] == codePoint) return uint8_t(c);
    TextArtGlyphIsNotInCodePage437();
    return 0;
}

// Decodes the UTF-8 sequence at text[*at] and moves *at past it.
constexpr uint32_t NextCodePoint(const char* text, size_t* at) {
    uint32_t b = uint8_t(text[*at]);
    size_t more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
    if (more == 4) TextArtIsNotValidUtf8();
    uint32_t code = more == 0 ? b : b & (0x3Fu >> more);
    ++*at;
    for (size_t i = 0; i < more; ++i) {
        uint32_t c = uint8_t(text[*at]);
        if ((c & 0xC0) != 0x80) TextArtIsNotValidUtf8();
        code = (code << 6) | (c & 0x3F);
        ++*at;
    }
    return code;
}

// The cells a drawing stands for.
constexpr Cells Render(const Drawing& d) {
    Cells out{};
    if (d.lineCount > kRows) TextArtHasMoreThan25Lines();
    if (d.width > kColumns) TextArtLineHasTheWrongWidth();
    uint8_t attribute[kCells] = {};
    for (uint16_t i = 0; i < kCells; ++i) attribute[i] = d.background;
    for (uint16_t a = 0; a < d.areaCount; ++a) {
        const Area& r = d.areas[a];
        if (r.top > r.bottom || r.left > r.right || r.bottom >= kRows || r.right >= kColumns)
            AttributeAreaIsOffTheScreen();
        for (uint16_t row = r.top; row <= r.bottom; ++row)
            for (uint16_t col = r.left; col <= r.right; ++col) attribute[row * kColumns + col] = r.attribute;
    }
    for (uint16_t row = 0; row < kRows; ++row) {
        const char* line = row < d.lineCount ? d.lines[row] : "";
        uint16_t col = 0;
        size_t at = 0;
        while (line[at] != 0) {
            uint32_t code = NextCodePoint(line, &at);
            if (col >= d.width) TextArtLineHasTheWrongWidth();
            out.cell[row * kColumns + col] = uint16_t(CodePage437Char(code));
            ++col;
        }
        if (col != 0 && col != d.width) TextArtLineHasTheWrongWidth();
        for (; col < kColumns; ++col) out.cell[row * kColumns + col] = ' ';
    }
    for (uint16_t i = 0; i < kCells; ++i) out.cell[i] = uint16_t(out.cell[i] | (attribute[i] << 8));
    return out;
}

// A run of `count` equal cells is coded as the three words run, cell, count
// when that is shorter than the cells one by one, and always for the two
// cells that have no word of their own (0x1BFF is the marker, 0xFFFF stands
// for 0x001B).  The cell 0x001B alone is the word 0xFFFF.  Calls put(word)
// for each word and returns the number of words.
template <typename Put>
constexpr size_t EncodeCells(const Cells& cells, Put put) {
    size_t n = 0;
    put(n++, ScreenImage(kImageMarker));
    for (uint16_t i = 0; i < kCells;) {
        uint16_t cell = cells.cell[i];
        uint16_t count = 1;
        while (i + count < kCells && cells.cell[i + count] == cell) ++count;
        if (count > 3 || cell == kImageMarker || cell == kImageEscapeCell) {
            put(n++, ScreenImage(kImageRun));
            put(n++, cell);
            put(n++, count);
        } else {
            for (uint16_t k = 0; k < count; ++k) put(n++, cell == kImageRun ? ScreenImage(kImageEscapeCell) : cell);
        }
        i = uint16_t(i + count);
    }
    put(n++, ScreenImage(kImageMarker));
    return n;
}

struct CountWords {
    constexpr void operator()(size_t, ScreenImage) const {}
};

template <size_t N>
struct StoreWords {
    EncodedImage<N>* image;
    constexpr void operator()(size_t at, ScreenImage word) const {
        if (at < N) image->words[at] = word;
    }
};

// Number of words of the coded drawing.
constexpr size_t EncodedLength(const Drawing& d) { return EncodeCells(Render(d), CountWords{}); }

// The coded drawing; N must be EncodedLength(d).
template <size_t N>
constexpr EncodedImage<N> Encode(const Drawing& d) {
    EncodedImage<N> image{};
    if (EncodeCells(Render(d), StoreWords<N>{&image}) != N) EncodedLengthDoesNotMatch();
    return image;
}

}  // namespace image_encoder
