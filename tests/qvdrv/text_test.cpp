// qvdrv's texts: every record of either size comes back byte for byte from
// its text, in both notations; what a text shows for the fields a person
// edits; texts written by hand; and every kind of fault with its line and
// column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/qvdrv_text.h"
#include "tests/support/drive.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies by length rather than up to a zero, so the zero bytes inside a configuration file
// survive, and a char above 127 becomes the byte of the same bits.
Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The bytes of a text, which must build.
Bytes BuildOk(const std::string& text, bool ledgerly = false) {
    // Gives the record even when the expectation below fails, so a caller that goes on to index a
    // long way into it does well to assert its size first. The ledgerly flag is the notation to
    // assume for a text that does not name one.
    Bytes bytes;
    std::vector<qvdrv::Fault> faults;
    bool ok = qvdrv::Build(text, ledgerly, &bytes, &faults);
    std::string why;
    // Every fault is joined into the failure output as line:column: message, so that a failing
    // text can be traced without a debugger.
    for (const auto& f : faults) why += std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + f.message + "\n";
    // EXPECT and not ASSERT: the ASSERT macros of googletest return without a value, which does
    // not compile in a function that returns Bytes.
    EXPECT_TRUE(ok) << text << "\n" << why;
    return bytes;
}

// Four builds for each record: a dump in either notation, each built with the flag off and on. The
// ASSERT lines leave this function only; the loop of the calling test goes on with its next
// record, and what tells the records apart in the output.
void ExpectRoundTrip(const Bytes& record, const std::string& what) {
    for (bool ledgerly : {false, true}) {
        std::string text = qvdrv::Dump(record, ledgerly);
        // An empty text holds no record, so stopping here gives a clearer failure than the build
        // would.
        ASSERT_FALSE(text.empty()) << what;
        // The text names its notation: the flag of build does not matter.
        for (bool flag : {false, true}) {
            Bytes back = BuildOk(text, flag);
            ASSERT_EQ(back, record) << what << (ledgerly ? " (Ledgerly)" : " (1-2-3)") << "\n" << text;
        }
    }
}

// The first line of text that begins with start, without its newline, or an empty string if there
// is none; tests compare with "" to show that a line is absent. The search is for a newline and
// then start, so the very first line of a text is not found. As start is a mere prefix, "style 1 "
// needs its closing space, or it would also match "style 15".
std::string Line(const std::string& text, const std::string& start) {
    size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    size_t end = text.find('\n', at + 1);
    // If no newline follows, end is npos and the length becomes huge; substr then cuts it at the
    // end of the text, so an unterminated last line still comes back whole.
    return text.substr(at + 1, end - at - 1);
}

// The one word is a full text: each field gets the value of a new record. Tests use it as a valid
// base of 1613 bytes to patch at fixed offsets.
Bytes NewPrinter() { return BuildOk("printer\n"); }

TEST(QvdrvRoundTrip, DemoConfigurations) {
    for (const char* name : {"DAISYWHL", "EPS_RMFX", "GENERIC", "LASERPCL"}) {
        Bytes record = FromString(testing_support::ReadFile(std::string(QVDRV_DEMO_DIR) + "/" + name + ".DRV"));
        // The tests count on this layout of the 1613 bytes: port at 12 and 13, setting at 14, 256
        // translations from 15, 20 style names of 11 bytes from 271, the end marker at 491, the
        // reserved byte at 492, and 20 sequences of 56 bytes from 493. The sums close: 271 + 220 =
        // 491 and 493 + 1120 = 1613.
        ASSERT_EQ(record.size(), 1613u) << name;
        ExpectRoundTrip(record, name);
    }
}

TEST(QvdrvRoundTrip, RandomRecordsOfEverySize) {
    // A fixed seed makes the same records on each run, so the round number in a failure message is
    // enough to find the record again.
    std::mt19937 random(18);
    // 186 is a main configuration and 1613 a printer; the larger sizes are printers with 1, 16 and
    // 4099 bytes beyond the record, which a text holds on its tail lines.
    for (size_t size : {size_t(186), size_t(1613), size_t(1614), size_t(1613 + 16), size_t(1613 + 4099)}) {
        for (int round = 0; round < 40; ++round) {
            Bytes record(size);
            // The low eight bits of each number, so any byte value can land in any field. A
            // sequence's count is above 55 for 200 of the 256 values, which makes most of these
            // sequences depend on the carry lines.
            for (auto& b : record) b = uint8_t(random());
            ExpectRoundTrip(record, "random record of " + std::to_string(size) + " bytes, round " + std::to_string(round));
        }
    }
}

// Records made of one byte value, and those with a value at each place that
// means something: the bytes the notations and names find hardest.
TEST(QvdrvRoundTrip, OneValueEverywhere) {
    // 1700 adds a tail of 87 bytes to the printer. Among the values, 55 is the highest count a
    // sequence may have and 56 the first above it; the quotes, backslash, angle brackets and #
    // have a meaning in the text itself, and 13 and 10 would end a line if written raw.
    for (size_t size : {size_t(186), size_t(1613), size_t(1700)})
        for (int value : {0x00, 0xFF, int(' '), int('\\'), int('\''), int('"'), int('#'), int('<'), int('>'), int('0'), int('x'), 55, 56, 13, 10, 127})
            ExpectRoundTrip(Bytes(size, uint8_t(value)), "all " + std::to_string(value) + ", " + std::to_string(size));
}

