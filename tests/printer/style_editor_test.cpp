// The style codes editor: moving over the two pages, reading sequences with
// the error line on row 23, F10 packing the styles and Esc restoring them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "setup/printer/printer_editors.h"
#include "tests/printer/screen_fixture.h"

using namespace printer_testing;

namespace {

struct StyleEditor : ScreenFixture {
    void SetUp() override {
        ScreenFixture::SetUp();
        InitPrinterConfig();
    }
    int Run(const Script& s) { return RunWith(s, EditStyleCodes); }
    std::string Codes(int i) {
        const uint8_t* s = printerConfig.styleCodes(int16_t(i));
        std::string out;
        for (int k = 0; k < s[0]; ++k) out += (k ? "," : "") + std::to_string(s[1 + k]);
        return out;
    }
};

TEST_F(StyleEditor, CursorMovesOverTwoPages) {
    struct Case {
        const char* what;
        Script keys;
        int beeps;
        int cursorRow;          // the name field of the style under the cursor
        const char* firstRow;   // number shown on row 12: the page
    } cases[] = {
        {"Down to style 2", {kDown}, 0, 13, " 1"},
        {"Down on style 10", {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown}, 0, 12, "11"},
        {"Up on style 1", {kUp}, 0, 21, "11"},
        {"Down on style 20", {kUp, kDown}, 0, 12, " 1"},
        {"Up on style 11", {kPgDn, kUp}, 0, 21, " 1"},
        {"PgDn on page 0", {kDown, kPgDn}, 0, 13, "11"},
        {"PgDn on page 1", {kPgDn, kPgDn}, 1, 12, "11"},
        {"PgUp on page 1", {kPgDn, kDown, kPgUp}, 0, 13, " 1"},
        {"PgUp on page 0", {kDown, kPgUp}, 1, 13, " 1"},
    };
    for (const Case& c : cases) {
        ScreenFixture::SetUp();
        InitPrinterConfig();
        OpenOnScreen();
        EXPECT_EQ(Run(c.keys), -1) << c.what;
        EXPECT_EQ(ErrorBeeps(), c.beeps) << c.what;
        EXPECT_EQ(m.CursorRow(), c.cursorRow) << c.what;
        EXPECT_EQ(m.CursorColumn(), 9) << c.what;
        EXPECT_EQ(Row(12, 3, 5), c.firstRow) << c.what;
        // The row of the cursor is white on red, the others light grey.
        int other = c.cursorRow == 12 ? 13 : 12;
        EXPECT_EQ(Attrs(c.cursorRow, 1, 8), Attr("4F", 7)) << c.what;
        EXPECT_EQ(Attrs(other, 1, 8), Attr("47", 7)) << c.what << Dump();
    }
}

TEST_F(StyleEditor, EnterLeadsFromNameToSequenceToNextStyle) {
    SetStyle(0, "BOLD", {27, 69});
    OpenOnScreen();
    EXPECT_EQ(Run({kEnter}), -1);
    EXPECT_EQ(m.CursorRow(), 12);
    EXPECT_EQ(m.CursorColumn(), 22);
    ScreenFixture::SetUp();
    OpenOnScreen();
    EXPECT_EQ(Run({kEnter, kEnter}), -1);
    EXPECT_EQ(m.CursorRow(), 13);
    EXPECT_EQ(m.CursorColumn(), 9);
    // Tab after a correct sequence goes back to the name of the same style.
    ScreenFixture::SetUp();
    OpenOnScreen();
    EXPECT_EQ(Run({kEnter, kTab}), -1);
    EXPECT_EQ(m.CursorRow(), 12);
    EXPECT_EQ(m.CursorColumn(), 9);
}

TEST_F(StyleEditor, ReadingErrorIsShownOnRow23AndRemoved) {
    OpenOnScreen();
    const std::string row23 = Row(23);
    const std::string attrs23 = Attrs(23, 0, 80);
    const std::string row24 = Row(24);
    EXPECT_EQ(Run({"BOLD", kEnter, "\\27", kEnter}), -1);
    // The message, 41 characters, centred from column (80 - 41) / 2 = 19.
    EXPECT_EQ(Row(23, 1, 79), std::string(18, ' ') + "Error: Invalid Ascii Digit Sequence - \\27" + std::string(19, ' '))
        << Dump();
    EXPECT_EQ(Attrs(23, 1, 79), Attr("70", 78));
    EXPECT_EQ(ErrorBeeps(), 1);
    // The cursor stays in the sequence field, and so does a move key.
    EXPECT_EQ(m.CursorRow(), 12);
    EXPECT_EQ(m.CursorColumn(), 22);
    EXPECT_EQ(Codes(0), "");

    ScreenFixture::SetUp();
    InitPrinterConfig();
    OpenOnScreen();
    EXPECT_EQ(Run({"BOLD", kEnter, "\\27", kDown, kDown, "\\027E", kDown}), -1);
    EXPECT_EQ(ErrorBeeps(), 2);
    EXPECT_EQ(Row(23), row23) << Dump();
    EXPECT_EQ(Attrs(23, 0, 80), attrs23);
    EXPECT_EQ(Row(24), row24);
    EXPECT_EQ(Codes(0), "27,69");
    EXPECT_EQ(m.CursorRow(), 13);
}

TEST_F(StyleEditor, F10PacksTheUsedStylesAndSetsTheEndMarker) {
    SetStyle(0, "BOLD", {27, 69});
    SetStyle(2, "ITALIC", {27, 52});
    SetStyle(4, "NOCODES", {});
    SetStyle(5, "", {27, 45, 1});
    SetStyle(6, "  ", {27, 45, 0});
    SetStyle(12, "WIDE", {27, 87, 1});
    OpenOnScreen();
    EXPECT_EQ(Run({kF10}), 32);
    EXPECT_STREQ(printerConfig.styleName(0), "BOLD");
    EXPECT_STREQ(printerConfig.styleName(1), "ITALIC");
    EXPECT_STREQ(printerConfig.styleName(2), "WIDE");
    EXPECT_EQ(Codes(1), "27,52");
    EXPECT_EQ(Codes(2), "27,87,1");
    EXPECT_STREQ(styleTexts[1], "\\0274");
    EXPECT_STREQ(styleTexts[2], "\\027W\\001");
    // Slot 3 holds the end marker; everything after it is cleared.
    EXPECT_EQ(std::string(printerConfig.styleName(3), 11), std::string(" ") + std::string(10, '\0'));
    for (int i = 3; i < 20; ++i) {
        for (int k = 0; k < 56; ++k) EXPECT_EQ(printerConfig.styleCodes(int16_t(i))[k], 0) << i << "," << k;
        EXPECT_STREQ(styleTexts[i], "") << i;
        if (i > 3) {
            EXPECT_EQ(std::string(printerConfig.styleName(int16_t(i)), 11), std::string(11, '\0')) << i;
        }
    }
    EXPECT_EQ(printerConfig.bytes[491], 32);
    // The screen shows page 0 of the packed table.
    EXPECT_EQ(Row(13, 9, 30), "ITALIC       \\0274   ");
    EXPECT_EQ(Row(14, 9, 19), "WIDE      ");
    EXPECT_EQ(Row(15, 9, 19), "          ");
}

TEST_F(StyleEditor, F10WithAllTwentyUsedMovesNothing) {
    for (int i = 0; i < 20; ++i) SetStyle(i, ("S" + std::to_string(i)).c_str(), {27, uint8_t(64 + i)});
    printerConfig.bytes[491] = 0;
    OpenOnScreen();
    std::string before = Record();
    EXPECT_EQ(Run({kF10}), 32);
    std::string after = Record();
    EXPECT_EQ(uint8_t(after[491]), 32);
    after[491] = 0;
    EXPECT_TRUE(after == before);
}

TEST_F(StyleEditor, EscRestoresNamesCodesAndTexts) {
    SetStyle(0, "EPSON", {27, 69});
    SetStyle(1, "PICA", {27, 80});
    OpenOnScreen();
    std::string record = Record();
    std::string texts(&styleTexts[0][0], sizeof styleTexts);
    // Style 1 changed and left with Down (its codes are read and stored), a new
    // style 3 typed, then Esc.
    EXPECT_EQ(Run({"XY", kEnter, "\\0271", kDown, kDown, "NEW", kTab, "AB", kEsc}), 32);
    EXPECT_TRUE(Record() == record);
    EXPECT_TRUE(std::string(&styleTexts[0][0], sizeof styleTexts) == texts);
    EXPECT_EQ(Row(12, 9, 30), "EPSON        \\027E   ");
}

TEST_F(StyleEditor, WrongSequenceAndF10StaysUntilEsc) {
    auto prepare = [this] {
        ScreenFixture::SetUp();
        InitPrinterConfig();
        SetStyle(0, "EPSON", {27, 69});
        OpenOnScreen();
    };
    prepare();
    const std::string row23 = Row(23);
    const std::string record = Record();
    // "\\0x9" typed over "\\027E" makes "\\0x9E".
    EXPECT_EQ(Run({kEnter, "\\0x9", kF10}), -1);
    EXPECT_EQ(ErrorBeeps(), 1);
    EXPECT_EQ(Row(23, 19, 61), "Error: Invalid Ascii Digit Sequence - \\0x9") << Dump();
    EXPECT_EQ(m.CursorColumn(), 22);

    prepare();
    EXPECT_EQ(Run({kEnter, "\\0x9", kF10, kF10, kEsc}), 32);
    EXPECT_EQ(ErrorBeeps(), 2);
    EXPECT_TRUE(Record() == record);
    EXPECT_STREQ(styleTexts[0], "\\027E");
    EXPECT_EQ(Row(23), row23);
}

TEST_F(StyleEditor, SequenceTooLongToShowSurvivesPassingThrough) {
    // Twenty codes of 200 show as a text cut in the middle of an escape; with
    // "ABCDEF" after thirteen of them the cut falls between two codes.
    std::vector<uint8_t> cutInEscape(20, 200);
    std::vector<uint8_t> cutBetweenCodes(13, 200);
    for (char c : std::string("ABCDEF")) cutBetweenCodes.push_back(uint8_t(c));
    for (const std::vector<uint8_t>& codes : {cutInEscape, cutBetweenCodes}) {
        ScreenFixture::SetUp();
        InitPrinterConfig();
        SetStyle(0, "LONG", codes);
        OpenOnScreen();
        std::string before = Codes(0);
        // Through the sequence field with Enter, back with Up, F10 on it.
        EXPECT_EQ(Run({kEnter, kEnter, kUp, kEnter, kF10}), 32);
        EXPECT_EQ(ErrorBeeps(), 0);
        EXPECT_EQ(Codes(0), before);
    }
    // A changed text is read as typed: here the cut escape at its end fails.
    ScreenFixture::SetUp();
    InitPrinterConfig();
    SetStyle(0, "LONG", cutInEscape);
    OpenOnScreen();
    EXPECT_EQ(Run({kEnter, "\\027", kF10}), -1);
    EXPECT_EQ(ErrorBeeps(), 1);
    EXPECT_EQ(Row(23, 19, 60), "Error: Invalid Ascii Digit Sequence - \\20") << Dump();
}

// A style's name holds 10 characters and its text 55: one more typed is
// not kept, nor shown in the cell after the field.  (A style needs a name
// and codes to stay when F10 packs them.)
TEST_F(StyleEditor, TheFieldsHoldTenAndFiftyFiveCharacters) {
    const std::string name(11, 'N'), text(56, 'A');
    std::string codes;
    for (int k = 0; k < 55; ++k) codes += k ? ",65" : "65";
    struct Case {
        Script keys;
        const char* name;
        std::string codes;
        int beyond;  // the column after the field, on row 12
        const char* what;
    } cases[] = {
        {{name.c_str(), kF10}, "NNNNNNNNNN", "1", 9 + 10, "an eleventh letter of the name"},
        {{kEnter, text.c_str(), kF10}, "X", codes, 22 + 55, "a 56th character of the text"},
    };
    for (const Case& c : cases) {
        ScreenFixture::SetUp();
        InitPrinterConfig();
        SetStyle(0, "X", {1});
        OpenOnScreen();
        const std::string after = Row(12, c.beyond, c.beyond + 1);
        EXPECT_EQ(Run(c.keys), 32) << c.what << Dump();
        EXPECT_EQ(Row(12, c.beyond, c.beyond + 1), after) << c.what << Dump();
        EXPECT_STREQ(printerConfig.styleName(0), c.name) << c.what;
        EXPECT_EQ(Codes(0), c.codes) << c.what;
    }
}

TEST_F(StyleEditor, F10ReadsOnlyTheStyleUnderTheCursor) {
    SetStyle(0, "EPSON", {27, 69});
    SetStyle(1, "PICA", {27, 80});
    OpenOnScreen();
    // A text that no longer matches its codes stays as it is when F10 is
    // pressed on another style.
    std::strcpy(styleTexts[0], "\\027F");
    EXPECT_EQ(Run({kDown, kEnter, "\\027Q", kF10}), 32);
    EXPECT_EQ(Codes(0), "27,69");
    EXPECT_STREQ(styleTexts[0], "\\027F");
    EXPECT_EQ(Codes(1), "27,81");
}

}  // namespace
