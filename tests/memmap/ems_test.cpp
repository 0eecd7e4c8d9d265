// The expanded memory report.
#include "tests/memmap/kelvan_fixture.h"

namespace kelvan_test {
namespace {

// Runs the utility on a simulated PC and checks the expanded memory part of its report, which
// follows the program table. SetUp builds the arena in order: system block, shell, utility, free
// memory. A test then places a driver in the system's block with Driver. EmsPart makes a new
// report at each call and cuts off the table, so a change to the driver between two calls shows in
// the next one.
class EmsTest : public KelvanTest {
protected:
    void SetUp() override {
        KelvanTest::SetUp();
        SystemAndShell();
        UtilityAndEnd();
    }
    // What follows the program table.
    std::string EmsPart() {
        std::string report = Report();
        // LastRule begins with a newline, so end + 1 steps past it and the next newline found is
        // the one closing the rule line.
        size_t end = report.find(LastRule());
        end = report.find('\n', end + 1);  // the Free memory row
        end = report.find('\n', end + 1);  // the table's final newline
        return report.substr(end + 1);
    }
    void Driver(uint8_t version, uint16_t frame, uint16_t total, uint16_t free,
                const std::vector<std::pair<uint16_t, uint16_t>>& handles) {
        b.Ems(0x0200, version, frame, total, free, handles);  // inside the system's block
    }
};

TEST_F(EmsTest, NoDriverEndsWithTheTablesNewline) {
    std::string report = Report();
    ASSERT_GE(report.size(), 3u);
    // The Free memory row lists no vectors here, so it ends in the two spaces after its size.
    EXPECT_EQ(report.substr(report.size() - 3), "  \n");
    EXPECT_EQ(EmsPart(), "");
    // A device whose name differs in its last letter is no EMS driver.
    b.machine().WriteString(0x0200, 0x0A, "EMMXXXX1");
    // Vector 67h points at the segment that holds the name, so the empty result does not come from
    // an unset vector.
    b.Vector(0x67, 0x0200, 0x0100);
    EXPECT_EQ(EmsPart(), "");
}

TEST_F(EmsTest, WholeReportWithHandles) {
    // Rows are numbered from 0 whatever handle numbers the driver gives.
    Driver(0x40, 0xE000, 128, 64, {{0x0003, 24}, {0x0007, 40}});
    // A page is 16k: 24 pages give 384k and 40 give 640k. Used is 128 - 64 = 64 pages, which is
    // also 24 + 40.
    EXPECT_EQ(EmsPart(),
              "\n* Expanded Memory Usage *   (EMS Version - 4.0 / Page Frame Segment - E000h)"
              "\nHandle #  # Pages  # Bytes"
              "\n" + Rule(8) + "  " + Rule(7) + "  " + Rule(7) +
              "\n    0        24      384k"
              "\n    1        40      640k"
              "\n" + Rule(26) +
              "\nUsed      -  64     1024k"
              "\nAvailable -  64     1024k"
              "\n< Total > - 128     2048k\n");
}

TEST_F(EmsTest, NoActiveHandleVersion32AndPageFrameZero) {
    Driver(0x32, 0x0000, 16, 16, {});
    EXPECT_EQ(EmsPart(),
              "\n* Expanded Memory Usage *   (EMS Version - 3.2 / Page Frame Segment - 0h)"
              "\nHandle #  # Pages  # Bytes"
              "\n" + Rule(8) + "  " + Rule(7) + "  " + Rule(7) +
              "\n* No EMS memory allocated"
              "\n" + Rule(26) +
              "\nUsed      -   0        0k"
              "\nAvailable -  16      256k"
              "\n< Total > -  16      256k\n");
}

TEST_F(EmsTest, PageFrameInCapitalsWithoutLeadingZeros) {
    Driver(0x40, 0x0C00, 16, 16, {});
    EXPECT_NE(EmsPart().find("Page Frame Segment - C00h)"), std::string::npos);
    Driver(0x40, 0xD000, 16, 16, {});
    EXPECT_NE(EmsPart().find("Page Frame Segment - D000h)"), std::string::npos);
}

TEST_F(EmsTest, LargeCountsStayPositive) {
    // 2100 pages make 33600k, past 32767, and 5992 make 95872k, past 65535, so 16-bit arithmetic
    // would garble both. Used is 8192 - 100 = 8092 pages, or 129472k.
    Driver(0x40, 0xE000, 8192, 100, {{1, 2100}, {2, 5992}});
    std::string part = EmsPart();
    EXPECT_NE(part.find("\n    0       2100    33600k"), std::string::npos) << part;
    EXPECT_NE(part.find("\n    1       5992    95872k"), std::string::npos) << part;
    EXPECT_NE(part.find("\nUsed      - 8092    129472k"), std::string::npos) << part;
    EXPECT_NE(part.find("\n< Total > - 8192    131072k\n"), std::string::npos) << part;
}

TEST_F(EmsTest, HandleTableShowsAtMostItsEntries) {
    std::vector<std::pair<uint16_t, uint16_t>> handles;
    for (int i = 0; i < 256; ++i) handles.push_back({uint16_t(i), 1});
    Driver(0x40, 0xE000, 1024, 768, handles);
    // The driver claims 300 handles while 256 are listed, so the rows must stop at number 255.
    b.machine().ems.reportedActiveHandles = 300;
    std::string part = EmsPart();
    EXPECT_NE(part.find("\n   255         1       16k\n" + Rule(26)), std::string::npos);
    EXPECT_EQ(part.find("\n   256 "), std::string::npos);
    // A count that is negative as a signed number: no handle.
    b.machine().ems.reportedActiveHandles = 0x8000;
    EXPECT_NE(EmsPart().find("\n* No EMS memory allocated\n"), std::string::npos);
}

class EmsFailure : public EmsTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(EmsFailure, AnyFailingCallReplacesTheWholeReport) {
    Driver(0x40, 0xE000, 128, 64, {{1, 24}});
    b.machine().ems.failStatus[GetParam()] = 0x80;
    EXPECT_EQ(EmsPart(), "\nError reading statistics from EMS memory manager.\n");
}

// The EMS functions for pages per handle, version, page frame, page counts and handle count; each
// gets a fresh fixture.
INSTANTIATE_TEST_SUITE_P(Functions, EmsFailure, ::testing::Values(0x4D, 0x46, 0x41, 0x42, 0x4B));

}  // namespace
}  // namespace kelvan_test