TEST(QvdrvRoundTrip, SequencesTheScreenCannotReadBack) {
    // Codes that QVSETUP shows in a way that does not read back (a backslash,
    // a space that ends the sequence, an apostrophe) and sequences of 55
    // codes whose texts are far longer than 55 characters.
    const std::vector<std::vector<uint8_t>> sequences = {
        {92, 48, 50, 55}, {27, 32}, {32, 32, 32}, {65, 39, 66}, {39}, {34, 39, 34}, {92},
        std::vector<uint8_t>(55, 200), std::vector<uint8_t>(55, 92), std::vector<uint8_t>(55, 32),
    };
    // The first sequence shows the danger: the codes 92 48 50 55 are the characters \027, which a
    // careless dump would write unchanged and the build would then read as the single code 27.
    for (const auto& codes : sequences) {
        Bytes record = NewPrinter();
        // The slot of style 5: the sequences begin at 493 and take 56 bytes each, one for the
        // count and 55 for the codes, so this is offset 717.
        uint8_t* style = record.data() + 493 + 56 * 4;
        style[0] = uint8_t(codes.size());
        // No sequence in the list is longer than 55 codes, so the copy stays within the slot; a
        // longer one would run into the count of style 6.
        std::memcpy(style + 1, codes.data(), codes.size());
        ExpectRoundTrip(record, "sequence of " + std::to_string(codes.size()) + " codes from " + std::to_string(codes[0]));
    }
}

// Checks single lines of a real configuration, where a round trip alone would not notice a value
// that is shown oddly but read back the same way.
TEST(QvdrvDump, ShowsThePrinterByName) {
    Bytes record = FromString(testing_support::ReadFile(std::string(QVDRV_DEMO_DIR) + "/DAISYWHL.DRV"));
    std::string text = qvdrv::Dump(record, false);
    EXPECT_EQ(Line(text, "port"), "port Com1");
    EXPECT_EQ(Line(text, "setting"), "setting 1200 N 8 1");
    EXPECT_EQ(Line(text, "preset"), "preset 14 14 14 00 00 00 14 14 14 00 00 00");
    // The codes 27, 13 and 80: those that are no printable character appear as a backslash and
    // three decimal digits, and 80 as its letter P.
    EXPECT_EQ(Line(text, "style 1 "), "style 1 \"Reset\" <\\027\\013P>");
    EXPECT_EQ(Line(text, "style 15 "), "style 15 \" \" <>");
    EXPECT_EQ(Line(text, "style 16 "), "");  // an empty slot is not shown
    EXPECT_EQ(Line(text, "translate 179 "), "translate 179 124");
    EXPECT_EQ(Line(text, "translate 178 "), "");  // an identity entry is not shown
    // The file is exactly 1613 bytes, so nothing is left over for a tail line.
    EXPECT_EQ(Line(text, "tail"), "");

    std::string ledgerly = qvdrv::Dump(record, true);
    EXPECT_EQ(Line(ledgerly, "notation"), "notation ledgerly");
    // The same three codes in the other notation: numbers stand bare after a blank, and characters
    // stand in quotes.
    EXPECT_EQ(Line(ledgerly, "style 1 "), "style 1 \"Reset\" < 27 13'P'>");
}

TEST(QvdrvDump, ShowsTheMainConfigurationByKeyName) {
    // The current name must be the first active one, or the build would refuse the text without a
    // carry. The keys and spooler bytes are not given, so the lines checked below for them show
    // the values of a new record.
    Bytes record = BuildOk("main\nactive 1 \"EPS_RMFX\"\nactive 2 \"LASERPCL\"\ncurrent \"EPS_RMFX\"\n");
    ASSERT_EQ(record.size(), 186u);
    std::string text = qvdrv::Dump(record, false);
    EXPECT_EQ(Line(text, "main-menu"), "main-menu Alt + BackSpace");
    EXPECT_EQ(Line(text, "screen-modes"), "screen-modes Ctrl + BackSpace");
    EXPECT_EQ(Line(text, "current"), "current \"EPS_RMFX\"");
    EXPECT_EQ(Line(text, "active 2"), "active 2 \"LASERPCL\"");
    EXPECT_EQ(Line(text, "active 3"), "");
    // The number after spooler is the offset in the record of the first byte on the line; the
    // bytes after it are in hex and take the offsets that follow.
    EXPECT_EQ(Line(text, "spooler 0 "), "spooler 0 00 00 00 00 00 00 01 00 00");
    EXPECT_EQ(Line(text, "spooler 109 "), "spooler 109 14 14 14 14 14 14 14 14 14 14 14 14 00 00 00 00");
}

