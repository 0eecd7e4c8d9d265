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

// Unicode code points of the code page 437 characters 00h-FFh (00h has none).
constexpr uint16_t kCodePage437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
