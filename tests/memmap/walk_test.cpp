// The arena walk: which blocks are recorded, merged and shown with what size.
#include <cstdio>

#include "tests/memmap/kelvan_fixture.h"

namespace kelvan_test {
namespace {

// Arenas of n blocks before the 'Z' block: the system's, then n - 1 main
// blocks of 10h paragraphs, then two more blocks whose sizes tell whether
// they were merged.
class WalkLimit : public KelvanTest, public ::testing::WithParamInterface<int> {};

TEST_P(WalkLimit, RecordsAtMostFiftyAndMergesTheBlockWhereItStopped) {
    const int blocks = GetParam();
    b.Block(0x0008, 0x0100);
    std::vector<uint16_t> psps;
    for (int i = 1; i < blocks; ++i) psps.push_back(b.MainBlock(0x0010, 0));
    uint16_t beyond = b.Block(0x7777, 0x0030);  // block number blocks + 1
    b.Block(0x6666, 0x0050);
    b.End(0, 0x0200);

    std::string report = Report();
    std::vector<std::string> names = Names(report);
    const int recorded = blocks < 50 ? blocks + 2 : 50;
    // Every recorded main block gets a row; the last recorded one is "Free memory".
    ASSERT_EQ(int(names.size()), recorded - (blocks < 50 ? 2 : 0)) << report;
    EXPECT_EQ(names.back(), blocks < 50 ? "Not avail." : "Free memory");
    if (blocks >= 50) {
        // Entry 49 grows by the 51st block, whatever follows it.
        uint16_t lastPsp = psps[48];
        uint32_t bytes = (0x0010u + (blocks == 50 ? 0x0030u : 0x0010u) + 1u) * 16u;
        EXPECT_NE(report.find(LastRule() + "\n" + Row("Free memory", lastPsp, bytes) + "\n"), std::string::npos)
            << report;
        EXPECT_EQ(report.find("7777"), std::string::npos);
        EXPECT_EQ(report.find("6666"), std::string::npos);
    }
    (void)beyond;
}

INSTANTIATE_TEST_SUITE_P(Blocks, WalkLimit, ::testing::Values(48, 50, 51, 60));

TEST_F(KelvanTest, FreeMemoryRowIsOwnMainBlockAndFreeBlockAboveNotTheEnvironment) {
    SystemAndShell();
    // The utility with a big environment (its size must not count), and a
    // free block of 1234h paragraphs above it, the last one.
    utility = b.Program("C:\\QV\\KELVAN.EXE", 0x0456, std::vector<std::string>(40, "NAME=SOME-LONG-VALUE"));
    b.End(0, 0x1234);
    std::string report = Report();
    std::string row = "\n" + Row("Free memory", utility.psp, (0x0456 + 0x1234 + 1) * 16) + "\n";
    EXPECT_NE(report.find(LastRule() + row), std::string::npos) << report;
}

TEST_F(KelvanTest, LastEntryThatDoesNotOwnItselfHasNoRuleAndNoRow) {
    SystemAndShell();
    b.Program("C:\\DOS\\MOUSE.COM", 0x0200);
    b.Free(0x0100);  // the last recorded entry: free
    b.End();
    EXPECT_SAME_TEXT(Report(), Opening() + TableTop() + Row("CONFIG.SYS", 0x0008, 4096) + "\n" +
                            Row("COMMAND.COM", 0x0355, 2608) + "\n" + Row("MOUSE.COM", 0x03FD, 8224) + "\n");
}

TEST_F(KelvanTest, ConfigSysShowsTheOwnerWordAndTotalOfItsBlocks) {
    b.Block(0x0008, 0x0100);
    shell = b.ProgramEnvironmentAfter("C:\\COMMAND.COM", 0x00A0, {"COMSPEC=C:\\COMMAND.COM"});
    b.Block(0x0008, 0x0020);  // another block of the system, further up
    // Its vector range starts at 0008h x 16 = 80h and is entry 0's size long.
    b.Vector(0x40, 0x0000, 0x007F);
    b.Vector(0x41, 0x0000, 0x0080);
    b.Vector(0x42, 0x0100, 0x0080);  // 80h + 100h x 16: the end, included
    b.Vector(0x43, 0x0100, 0x0081);
    UtilityAndEnd();
    std::string report = Report();
    std::string row = Row("CONFIG.SYS", 0x0008, 4608, "41 42") + "\n";
    EXPECT_EQ(report.substr(Opening().size() + TableTop().size(), row.size()), row);
}

TEST_F(KelvanTest, ShellRowIsEntryOneWhateverItHolds) {
    b.Block(0x0008, 0x0100);
    uint16_t free = b.Free(0x0030);  // a free block: its own header segment as location
    UtilityAndEnd();
    EXPECT_SAME_TEXT(Report(), Opening() + TableTop() + Row("CONFIG.SYS", 0x0008, 4096) + "\n" +
                            Row("COMMAND.COM", free, 768) + LastRule() + "\n" +
                            Row("Free memory", utility.psp, (0xA000 - utility.psp) * 16) + "\n");
}

TEST_F(KelvanTest, ArenaWithoutBlocksBeforeTheLastOne) {
    b.End(0x0008);
    EXPECT_SAME_TEXT(Report(), Opening() + TableTop() + "\n");
}

TEST_F(KelvanTest, ArenaWithOneBlockBeforeTheLastOne) {
    b.Block(0x0008, 0x0100);
    b.End();
    // The one entry takes the last block in.  Being the last entry, its
    // owner counts as the utility's, whose size is that of its own blocks only.
    EXPECT_SAME_TEXT(Report(), Opening() + TableTop() + Row("CONFIG.SYS", 0x0008, 0) + "\n");
}

TEST_F(KelvanTest, ArenaWithTwoBlocksBeforeTheLastOne) {
    b.Block(0x0008, 0x0100);
    uint16_t shellPsp = b.MainBlock(0x0100, 0);
    b.End();
    EXPECT_SAME_TEXT(Report(), Opening() + TableTop() + Row("CONFIG.SYS", 0x0008, 4096) + "\n" +
                            Row("COMMAND.COM", shellPsp, (0xA000 - shellPsp) * 16) + "\n");
}

TEST_F(KelvanTest, OnlyTheLastSignatureIsTested) {
    SystemAndShell();
    // A header with a signature that is neither 'M' nor 'Z' is followed all
    // the same.
    uint16_t psp = b.MainBlock(0x0100, 0);
    b.machine().Write8(uint16_t(psp - 1), 0, 'X');
    UtilityAndEnd();
    std::vector<std::string> names = Names(Report());
    EXPECT_EQ(names, (std::vector<std::string>{"CONFIG.SYS", "COMMAND.COM", "Not avail.", "Free memory"}));
}

}  // namespace
}  // namespace kelvan_test