// Values QVSETUP would not write: carried exactly on a line that begins
// with "carry", marked by a comment on the line before; the same line
// without "carry" is refused at that line, as a text written by hand is.
TEST(QvdrvDump, CarriesValuesOutsideWhatQvsetupWrites) {
    // One value patched into a new record. The size picks the record (186 main, 1613 printer),
    // bytes overwrite it from offset on, line is the complete line the dump must then hold, and
    // mark is a part of the comment that must stand above it.
    struct Case {
        size_t size;
        size_t offset;
        std::vector<uint8_t> bytes;
        const char* line;
        const char* mark;
    };
    // Offsets follow from the field sizes: style names at 271 + 11 * k, sequences at 493 + 56 * k,
    // active names at 141 + 9 * k, with k counted from 0 while the text counts from 1. The port is
    // two bytes, low byte first, so {1, 1} is 1 + 256 = 257. {4, 0, 10} sets the port to Com2 and
    // its setting to 10, since what a setting means depends on the port.
    const Case cases[] = {
        {1613, 12, {7, 0}, "carry port 7", "not a port QVSETUP offers (Lpt1, Lpt2, Lpt3, Com1, Com2)"},
        {1613, 12, {1, 1}, "carry port 257", "not a port QVSETUP offers"},
        {1613, 14, {2}, "carry setting 2", "QVSETUP reads it as Local"},
        {1613, 12, {4, 0, 10}, "carry setting 10", "QVSETUP reads it as 1200 N 8 1"},
        {1613, 271, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K'}, "carry style 1 \"ABCDEFGHIJK\" <>",
         "style 1: a name of at most 10 characters"},
        {1613, 271 + 11, {'A', 0, 'B'}, "carry style 2 \"A\\x00B\" <>", "style 2: a name holds no zero byte"},
        {1613, 271 + 22, {'A', 200}, "carry style 3 \"A\\xC8\" <>", "style 3: a style name holds the characters 32 to 127"},
        {1613, 271 + 33, {'A', 9}, "carry style 4 \"A\\x09\" <>", "style 4: a style name holds the characters 32 to 127"},
        {1613, 493 + 56, {60, 1}, "carry count 2 60", "style 2: a count above 55"},
        {1613, 491, {0}, "carry end-marker 0", "QVSETUP keeps a space there"},
        {1613, 492, {9}, "carry reserved 9", "QVSETUP keeps it 0"},
        {186, 9, {30}, "carry main-menu A + BackSpace", "only Ctrl, Alt, LeftShift or RghtShift"},
        {186, 10, {90}, "carry main-menu Alt + scan 90", "second keys 1 to 83 only"},
        {186, 10, {0}, "carry main-menu Alt + scan 0", "second keys 1 to 83 only"},
        {186, 10, {56}, "carry main-menu Alt + Alt", "the shift key itself"},
        {186, 11, {56}, "carry screen-modes Alt + BackSpace", "the same combination as main-menu"},
        {186, 100, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, "carry current \"ABCDEFGHI\"",
         "current: a name of at most 8 characters"},
        {186, 100, {'A'}, "carry current \"A\"", "current: QVSETUP writes the first active name here"},
        {186, 100, {0}, "carry current \"\"", "current: an empty name"},
        {186, 100, {'e', 'p', 's'}, "carry current \"eps\"", "current: a configuration name is in capitals"},
        {186, 100, {' ', 0, 'X'}, "carry current \" \\x00X\"", "current: a name holds no zero byte"},
        {186, 141 + 9 * 2, {'G'}, "carry active 3 \"G\"", "active 3: an empty slot before this one"},
        {186, 141 + 9 * 4, {'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}, "carry active 5 \"ZZZZZZZZZ\"",
         "active 5: a name of at most 8 characters"},
        {186, 141, {'A', '.', 'B'}, "carry active 1 \"A.B\"", "active 1: not the name of a printer configuration"},
        {186, 141, {'P', 'R', 'N'}, "carry active 1 \"PRN\"", "active 1: not the name of a printer configuration"},
        {186, 141, {'A', '+'}, "carry active 1 \"A+\"", "active 1: not the name of a printer configuration"},
    };
    for (const Case& c : cases) {
        // The base has to be valid, so that the patched value is the one thing the dump must
        // carry; otherwise the first fault of the uncarried text further down could belong to
        // another line.
        Bytes record = BuildOk(c.size == 186 ? "main\ncurrent \" \"\n" : "printer\n");
        std::memcpy(record.data() + c.offset, c.bytes.data(), c.bytes.size());
        std::string text = qvdrv::Dump(record, false);
        // With a newline on both sides the whole line has to match, not just a part of it. The
        // position found is that of the newline before the carry line, and the steps below count
        // from there.
        size_t at = text.find("\n" + std::string(c.line) + "\n");
        ASSERT_NE(at, std::string::npos) << c.line << "\n" << text;
        // Starting at at - 1 skips the newline that ends the preceding line, so this finds the one
        // before it, and before becomes exactly that preceding line.
        size_t previous = text.rfind('\n', at - 1);
        std::string before = text.substr(previous + 1, at - previous - 1);
        // The mark is on one of the comment lines just before the value.
        EXPECT_EQ(before.substr(0, 1), "#") << c.line;
        // Cutting the text at the value and searching backwards gives the nearest mark above it; a
        // like comment further down cannot be taken for it.
        size_t mark = text.substr(0, at).rfind(c.mark);
        ASSERT_NE(mark, std::string::npos) << c.line << "\n" << text;
        // Steps from the start of the mark's line to the start of each next line. The newline at
        // position at closes the last comment, after which k is at + 1 and the loop ends.
        for (size_t k = text.rfind('\n', mark) + 1; k < at; k = text.find('\n', k) + 1)
            EXPECT_EQ(text[k], '#') << "only comments between the mark and " << c.line;
        EXPECT_EQ(BuildOk(text), record) << c.line;

        // Without "carry" the value is refused on its line.
        std::string uncarried = text;
        // Position at is the newline, so the six characters after it are "carry ", the blank
        // included.
        uncarried.erase(at + 1, 6);
        // Counts the newlines up to and including the one at at, plus one, as lines count from 1.
        // The erased characters hold no newline, so the number is the same in the changed text.
        int lineNumber = 1 + int(std::count(text.begin(), text.begin() + long(at) + 1, '\n'));
        Bytes bytes;
        std::vector<qvdrv::Fault> faults;
        EXPECT_FALSE(qvdrv::Build(uncarried, false, &bytes, &faults)) << c.line << " built without carry";
        ASSERT_FALSE(faults.empty()) << c.line;
        EXPECT_EQ(faults[0].line, lineNumber) << c.line << " -> " << faults[0].message;
    }
}

TEST(QvdrvBuild, TextsWrittenByHand) {
    // A short text: every field it does not give has the new record's value.
    Bytes record = BuildOk(
        "printer   # a printer on the second serial port\n"
        "PORT com2\n"
        "setting   9600  e 7 1\n"
        "style 1 \"Bold\" <\\027E>\n"
        "style 2 \"Wide\" <\\x1bW\\x 1>\n"
        "style 3 \" \" <>\n"
        "translate 65 97\r\n");
    // The expected record is patched by offset instead of being built from a second text, so a
    // mistake shared by two texts could not hide. Bytes not patched here prove that fields left
    // out keep their new values.
    Bytes expected = NewPrinter();
    // Com2 is stored as 4, the high byte at 13 staying 0, and the setting 9600 E 7 1 as 9.
    expected[12] = 4;
    expected[14] = 9;
    std::memcpy(&expected[271], "Bold", 4);
    std::memcpy(&expected[282], "Wide", 4);
    expected[293] = ' ';
    // The first byte is the count, so bold has 2 codes and wide 3. In the text \027 is decimal and
    // \x1b is hex, both 27, and "\x 1", with a blank for the first digit, is 1.
    const uint8_t bold[] = {2, 27, 69}, wide[] = {3, 27, 87, 1};
    std::memcpy(&expected[493], bold, sizeof bold);
    std::memcpy(&expected[493 + 56], wide, sizeof wide);
    expected[15 + 65] = 97;
    EXPECT_EQ(record, expected);

    // The same sequences in the Ledgerly notation, named by the text or by
    // the flag; the text's own notation line wins over the flag.
    const std::string ledgerly = "printer\nport com2\nsetting 9600 E 7 1\nstyle 1 \"Bold\" < 27'E'>\n"
                                 "style 2 \"Wide\" < 27\"W\" 1>\nstyle 3 \" \" <>\ntranslate 65 97\n";
    EXPECT_EQ(BuildOk(ledgerly, true), expected);
    // substr(8) drops "printer" and its newline, so that the notation line can come directly after
    // a new first line, before any sequence.
    EXPECT_EQ(BuildOk("printer\nnotation ledgerly\n" + ledgerly.substr(8), false), expected);

    // The numbers expected below are scan codes: 56 for Alt, 59 for F1, 42 for LeftShift and 76
    // for NumPad 5. Each hot key takes two bytes, the shift key first.
    Bytes main = BuildOk("main\nmain-menu alt + f1\nscreen-modes LeftShift+NumPad 5\nactive 1 \"GENERIC\"\n"
                         "spooler 90 43 44\n");
    ASSERT_EQ(main.size(), 186u);
    EXPECT_EQ(main[9], 56);
    EXPECT_EQ(main[10], 59);
    EXPECT_EQ(main[11], 42);
    EXPECT_EQ(main[12], 76);
    // Read as a C string, so this also requires the zero after the name, not just its letters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&main[141])), "GENERIC");
    EXPECT_EQ(main[90], 0x43);
    EXPECT_EQ(main[91], 0x44);
    EXPECT_EQ(main[87], 5);  // a spooler byte not given keeps the new record's value
    // The current printer not given is the first active name, as QVSETUP
    // writes it; a single blank for an empty list.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&main[100])), "GENERIC");
    EXPECT_EQ(BuildOk("main\n")[100], ' ');

    // A port without a setting has the one QVSETUP gives on choosing it.
    EXPECT_EQ(BuildOk("printer\nport Com2\n")[14], 2);
    EXPECT_EQ(BuildOk("printer\nport Lpt3\n")[14], 0);

    // Bytes beyond the record, over several lines, in their order.
    Bytes tail = BuildOk("printer\ntail 01 02\ntail ff\n");
    // 1613 bytes and the three of the tail: the second tail line continues where the first ended.
    ASSERT_EQ(tail.size(), 1616u);
    EXPECT_EQ(tail[1613], 1);
    EXPECT_EQ(tail[1615], 0xFF);
}

// The same text as other editors save it: tabs between the words, blanks at
// the ends of the lines, a byte order mark and CR LF line ends.
TEST(QvdrvBuild, ATextAsEditorsSaveItBuildsTheSameBytes) {
    // Applies change to each line without its newline and puts the newline back. The text must end
    // with a newline, as the dumps do: without one, find would give npos, end + 1 would wrap to 0
    // and the loop would begin again.
    auto eachLine = [](const std::string& text, const std::function<std::string(const std::string&)>& change) {
        std::string out;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            out += change(text.substr(start, end - start)) + "\n";
            start = end + 1;
        }
        return out;
    };
    const std::function<std::string(const std::string&)> edits[] = {
        [&](const std::string& t) {
            return eachLine(t, [](std::string l) {
                size_t space = l.find(' ');
                // Only the first blank of a line changes, the one after its first word, so blanks
                // inside a quoted name or a sequence further on stay as they are. Comment lines
                // are left alone.
                if (!l.empty() && l[0] != '#' && space != std::string::npos) l.replace(space, 1, "\t ");
                return l;
            });
        },
        [&](const std::string& t) { return eachLine(t, [](const std::string& l) { return l + " \t "; }); },
        [&](const std::string& t) { return eachLine(t, [](const std::string& l) { return l + "\r"; }); },
        [](const std::string& t) { return "\xEF\xBB\xBF" + t; },
    };
    std::vector<Bytes> records;
    for (const char* name : {"EPS_RMFX", "LASERPCL"})
        records.push_back(FromString(testing_support::ReadFile(std::string(QVDRV_DEMO_DIR) + "/" + name + ".DRV")));
    std::mt19937 random(18);
    // These records hold values that need carry lines, quoted escapes and, at 1620 bytes, a tail
    // of seven, so the edits meet more forms of line than the demo files have.
    for (size_t size : {size_t(186), size_t(1613), size_t(1620)}) {
        Bytes b(size);
        for (auto& x : b) x = uint8_t(random());
        records.push_back(b);
    }
    for (const Bytes& record : records)
        for (bool ledgerly : {false, true}) {
            const std::string text = qvdrv::Dump(record, ledgerly);
            std::string all = text;
            // Each edit is tried alone on the plain dump, and all collects them in order, so the
            // last build sees tabs, trailing blanks, CR LF and the byte order mark together, with
            // the CR after the blanks.
            for (size_t k = 0; k < sizeof edits / sizeof edits[0]; ++k) {
                EXPECT_EQ(BuildOk(edits[k](text)), record) << "edit " << k << "\n" << edits[k](text);
                all = edits[k](all);
            }
            EXPECT_EQ(BuildOk(all), record) << all;
        }
}

