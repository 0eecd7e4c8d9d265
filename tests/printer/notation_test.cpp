// The two escape-sequence notations: codes to texts and texts to codes, and
// every reading error with its tail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "setup/printer/notation.h"
#include "setup/printer/printer_config.h"
#include "tests/printer/printer_fixture.h"

using printer_testing::PrinterFixture;

namespace {

// Checks the two notations by passing codes through FormatStyleText and texts through
// ParseStyleText, and comparing the results as strings. The global ledgerlyNotation selects the
// notation for both directions: 0 for 1-2-3, 1 for Ledgerly. The fixture resets it to 0 before a
// test, so a test wanting the other sets it first. Reading works on globals: Parse puts its text
// into styleTexts[3] and takes the codes from slot 3 of printerConfig, a count byte followed by
// the codes. Results left there by one Parse are still present at the next.
struct Notation : PrinterFixture {
    std::string Format(const std::vector<uint8_t>& codes) {
        char text[56];
        // The filler makes a missing terminator visible: without a zero byte from FormatStyleText,
        // the returned string would run on into the Z's.
        std::memset(text, 'Z', sizeof text);
        FormatStyleText(uint8_t(codes.size()), codes.data(), text);
        return text;
    }
    // Reads text into style 3; returns the codes, or the message after "!".
    std::string Parse(const std::string& text, std::string* stored = nullptr) {
        std::strcpy(styleTexts[3], text.c_str());
        const char* message = nullptr;
        int16_t r = ParseStyleText(3, &message);
        if (stored) *stored = styleTexts[3];
        // A result of 0 means failure and -1 success. The "!" cannot be mistaken for a successful
        // result, which holds only digits and commas.
        if (r == 0) return std::string("!") + message;
        EXPECT_EQ(r, -1);
        std::string out;
        const uint8_t* s = printerConfig.styleCodes(3);
        for (int k = 0; k < s[0]; ++k) out += (k ? "," : "") + std::to_string(s[1 + k]);
        return out;
    }
};

struct Pair {
    std::vector<uint8_t> codes;
    const char* lotus;
    const char* ledgerly;
};
// In the 1-2-3 notation a printable code stands for itself and the others become a backslash and
// three digits. The Ledgerly notation quotes each run of printable codes and writes the others as
// a space and the number without leading zeros. So 27, 40, 115, 49, 48, 72 gives \027(s10H in one
// and a space, 27 and '(s10H' in the other. Codes 32 and 126 count as printable, 31 and 127 do
// not.
const Pair kPairs[] = {
    {{27, 69}, "\\027E", " 27'E'"},
    {{69, 27}, "E\\027", "'E' 27"},
    {{65, 66, 13, 10}, "AB\\013\\010", "'AB' 13 10"},
    {{0}, "\\000", " 0"},
    {{255}, "\\255", " 255"},
    {{}, "", ""},
    {{32, 126, 127, 31}, " ~\\127\\031", "' ~' 127 31"},
    {{27, 40, 115, 49, 48, 72}, "\\027(s10H", " 27'(s10H'"},
};

TEST_F(Notation, CodesAndTextsBothWays) {
    for (const Pair& p : kPairs) {
        std::string codes;
        for (size_t k = 0; k < p.codes.size(); ++k) codes += (k ? "," : "") + std::to_string(p.codes[k]);
        ledgerlyNotation = 0;
        EXPECT_EQ(Format(p.codes), p.lotus);
        EXPECT_EQ(Parse(p.lotus), codes) << p.lotus;
        ledgerlyNotation = 1;
        EXPECT_EQ(Format(p.codes), p.ledgerly);
        EXPECT_EQ(Parse(p.ledgerly), codes) << p.ledgerly;
    }
}

TEST_F(Notation, EveryTextThatFitsReadsBackAsItsCodes) {
    // Thirteen codes take at most 52 characters in either notation.  The
    // codes are drawn mostly from the ones that matter to the notations;
    // left out are the lists a notation cannot carry back: a backslash, or a
    // space as the last code, in the 1-2-3 notation, and an apostrophe in the
    // Ledgerly notation.
    const uint8_t kCodes[] = {0, 27, 32, 34, 39, 48, 55, 65, 92, 120, 126, 127, 200, 255};
    uint32_t seed = 12345;
    int checked = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> codes;
        // The remainder is 0 to 13, so empty lists are drawn too, and thirteen codes at four
        // characters each still fit in 55.
        int n = int(seed % 14);
        for (int k = 0; k < n; ++k) {
            seed = seed * 1103515245u + 12345u;
            // About three codes in four come from the table, the rest are arbitrary bytes. The
            // seed is fixed, so a failure comes back on each run.
            codes.push_back((seed >> 16) % 4 ? kCodes[(seed >> 8) % 14] : uint8_t(seed >> 20));
        }
        // This extra step keeps the sequence moving when n is 0. The inner loop does not run then,
        // and without the step the seed would stay put and all later rounds would be empty as
        // well.
        seed = seed * 1103515245u + 12345u;
        ledgerlyNotation = uint8_t(round % 2);
        bool carried = true;
        for (uint8_t c : codes) carried = carried && (ledgerlyNotation ? c != 39 : c != 92);
        if (!ledgerlyNotation && !codes.empty() && codes.back() == 32) carried = false;
        if (!carried) continue;
        ++checked;
        std::string expected;
        for (size_t k = 0; k < codes.size(); ++k) expected += (k ? "," : "") + std::to_string(codes[k]);
        std::string text = Format(codes);
        ASSERT_EQ(Parse(text), expected) << "notation " << round % 2 << ": " << text;
    }
    // Guards the test itself: if the filter above skipped nearly every list, the loop would pass
    // without having compared much.
    EXPECT_GT(checked, 1000);
}

