// The utility's buffered formatted output.
#include <gtest/gtest.h>

#include <string>

#include "memmap/output.h"
#include "pc/sim/machine.h"

namespace {

// Each test prints through the output buffer and reads back what reached the simulated console;
// SetUp discards pending output so that one test's text cannot show up in the next.
class OutputTest : public ::testing::Test {
protected:
    sim::Machine m;
    void SetUp() override { DiscardOutput(); }
    // Flushes before reading, since printed text may still sit in the buffer, and clears the
    // console so that the next call returns only newer text.
    std::string Flushed() {
        FlushOutput();
        std::string s = m.console;
        m.console.clear();
        return s;
    }
};

TEST_F(OutputTest, Conversions) {
    struct Case {
        std::string expected;
        std::string got;
    };
    // Flushing after each print keeps the cases apart: the initialisers below run in order, so
    // each result holds its own text alone.
    auto run = [&](auto print) {
        print();
        return Flushed();
    };
    Case cases[] = {
        {"CONFIG.SYS  |", run([] { Print("%-12s|", "CONFIG.SYS"); })},
        {"MIXED-CASE_1.EXE|", run([] { Print("%-12s|", "MIXED-CASE_1.EXE"); })},  // never cut
        {"  4096|1234567", run([] { Print("%6lu|%6lu", uint32_t(4096), uint32_t(1234567)); })},
        {std::string(32, ' ') + "|", run([] { Print("%32s|", ""); })},
        {"E000h 0h C00h", run([] { Print("%Xh %Xh %Xh", uint16_t(0xE000), uint16_t(0), uint16_t(0x0C00)); })},
        {"ff", run([] { Print("%x", 255); })},
        {" 7|  7|    7|-5|12345", run([] { Print("%2d|%3d|%5d|%d|%2d", 7, 7, 7, -5, 12345); })},
        // Unsigned arguments never print a sign, whatever the conversion.
        {"65535 4294967295", run([] { Print("%d %d", uint16_t(0xFFFF), uint32_t(0xFFFFFFFF)); })},
        {"5.30 200", run([] { Print("%u.%u %u", uint8_t(5), uint8_t(30), uint8_t(200)); })},
        {"100% x", run([] { Print("100%% %c", 'x'); })},
        {"no args: ", run([] { Print("no args: %s"); })},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Each number takes six characters, so 300 of them make 1800, enough to pass 1024 before any
// explicit flush.
TEST_F(OutputTest, BufferIsWrittenWhenFullAndOnFlush) {
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        Print("%5d|", i);
        char text[16];  // room for any int, as the compiler counts
        std::snprintf(text, sizeof text, "%5d|", i);
        expected += text;
    }
    // More than the buffer holds has gone out already, in order.
    EXPECT_GE(m.console.size(), 1024u);
    EXPECT_EQ(expected.compare(0, m.console.size(), m.console), 0);
    // The console was not cleared after the early writes, so this returns them together with the
    // flushed remainder.
    EXPECT_EQ(Flushed(), expected);
    // A second flush must add nothing, or text would be printed twice.
    EXPECT_EQ(Flushed(), "");
}

}  // namespace