// The text is a std::string because some cases are joined from long runs of one letter. Line and
// column both count from 1, and message is matched as a part, so the wording around it may change.
struct FaultCase {
    std::string text;
    int line;
    int column;
    const char* message;  // a part of the message
};

TEST(QvdrvBuild, EachFaultGivesItsLineAndColumn) {
    // Columns point at the smallest wrong piece. In style 1 "A" <AB\27> the sequence starts at
    // column 14, so its bad escape is at 16; a value that is missing is reported just past the end
    // of the line, as for setting at column 8. In a new case, mind that a C++ \x escape swallows
    // every hex digit after it: \xBF before printer ends there, but before a letter from a to f it
    // would not.
    const FaultCase cases[] = {
        {"", 1, 1, "holds no record"},
        {"# only a comment\n", 1, 1, "holds no record"},
        {"driver\n", 1, 1, "begins with \"printer\" or \"main\""},
        {"printer extra\n", 1, 9, "unexpected \"extra\""},
        {"printer\nfoo 1\n", 2, 1, "not a line of a printer configuration"},
        {"main\nport Com1\n", 2, 1, "not a line of the main configuration"},
        {"printer\nport Com3\n", 2, 6, "not a port"},
        {"printer\nport 65536\n", 2, 6, "port above 65535"},
        {"printer\nport Com1\nport Com2\n", 3, 1, "port given twice (first on line 2)"},
        {"printer\nport Com1 x\n", 2, 11, "unexpected \"x\""},
        {"printer\nport Com1\nsetting Local\n", 3, 9, "\"Local\" is not a setting of this port"},
        {"printer\nsetting 1200 N 8 1\n", 2, 9, "not a setting of this port"},
        {"printer\nsetting 256\n", 2, 9, "not a setting"},
        {"printer\nsetting\n", 2, 8, "missing setting"},
        {"printer\npreset 14 14\n", 2, 1, "preset takes 12 bytes"},
        {"printer\npreset 14 1G\n", 2, 11, "not a byte in hex: \"1G\""},
        {"printer\npreset 14 123\n", 2, 11, "not a byte in hex"},
        {"printer\nstyle 0 \"A\" <>\n", 2, 7, "the styles are 1 to 20"},
        {"printer\nstyle 21 \"A\" <>\n", 2, 7, "style number above 20"},
        {"printer\nstyle x \"A\" <>\n", 2, 7, "not a number: \"x\""},
        {"printer\nstyle 1 A <>\n", 2, 9, "a name in double quotes expected"},
        {"printer\nstyle 1 \"A <>\n", 2, 9, "no closing quote"},
        {"printer\nstyle 1 \"A\\q\" <>\n", 2, 11, "not an escape of a name"},
        {"printer\nstyle 1 \"A\\x4\" <>\n", 2, 11, "not an escape of a name"},
        {"printer\nstyle 1 \"ABCDEFGHIJKL\" <>\n", 2, 9, "longer than its 11 bytes"},
        {"printer\nstyle 1 \"A\" \\027\n", 2, 13, "between < and > expected"},
        {"printer\nstyle 1 \"A\" <\\027\n", 2, 13, "no closing >"},
        {"printer\nstyle 1 \"A\" <\\027> x\n", 2, 20, "nothing may follow"},
        {"printer\nstyle 1 \"A\" <>\nstyle 1 \"B\" <>\n", 3, 1, "style 1 given twice (first on line 2)"},
        {"printer\nstyle 1 \"A\" <AB\\27>\n", 2, 16, "style 1: Invalid Ascii Digit Sequence - \\27"},
        {"printer\nstyle 2 \"A\" <\\x1g>\n", 2, 14, "style 2: Invalid Ascii Digit Sequence - \\x1g"},
        {"printer\nnotation ledgerly\nstyle 3 \"A\" <'A' 300>\n", 3, 17, "style 3: Invalid Ascii Digit Sequence - 300"},
        {"printer\nnotation ledgerly\nstyle 3 \"A\" < 27'ABC>\n", 3, 17, "missing closing quote - 'ABC..."},
        {"printer\nnotation ledgerly\nstyle 3 \"A\" < 27 ABC>\n", 3, 17, "Invalid Ascii Digit Sequence - ABC"},
        {"printer\nnotation ledgerly\nstyle 3 \"A\" <X>\n", 3, 14, "Invalid Sequence - X..."},
        {"printer\nstyle 1 \"A\" <0123456789012345678901234567890123456789012345678901234X>\n", 2, 14,
         "style 1: 56 codes, above 55"},
        {"printer\nstyle 1 \"A\" <" + std::string(1000, 'A') + ">\n", 2, 14, "style 1: 1000 codes, above 55"},
        {"printer\nstyle 1 \"A\" <" + std::string(4001, 'A') + ">\n", 2, 14, "style 1: the sequence is too long"},
        {"printer\nnotation 4-5-6\n", 2, 10, "the notation is 1-2-3 or ledgerly"},
        {"printer\ncarry count 1 56\n", 2, 7, "a count above 55 needs a sequence of 55 codes"},
        {"printer\nstyle 1 \"A\" <B>\ncount 1 55\n", 3, 9, "only counts above 55"},
        {"printer\nstyle 1 \"A\" <BC>\nunused 1 "
             "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
         3, 1, "style 1 has room for 53 unused bytes"},
        {"printer\ntranslate 65 97\ntranslate 65 98\n", 3, 11, "translation of 65 given twice"},
        {"printer\ntranslate 65\n", 2, 13, "missing character"},
        {"printer\ntranslate 256 1\n", 2, 11, "character above 255"},
        {"printer\nend-marker 300\n", 2, 12, "byte above 255"},
        {"printer\ntail 1 2 xyz\n", 2, 10, "not a byte in hex"},
        {"printer\nport Com1\x01\n", 2, 10, "a control character (1)"},
        // Columns count characters from the first one after a byte order
        // mark, a tab as one; a character code page 437 does not have, or a
        // byte that is not UTF-8, is no byte of a record.
        {"\xEF\xBB\xBFprinter\nport Com9\n", 2, 6, "not a port"},
        {"\xEF\xBB\xBFprinter extra\n", 1, 9, "unexpected \"extra\""},
        {"\xEF\xBB\xBFport Com1\n", 1, 1, "begins with \"printer\" or \"main\""},
        {"printer\r\nport\tCom9\r\n", 2, 6, "not a port"},
        {"printer\r\n\tstyle 1 \"A\" <\\x1g>\r\n", 2, 15, "Invalid Ascii Digit Sequence - \\x1g"},
        {"printer\nstyle 1 \"Caf\xC4\x81\" <>\n", 2, 13, "a character code page 437 does not have (U+0101)"},
        {"main\nactive 1 \"\xE9T\xE9\"\n", 2, 11, "a byte that is not UTF-8: write each of its bytes as \\xHH"},
        {"main\nactive 1 \"\xC3\xA9\xC3\"\n", 2, 12, "a byte that is not UTF-8"},
        {"main\nactive 1 \"\xC0\xA9\"\n", 2, 11, "a byte that is not UTF-8"},  // overlong
        {"main\nactive 1 \"\xED\xA0\x80\"\n", 2, 11, "a byte that is not UTF-8"},  // a surrogate
        {"printer\nstyle 1 \"A\" <AB\xE2\x82\xAC>\n", 2, 16,
         "style 1: a character code page 437 does not have (U+20AC): write each code as a number"},
        {"printer\nnotation ledgerly\nstyle 2 \"A\" <'\xF0\x9F\x98\x80'>\n", 3, 15,
         "style 2: a character code page 437 does not have (U+1F600)"},
        {"printer\nstyle 1 \"A\" <\xC2\x85>\n", 2, 14, "does not have (U+0085)"},
        {"printer\ncarry style 1 \"\xC3\xA9\" <AB\\27>\n", 2, 22, "style 1: Invalid Ascii Digit Sequence - \\27"},
        {"printer\nstyle 1 \"A\" <\xC3\xA9\\27>\n", 2, 15, "style 1: Invalid Ascii Digit Sequence - \\27"},
        {"printer\nstyle 1 \"\xC3\xA9\" <> x\n", 2, 16, "nothing may follow"},
        {"printer\ncarry style 1 \"\xE2\x96\x91\xE2\x96\x91\" <\xE2\x82\xAC>\n", 2, 21, "does not have (U+20AC)"},
        {"main\nmain-menu Alt\n", 2, 11, "SHIFT-KEY + SECOND-KEY"},
        {"main\nmain-menu Alt + + F1\n", 2, 11, "SHIFT-KEY + SECOND-KEY"},
        {"main\nmain-menu Meta + F1\n", 2, 11, "not a key name: \"Meta\""},
        {"main\nscreen-modes Alt +  F13\n", 2, 21, "not a key name: \"F13\""},
        {"main\nscreen-modes scan 256 + F1\n", 2, 14, "not a scan code 0 to 255"},
        {"main\nactive 6 \"A\"\n", 2, 8, "slot above 5"},
        {"main\nactive 0 \"A\"\n", 2, 8, "the active slots are 1 to 5"},
        {"main\nactive 1 \"ABCDEFGHIJ\"\n", 2, 10, "longer than its 9 bytes"},
        {"main\ncurrent \"A\"\ncurrent \"B\"\n", 3, 1, "current given twice"},
        {"main\nspooler 9 00\n", 2, 11, "byte 9 is not one of the spooler's"},
        {"main\nspooler 98 00 00 00\n", 2, 18, "byte 100 is not one of the spooler's"},
        {"main\nspooler 139 00 00 00\n", 2, 19, "byte 141 is not one of the spooler's"},
        {"main\nspooler 0 01\nspooler 0 02\n", 3, 11, "byte 0 given twice"},
        // The rules of a record QVSETUP writes: names of their length with
        // the terminating zero and of the characters QVSETUP takes, its
        // ports, settings and hot keys, the active list in order; each value
        // outside them is taken only from a "carry" line.
        {"main\nactive 1 \"EPS_RMFXY\"\n", 2, 10, "a name of at most 8 characters (and its terminating zero)"},
        {"main\ncurrent \"EPS_RMFXY\"\n", 2, 9, "a name of at most 8 characters"},
        {"printer\nstyle 1 \"ABCDEFGHIJK\" <>\n", 2, 9, "a name of at most 10 characters"},
        {"printer\nstyle 1 \"AB\\x00C\" <>\n", 2, 9, "a name holds no zero byte"},
        {"printer\nstyle 1 \"Caf\xC3\xA9\" <>\n", 2, 9, "the characters 32 to 127 only"},
        {"printer\nstyle 1 \"A\\x0D\" <>\n", 2, 9, "the characters 32 to 127 only"},
        {"main\nactive 1 \"generic\"\n", 2, 10, "in capitals, as DOS lists it: \"GENERIC\""},
        {"main\nactive 1 \"\"\n", 2, 10, "an empty name"},
        {"main\nactive 1 \"A B\"\n", 2, 10, "not the name of a printer configuration"},
        {"main\nactive 1 \"A.DRV\"\n", 2, 10, "not the name of a printer configuration"},
        {"main\nactive 1 \"LPT1\"\n", 2, 10, "not the name of a printer configuration"},
        {"main\nactive 1 \"A*\"\n", 2, 10, "not the name of a printer configuration"},
        {"main\nactive 1 \"A\"\nactive 3 \"B\"\n", 3, 10, "an empty slot before this one"},
        {"main\nactive 2 \"B\"\n", 2, 10, "an empty slot before this one"},
        {"main\nactive 1 \"A\"\nactive 2 \"A\"\n", 3, 10, "the same name as slot 1"},
        {"main\nactive 1 \"A\"\ncurrent \"B\"\n", 3, 9, "QVSETUP writes the first active name here"},
        {"main\ncurrent \"B\"\n", 2, 9, "a single blank when the list is empty"},
        {"main\nmain-menu A + F1\n", 2, 11, "only Ctrl, Alt, LeftShift or RghtShift"},
        {"main\nmain-menu Alt + scan 84\n", 2, 17, "second keys 1 to 83 only"},
        {"main\nmain-menu Alt + scan 0\n", 2, 17, "second keys 1 to 83 only"},
        {"main\nmain-menu Alt + Alt\n", 2, 17, "the shift key itself"},
        {"main\nmain-menu Ctrl + BackSpace\n", 2, 11, "the same combination as screen-modes"},
        {"main\nmain-menu Alt + F1\nscreen-modes Alt+F1\n", 3, 14, "the same combination as main-menu"},
        {"printer\nport 5\n", 2, 6, "not a port QVSETUP offers (Lpt1, Lpt2, Lpt3, Com1, Com2)"},
        {"printer\nport 256\n", 2, 6, "not a port QVSETUP offers"},
        {"printer\nport Com1\nsetting 10\n", 3, 9, "not a setting of this port: QVSETUP reads it as 1200 N 8 1"},
        {"printer\nsetting 2\n", 2, 9, "not a setting of this port: QVSETUP reads it as Local"},
        {"printer\ncarry port 9\nsetting 0\n", 3, 9, "a setting of a port QVSETUP does not offer"},
        {"printer\ncount 1 56\n", 2, 9, "QVSETUP writes no count above 55"},
        {"printer\nend-marker 0\n", 2, 12, "QVSETUP keeps a space (32) there"},
        {"printer\nreserved 1\n", 2, 10, "QVSETUP keeps the reserved byte 0"},
        {"printer\ncarry\n", 2, 6, "carry is followed by a line of the record"},
        {"printer\ncarry port Com9\n", 2, 12, "not a port"},
        {"main\ncarry active 1 \"ABCDEFGHIJ\"\n", 2, 16, "longer than its 9 bytes"},
    };
    for (const FaultCase& c : cases) {
        // Filled beforehand, so the last check of the loop can tell bytes that were left untouched
        // from bytes that were cleared or partly written.
        Bytes bytes = {1, 2, 3};
        std::vector<qvdrv::Fault> faults;
        EXPECT_FALSE(qvdrv::Build(c.text, false, &bytes, &faults)) << c.text;
        // Guards the faults[0] below, which would be undefined on an empty list; a failure here
        // ends the whole test, not just this case.
        ASSERT_FALSE(faults.empty()) << c.text;
        // Only the first fault is compared, so a case may cause more of them later in its text.
        EXPECT_EQ(faults[0].line, c.line) << c.text;
        EXPECT_EQ(faults[0].column, c.column) << c.text << " -> " << faults[0].message;
        EXPECT_NE(faults[0].message.find(c.message), std::string::npos) << c.text << " -> " << faults[0].message;
        // The extra parentheses are needed: the preprocessor does not see braces as grouping, and
        // would split the macro's arguments at the commas of the list.
        EXPECT_EQ(bytes, (Bytes{1, 2, 3})) << "a refused text gives no bytes: " << c.text;
    }
}

