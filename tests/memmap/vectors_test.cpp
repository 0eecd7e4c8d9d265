// The interrupt vectors column of the program table.
#include <cstdio>

#include "tests/memmap/kelvan_fixture.h"

namespace kelvan_test {
namespace {

// The row of the program at psp, from its name to the end of its line(s).
std::string RowOf(const std::string& report, uint16_t psp) {
    char location[16];
    std::snprintf(location, sizeof location, "    %04X    ", psp);
    size_t at = report.find(location);
    if (at == std::string::npos) return "";
    size_t start = report.rfind('\n', at) + 1;
    size_t end = start;
    // Continuation lines begin under the column's first number.
    for (;;) {
        end = report.find('\n', end);
        if (end == std::string::npos || report.compare(end + 1, kVectorColumn, VectorIndent()) != 0) break;
        ++end;
    }
    return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST_F(KelvanTest, VectorsInsideARowAndAtItsEnds) {
    SystemAndShell();
    auto p = b.Program("C:\\TSR.COM", 0x0100);  // range psp:0000 .. psp:1000 included
    auto q = b.Program("C:\\NEXT.COM", 0x0100);
    b.Hook(0x08, p.psp, 0x0000);  // the first byte
    b.Hook(0x1c, p.psp, 0x0800);  // prints in capitals
    b.Hook(0xAB, p.psp, 0x1000);  // the first byte after the block: included
    b.Hook(0xAC, p.psp, 0x1001);  // beyond: the next block's header
    b.Iret(0x30, p.psp, 0x0400);  // an IRET inside the block: never listed
    b.Hook(0x31, uint16_t(p.psp - 1), 0x000F);  // the header's last byte
    b.Hook(0x50, uint16_t(p.psp + 0x80), 0x0010);  // another segment:offset for the same range
    // 0000:0000 is in no row's range, even one beginning at 0.
    b.machine().Write8(0, 0, 0x90);
    b.Vector(0x05, 0x0000, 0x0000);
    UtilityAndEnd();
    std::string report = Report();
    // 100h paragraphs and the one of its environment.
    EXPECT_EQ(RowOf(report, p.psp), Row("TSR.COM", p.psp, 0x101 * 16, "08 1C 50 AB"));
    EXPECT_EQ(RowOf(report, q.psp).substr(kVectorColumn), "");
    EXPECT_EQ(report.find(" 05 "), std::string::npos);
    EXPECT_EQ(report.find("30 "), std::string::npos);
}

TEST_F(KelvanTest, FifteenVectorsToALine) {
    SystemAndShell();
    auto p15 = b.Program("C:\\P15.COM", 0x0100);
    auto p16 = b.Program("C:\\P16.COM", 0x0100);
    auto p31 = b.Program("C:\\P31.COM", 0x0100);
    int v = 0x40;
    for (int i = 0; i < 15; ++i) b.Hook(uint8_t(v++), p15.psp, uint16_t(0x10 * i));
    for (int i = 0; i < 16; ++i) b.Hook(uint8_t(v++), p16.psp, uint16_t(0x10 * i));
    for (int i = 0; i < 31; ++i) b.Hook(uint8_t(v++), p31.psp, uint16_t(0x10 * i));
    UtilityAndEnd();
    std::string report = Report();
    const std::string pad = VectorIndent();
    auto numbers = [](int from, int count) {
        std::string s;
        char text[8];
        for (int i = 0; i < count; ++i) {
            std::snprintf(text, sizeof text, "%02X ", from + i);
            s += text;
        }
        return s;
    };
    std::string row15 = RowOf(report, p15.psp), row16 = RowOf(report, p16.psp), row31 = RowOf(report, p31.psp);
    EXPECT_EQ(row15.substr(kVectorColumn), numbers(0x40, 15));
    EXPECT_EQ(row16.substr(kVectorColumn), numbers(0x4F, 15) + "\n" + pad + numbers(0x5E, 1));
    EXPECT_EQ(row31.substr(kVectorColumn),
              numbers(0x5F, 15) + "\n" + pad + numbers(0x6E, 15) + "\n" + pad + numbers(0x7D, 1));
}

TEST_F(KelvanTest, VectorListedInEveryRowWhoseRangeHoldsIt) {
    b.Block(0x0008, 0x0100);
    // Entry 1 is a later program's environment: the shell's row then covers
    // that program's memory from its PSP on.
    uint16_t psp = uint16_t(b.Next() + 1 + 0x20 + 1);
    uint16_t env = b.Environment(psp, {}, "C:\\LATER.COM", 0x20);
    ASSERT_EQ(b.MainBlock(0x0100, env), psp);
    b.Hook(0x21, psp, 0x0100);  // in both ranges
    b.Hook(0x22, psp, 0x0300);  // beyond the 20h paragraphs of the shell's row
    UtilityAndEnd();
    std::string report = Report();
    // Both rows show the later program: its PSP and all its bytes.
    EXPECT_NE(report.find("\n" + Row("COMMAND.COM", psp, 4608, "21") + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\n" + Row("LATER.COM", psp, 4608, "21 22") + "\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace kelvan_test
