// The translation table editor: 64 entries a page, yellow for translated
// characters, the two number fields, Esc and F10.
#include <gtest/gtest.h>

#include "setup/printer/printer_editors.h"
#include "tests/printer/screen_fixture.h"
#include "tests/support/screen.h"

#include <string>
#include <vector>

using namespace printer_testing;

namespace {

struct TranslationEditor : ScreenFixture {
    void SetUp() override {
        ScreenFixture::SetUp();
        InitPrinterConfig();
        OpenOnScreen();
    }
    int Run(const Script& s) { return RunWith(s, EditTranslationTable); }
    // The entry display of c on the page shown: "ccc x -" and "ttt".
    std::string Entry(int c, int base) const {
        int row = 8 + (c - base) % 16, x = 5 + 19 * ((c - base) / 16);
        return Row(row, x, x + 7) + "|" + Row(row, x + 8, x + 11);
    }
    std::string EntryAttrs(int c, int base) const {
        int row = 8 + (c - base) % 16, x = 5 + 19 * ((c - base) / 16);
        return Attrs(row, x, x + 7) + "|" + Attrs(row, x + 8, x + 11);
    }
};

const std::string kCyanEntry = Attr("03", 7) + "|" + Attr("03", 3);
const std::string kYellowEntry = Attr("0E", 7) + "|" + Attr("0E", 3);

TEST_F(TranslationEditor, StartsOnPage128UnderTheSubmenu) {
    std::vector<std::string> top;
    for (int r = 0; r < 5; ++r) top.push_back(Row(r));
    EXPECT_EQ(Run({}), -1);
    EXPECT_EQ(Entry(128, 128), testing_support::Cp437("128 \x80 -") + "|128");
    EXPECT_EQ(Entry(191, 128), testing_support::Cp437("191 \xBF -") + "|191");
    EXPECT_EQ(Entry(160, 128), testing_support::Cp437("160 \xA0 -") + "|160");
    for (int c = 128; c < 192; ++c) EXPECT_EQ(EntryAttrs(c, 128), kCyanEntry) << c;
    // Rows 0 to 4 keep the submenu's frame; the prompt stands on row 3.
    for (int r : {0, 1, 2, 4}) EXPECT_EQ(Row(r), top[r]) << r;
    EXPECT_EQ(Row(3, 19, 55), "Translate Char. #: [   ] To Char. #:");
    EXPECT_EQ(Attrs(3, 19, 37), Attr("1F", 18));
    EXPECT_EQ(Row(6, 5, 16), "From    To ") << Dump();
}

TEST_F(TranslationEditor, TranslatedEntryTurnsYellowOnItsPage) {
    EXPECT_EQ(Run({"065", "097"}), -1);
    EXPECT_EQ(printerConfig.translation()[65], 97);
    EXPECT_EQ(Entry(65, 64), "065 A -|097");
    EXPECT_EQ(EntryAttrs(65, 64), kYellowEntry);
    EXPECT_EQ(EntryAttrs(66, 64), kCyanEntry);
    EXPECT_EQ(Entry(64, 64), "064 @ -|064");
    // Back to itself: cyan again.  Fewer digits need Enter.
    ScreenFixture::SetUp();
    InitPrinterConfig();
    OpenOnScreen();
    EXPECT_EQ(Run({"065", "097", "65", kEnter, "65", kEnter}), -1);
    EXPECT_EQ(printerConfig.translation()[65], 65);
    EXPECT_EQ(EntryAttrs(65, 64), kCyanEntry);
}

TEST_F(TranslationEditor, PageFollowsTheNumberTyped) {
    struct Case {
        const char* from;
        int base;
    } cases[] = {{"000", 0}, {"063", 0}, {"064", 64}, {"127", 64}, {"191", 128}, {"192", 192}, {"255", 192}};
    for (const Case& c : cases) {
        ScreenFixture::SetUp();
        InitPrinterConfig();
        OpenOnScreen();
        EXPECT_EQ(Run({c.from}), -1) << c.from;
        EXPECT_EQ(Entry(c.base, c.base).substr(0, 3), std::to_string(1000 + c.base).substr(1)) << c.from;
        EXPECT_EQ(m.CursorColumn(), 57) << c.from;
        // Entry 0 shows no character in the middle.
        if (c.base == 0) {
            EXPECT_EQ(Entry(0, 0), "000   -|000");
        }
    }
}

TEST_F(TranslationEditor, NumbersAbove255AreRefusedInBothFields) {
    EXPECT_EQ(Run({"300", "999", "", kEnter}), -1);
    // 300 and 999 beep in the first field, and so does an empty number.
    EXPECT_EQ(ErrorBeeps(), 3);
    EXPECT_EQ(m.CursorColumn(), 39);
    ScreenFixture::SetUp();
    InitPrinterConfig();
    OpenOnScreen();
    EXPECT_EQ(Run({"200", "300", "256", kEnter, "201", kF10}), 32);
    EXPECT_EQ(ErrorBeeps(), 3);
    EXPECT_EQ(printerConfig.translation()[200], 201);
    for (int c = 0; c < 256; ++c)
        if (c != 200) {
            EXPECT_EQ(printerConfig.translation()[c], c);
        }
}

TEST_F(TranslationEditor, EscRestoresAndF10Keeps) {
    std::string screen = Screen();
    EXPECT_EQ(Run({"065", "097", "010", "013", "200", "000", "001", kEsc}), 32);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(printerConfig.translation()[c], c);
    // Esc in the first field too.
    EXPECT_EQ(Run({"065", "097", kEsc}), 32);
    EXPECT_EQ(printerConfig.translation()[65], 65);
    // The printer configuration screen is back, style page 0 with it.
    EXPECT_EQ(Screen(), screen);

    EXPECT_EQ(Run({"065", "097", "010", "013", "200", "000", kF10}), 32);
    EXPECT_EQ(printerConfig.translation()[65], 97);
    EXPECT_EQ(printerConfig.translation()[10], 13);
    EXPECT_EQ(printerConfig.translation()[200], 0);
    EXPECT_EQ(printerConfig.translation()[66], 66);
    // F10 in the second field accepts the number like Enter.
    EXPECT_EQ(Run({"066", "5", kF10, kF10}), 32);
    EXPECT_EQ(printerConfig.translation()[66], 5);
    EXPECT_EQ(Screen(), screen);
}

}  // namespace