// A character outside ASCII in a name or a sequence is its code page 437
// byte, as QVSETUP's screen shows that byte: the text with it builds what
// the text with the byte as a number builds, and the dump of that builds it
// again.
TEST(QvdrvBuild, CharactersOutsideAsciiAreTheirCodePage437Bytes) {
    // Two spellings of one record. Neither is compared with fixed bytes, so the numbers in
    // withNumbers are what ties the characters to their code page 437 values.
    struct Case {
        std::string withCharacters;
        std::string withNumbers;
    };
    // Style names need carry here, as they hold 32 to 127 only, while active names and sequences
    // take the higher bytes without it. In a sequence the 1-2-3 escapes are decimal, so \130 is
    // the same byte as \x82 in a name. The fourth case leaves out current on one side, which then
    // takes the first active name.
    const std::vector<Case> cases = {
        {"printer\ncarry style 1 \"Caf\xC3\xA9\" <>\n", "printer\ncarry style 1 \"Caf\\x82\" <>\n"},
        {"printer\ncarry style 20 \"\xC2\xBD\xE2\x96\x91\xE2\x98\xBA\xE2\x8C\x82\xC2\xA0\" <>\n",
         "printer\ncarry style 20 \"\\xAB\\xB0\\x01\\x7F\\xFF\" <>\n"},
        {"main\nactive 1 \"\xC3\x9C\xC3\x9F\xCE\xB1\"\ncarry current \"\xE2\x95\x94\"\n",
         "main\nactive 1 \"\\x9A\\xE1\\xE0\"\ncarry current \"\\xC9\"\n"},
        {"main\nactive 1 \"CAF\xC3\xA9\"\n", "main\nactive 1 \"CAF\\x82\"\ncurrent \"CAF\\x82\"\n"},
        {"printer\nstyle 1 \"A\" <\\027\xC3\xA9\xE2\x96\x88>\n", "printer\nstyle 1 \"A\" <\\027\\130\\219>\n"},
        {"printer\nnotation ledgerly\nstyle 1 \"A\" < 27'\xC3\xA9\xC3\xB1'>\n",
         "printer\nnotation ledgerly\nstyle 1 \"A\" < 27 130 164>\n"},
    };
    for (const Case& c : cases) {
        Bytes fromCharacters, fromNumbers, again;
        std::vector<qvdrv::Fault> faults;
        // The message is built on failure only, and the test for an empty list keeps it from
        // reading a fault that is not there.
        ASSERT_TRUE(qvdrv::Build(c.withCharacters, false, &fromCharacters, &faults))
            << c.withCharacters << " -> " << (faults.empty() ? "" : faults[0].message);
        ASSERT_TRUE(qvdrv::Build(c.withNumbers, false, &fromNumbers, &faults)) << c.withNumbers;
        EXPECT_EQ(fromCharacters, fromNumbers) << c.withCharacters;
        for (bool ledgerly : {false, true}) {
            // Checks that a record with such bytes comes back from its own dump in either
            // notation, whichever way the dump chooses to write them.
            ASSERT_TRUE(qvdrv::Build(qvdrv::Dump(fromCharacters, ledgerly), ledgerly, &again, &faults));
            EXPECT_EQ(again, fromCharacters) << c.withCharacters;
        }
    }
}

TEST(QvdrvBuild, EveryFaultOfATextIsGivenInItsOrder) {
    std::vector<qvdrv::Fault> faults;
    Bytes bytes;
    EXPECT_FALSE(qvdrv::Build("printer\nport Com9\nstyle 1 \"A\" <\\999>\nbad\n", false, &bytes, &faults));
    // An exact count, so a fault reported twice, or a second one that merely follows from the
    // first, fails the test too; it also makes the three indexes below valid.
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0].line, 2);
    EXPECT_EQ(faults[1].line, 3);  // a sequence is read after the other lines
    EXPECT_EQ(faults[2].line, 4);
}

}  // namespace