TEST_F(Notation, LongSequencesAreCutTo55Characters) {
    std::vector<uint8_t> codes(20, 200);
    std::string text = Format(codes);
    std::string expected;
    // Thirteen escapes of four characters make 52. The three characters left up to 55 take only
    // \20 of the fourteenth, and that stump is what the reading then rejects.
    for (int k = 0; k < 13; ++k) expected += "\\200";
    EXPECT_EQ(text, expected + "\\20");
    EXPECT_EQ(Parse(text), "!Error: Invalid Ascii Digit Sequence - \\20");
    // 55 codes of 255 in the Ledgerly notation: the text would be 220 long.
    ledgerlyNotation = 1;
    std::vector<uint8_t> many(55, 255);
    std::string longText = Format(many);
    EXPECT_EQ(longText.size(), 55u);
    EXPECT_EQ(longText.substr(0, 8), " 255 255");
    // A count above 55 reads no more than 55 codes.
    std::vector<uint8_t> printable(60, 'A');
    ledgerlyNotation = 0;
    EXPECT_EQ(Format(printable).size(), 55u);
}

TEST_F(Notation, FormatStyleTextsBuildsEveryText) {
    InitPrinterConfig();
    uint8_t* s = printerConfig.styleCodes(19);
    s[0] = 2;
    s[1] = 27;
    s[2] = 'E';
    FormatStyleTexts();
    EXPECT_STREQ(styleTexts[19], "\\027E");
    for (int i = 0; i < 19; ++i) EXPECT_STREQ(styleTexts[i], "");
}

TEST_F(Notation, Lotus123Reading) {
    // The longest text, 55 characters, each a code.
    const std::string longest(55, 'A');
    std::string longestCodes;
    for (char c : longest) longestCodes += (longestCodes.empty() ? "" : ",") + std::to_string(int(c));
    // The stored column shows that spaces at the end are removed from the text itself, even when
    // the reading fails. That decides some cases: \x with two spaces after it loses both and has
    // no digits left, while the same text followed by A keeps them and reads as 0, 65. An escape
    // takes a fixed number of characters, so \0271 is 27 and then the character 1, code 49.
    struct Case {
        const char* text;
        const char* result;
        const char* stored;
    } cases[] = {
        {"\\027E", "27,69", "\\027E"},
        {"\\x1bE", "27,69", "\\x1bE"},
        {"\\X1BE", "27,69", "\\X1BE"},
        {"\\x 9A", "9,65", "\\x 9A"},
        {"\\x9 A", "9,65", "\\x9 A"},
        {"\\x  ", "!Error: Invalid Ascii Digit Sequence - \\x", "\\x"},
        {"\\x  A", "0,65", "\\x  A"},
        {"AB C  ", "65,66,32,67", "AB C"},
        {"    ", "", ""},
        {"\\27", "!Error: Invalid Ascii Digit Sequence - \\27", "\\27"},
        {"\\256", "!Error: Invalid Ascii Digit Sequence - \\256", "\\256"},
        {"\\x1g", "!Error: Invalid Ascii Digit Sequence - \\x1g", "\\x1g"},
        {"\\2A5", "!Error: Invalid Ascii Digit Sequence - \\2A5", "\\2A5"},
        {"\\x9 ", "!Error: Invalid Ascii Digit Sequence - \\x9", "\\x9"},
        {"A\\", "!Error: Invalid Ascii Digit Sequence - \\", "A\\"},
        {"\\12 3", "!Error: Invalid Ascii Digit Sequence - \\12 ", "\\12 3"},
        {"\\0271", "27,49", "\\0271"},
        {"'A'", "39,65,39", "'A'"},
        {longest.c_str(), longestCodes.c_str(), longest.c_str()},
    };
    for (const Case& c : cases) {
        std::string stored;
        EXPECT_EQ(Parse(c.text, &stored), c.result) << c.text;
        EXPECT_EQ(stored, c.stored) << c.text;
    }
}

// Writing does not escape code 92, so the codes 92, 65 come out as a text that cannot be read
// back. The round trip test skips such lists for this reason.
TEST_F(Notation, BackslashIsShownBareAndStartsAnEscapeWhenRead) {
    EXPECT_EQ(Format({92, 65}), "\\A");
    EXPECT_EQ(Parse("\\A"), "!Error: Invalid Ascii Digit Sequence - \\A");
}

TEST_F(Notation, LedgerlyReading) {
    ledgerlyNotation = 1;
    // A number is one space and up to three digits; after 123 in 1234 the 4 is left over and
    // reported as an invalid sequence. Either quote character may open a run, and the other one is
    // then an ordinary code inside it. The messages quote only a short piece of the text: three
    // characters after the space for a bad number, or the opening quote and up to three characters
    // for an unclosed run.
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {" 27'E'", "27,69"},
        {" 27\"E\"", "27,69"},
        {" 027'E'", "27,69"},
        {"'A\"B'", "65,34,66"},
        {"\"it's\"", "105,116,39,115"},
        {"''", ""},
        {" 0 255", "0,255"},
        {"   ", ""},
        {"  27", "!Error: Invalid Ascii Digit Sequence -  27"},
        {" 300", "!Error: Invalid Ascii Digit Sequence - 300"},
        {" x", "!Error: Invalid Ascii Digit Sequence - x"},
        {" 1 ABCD", "!Error: Invalid Ascii Digit Sequence - ABC"},
        {"'ABC", "!Error: Ascii Sequence missing closing quote - 'ABC..."},
        {"'AB", "!Error: Ascii Sequence missing closing quote - 'AB..."},
        {"\"ABCDEF'", "!Error: Ascii Sequence missing closing quote - \"ABC..."},
        {"ABC", "!Error: Invalid Sequence - ABC..."},
        {"'A' 1234", "!Error: Invalid Sequence - 4..."},
        {"'A'B'", "!Error: Invalid Sequence - B'..."},
        {" 27 E", "!Error: Invalid Ascii Digit Sequence - E"},
        {"\\027", "!Error: Invalid Sequence - \\027..."},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.result) << c.text;
    // 'A' 1234 read 65 and 123 before it failed; the count is kept.
    EXPECT_EQ(Format({65, 39, 66}), "'A'B'");
}

TEST_F(Notation, AFailedReadingLeavesTheSequenceAsItWas) {
    uint8_t* s = printerConfig.styleCodes(3);
    s[0] = 2;
    s[1] = 27;
    s[2] = 69;
    // The reading gets past A and B before 999 proves too large for a byte, yet neither 65 nor 66
    // may reach the slot. Codes must be stored only once the whole text has been read.
    EXPECT_EQ(Parse("AB\\999"), "!Error: Invalid Ascii Digit Sequence - \\999");
    EXPECT_EQ(s[0], 2);
    EXPECT_EQ(s[1], 27);
    EXPECT_EQ(s[2], 69);
}

TEST_F(Notation, LongestMessageFitsItsLimit) {
    ledgerlyNotation = 1;
    std::string message = Parse("'ABCDEFG");
    EXPECT_EQ(message, "!Error: Ascii Sequence missing closing quote - 'ABC...");
    // One is taken off for the "!" that Parse puts in front.
    EXPECT_EQ(message.size() - 1, 53u);
}

TEST(NotationEscapes, DecimalAndHex) {
    uint8_t v = 0;
    EXPECT_EQ(ParseDecimalEscape("027", 3, &v), -1);
    EXPECT_EQ(v, 27);
    EXPECT_EQ(ParseDecimalEscape("255", 3, &v), -1);
    EXPECT_EQ(v, 255);
    EXPECT_EQ(ParseDecimalEscape("7", 3, &v), -1);
    EXPECT_EQ(v, 7);
    // A decimal escape accepts no blanks and nothing above 255, whereas the hex form below counts
    // a space as a missing digit.
    for (const char* bad : {"256", "", "2a", " 12", "1234"}) EXPECT_EQ(ParseDecimalEscape(bad, 4, &v), 0) << bad;
    // A value of -1 marks a text that must be refused. A space in either place is passed over, so
    // both " 9" and "9 " give 9 and two spaces give 0, but a tab is refused.
    struct Hex {
        const char* text;
        int value;
    } hex[] = {{"1b", 27}, {"1B", 27}, {" 9", 9}, {"9 ", 9}, {"  ", 0}, {"ff", 255}, {"0A", 10},
               {"g1", -1}, {"1-", -1}, {"\t1", -1}};
    for (const Hex& h : hex) {
        // No row expects 99, so a call that reports success without storing a value is caught.
        v = 99;
        int16_t r = ParseHexEscape(h.text, &v);
        EXPECT_EQ(r, h.value < 0 ? 0 : -1) << h.text;
        if (h.value >= 0) {
            EXPECT_EQ(v, h.value) << h.text;
        }
    }
}

}  // namespace
