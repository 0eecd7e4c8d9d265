// How the rows of the program table are named.
#include "tests/memmap/kelvan_fixture.h"

namespace kelvan_test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(KelvanTest, SmallMachineWholeReport) {
    SystemAndShell();
    b.Program("C:\\DOS\\MOUSE.COM", 0x0200, {"PATH=C:\\DOS"});
    UtilityAndEnd();
    // 0253 system (100h), the shell's PSP 0355 (A0h) with its environment
    // after it (3 paragraphs), MOUSE's environment (2) and PSP 03FD (200h),
    // the utility's environment (2) and PSP 0601 (400h), free memory above
    // up to A000: the utility's row holds 0601..9FFF, its environment not.
    EXPECT_SAME_TEXT(Report(), Opening() + TableTop() + Row("CONFIG.SYS", 0x0008, 4096) + "\n" +
                            Row("COMMAND.COM", 0x0355, 2608) + "\n" + Row("MOUSE.COM", 0x03FD, 8224) + LastRule() +
                            "\n" + Row("Free memory", 0x0601, 630768) + "\n");
}

TEST_F(KelvanTest, DosTwoNamesEveryRowNotAvailable) {
    b.Dos(2, 11);
    SystemAndShell();
    auto qv = b.Resident(0x0180);
    b.SpoolerMark(qv.psp);
    b.Program("C:\\DOS\\MOUSE.COM", 0x0200);
    UtilityAndEnd();
    std::string report = Report();
    EXPECT_EQ(report.substr(0, Opening("2.11").size()), Opening("2.11"));
    EXPECT_EQ(Names(report), (Strings{"CONFIG.SYS", "COMMAND.COM", "Not avail.", "Not avail.", "Not avail."}));
}

TEST_F(KelvanTest, ProgramsAreNamedFromDosThreeOn) {
    // Either side of the version that first keeps program names: the last
    // DOS 2 and the first DOS 3.
    struct Case {
        uint8_t major, minor;
        Strings names;
    } cases[] = {
        {2, 11, {"CONFIG.SYS", "COMMAND.COM", "Not avail.", "Not avail."}},
        {3, 0, {"CONFIG.SYS", "COMMAND.COM", "MOUSE.COM", "Free memory"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.major) + "." + std::to_string(k.minor));
        sim::Machine fresh;
        sim::MachineBuilder fb{fresh};
        ResetKelvan();
        fb.Dos(k.major, k.minor);
        fb.Block(0x0008, 0x0100);
        fb.ProgramEnvironmentAfter("C:\\COMMAND.COM", 0x00A0, {"COMSPEC=C:\\COMMAND.COM"});
        fb.Program("C:\\DOS\\MOUSE.COM", 0x0200);
        fb.Program("C:\\QV\\KELVAN.EXE", 0x0400, {"PATH=C:\\DOS"});
        fb.End();
        EXPECT_EQ(sim::Run([] { return KelvanMain(); }), 0);
        EXPECT_EQ(Names(fresh.console), k.names);
    }
}

TEST_F(KelvanTest, DosVersionPrintsMinorAsItsNumber) {
    b.Dos(3, 30);
    SystemAndShell();
    UtilityAndEnd();
    EXPECT_NE(Report().find("\nDos Version - 3.30\n"), std::string::npos);
}

TEST_F(KelvanTest, ReleasedEnvironmentWithProductNameIsTheSpooler) {
    SystemAndShell();
    auto qv = b.Resident(0x0180);
    b.SpoolerMark(qv.psp);
    // A spooler whose released environment another program has taken over:
    // still not its own.
    auto reused = b.Resident(0x0180);
    b.SpoolerMark(reused.psp);
    auto plain = b.Resident(0x0100);    // no mark at all
    auto partial = b.Resident(0x0100);  // "Quorve" and something else
    b.machine().WriteString(partial.psp, 0x0103, "QuorveX");
    auto other = b.Program("C:\\OTHER.EXE", 0x0100);
    b.machine().Write16(reused.environmentMcb, 1, other.psp);
    (void)plain;
    UtilityAndEnd();
    EXPECT_EQ(Names(Report()), (Strings{"CONFIG.SYS", "COMMAND.COM", "QV.EXE", "QV.EXE", "Not avail.",
                                        "Not avail.", "OTHER.EXE", "Free memory"}));
}

TEST_F(KelvanTest, ZindleTableCapturedOnceByTheFirstRowCarryingTheName) {
    SystemAndShell();
    auto before = b.Resident(0x0040);      // in the table, but named before it is read
    auto zindle = b.Resident(0x0400);
    auto thirteenth = b.Resident(0x0040);  // last position
    auto twice = b.Resident(0x0040);       // at positions 4 and 7: the first wins
    auto outside = b.Resident(0x0040);     // not in the table
    auto second = b.Resident(0x0200);      // another copy with its own table
    auto spooler = b.Resident(0x0100);     // spooler mark and in the table: the spooler
    b.SpoolerMark(spooler.psp);
    b.ZindleMark(zindle.psp, {zindle.psp, 0, before.psp, twice.psp, 0x1234, spooler.psp, twice.psp, 0, 0, 0,
                              0, 0, thirteenth.psp});
    b.ZindleMark(second.psp, {outside.psp, second.psp});
    UtilityAndEnd();
    EXPECT_EQ(Names(Report()), (Strings{"CONFIG.SYS", "COMMAND.COM", "Not avail.", "Zindle # 1", "Zindle # 13",
                                        "Zindle # 4", "Not avail.", "Not avail.", "QV.EXE", "Free memory"}));
}

TEST_F(KelvanTest, ZindlePositionsAroundTheSecondDigitAndPastTheTable) {
    // Positions 9 and 10, either side of the two-digit numbers; the word
    // right after the 13th is no part of the table.
    SystemAndShell();
    auto zindle = b.Resident(0x0400);
    auto ninth = b.Resident(0x0040);
    auto tenth = b.Resident(0x0040);
    auto past = b.Resident(0x0040);
    b.ZindleMark(zindle.psp, {zindle.psp, 0, 0, 0, 0, 0, 0, 0, ninth.psp, tenth.psp});
    m.Write16(zindle.psp, 0x0074 + 2 * 13, past.psp);
    UtilityAndEnd();
    EXPECT_EQ(Names(Report()), (Strings{"CONFIG.SYS", "COMMAND.COM", "Zindle # 1", "Zindle # 9", "Zindle # 10",
                                        "Not avail.", "Free memory"}));
}

TEST_F(KelvanTest, ZindleNotInItsOwnTableIsNotNamedFromIt) {
    SystemAndShell();
    auto zindle = b.Resident(0x0400);
    auto module = b.Resident(0x0040);
    b.ZindleMark(zindle.psp, {module.psp});
    UtilityAndEnd();
    EXPECT_EQ(Names(Report()), (Strings{"CONFIG.SYS", "COMMAND.COM", "Not avail.", "Zindle # 1", "Free memory"}));
}

TEST_F(KelvanTest, EnvironmentsThatGiveNoName) {
    SystemAndShell();
    // No two NUL bytes in a row anywhere in the block.
    uint16_t psp1 = uint16_t(b.Next() + 1 + 2 + 1);
    uint16_t env1 = b.EnvironmentBytes(psp1, std::string(32, 'A'), 2);
    b.MainBlock(0x0040, env1);
    // The count word's low byte is zero.
    uint16_t psp2 = uint16_t(b.Next() + 1 + 2 + 1);
    uint16_t env2 = b.EnvironmentBytes(psp2, std::string("A=1\0\0\0\1C:\\COUNT.EXE\0", 21), 2);
    b.MainBlock(0x0040, env2);
    UtilityAndEnd();
    EXPECT_EQ(Names(Report()), (Strings{"CONFIG.SYS", "COMMAND.COM", "N/A", "N/A", "Free memory"}));
}

TEST_F(KelvanTest, ProgramPathsGiveCapitalisedFileNames) {
    SystemAndShell();
    b.Program("C:\\DOS\\mouse.com", 0x0040, {"PATH=C:\\DOS"});
    b.Program("kelvan.exe", 0x0040);
    b.Program("D:\\tools\\Mixed-Case_1.Exe", 0x0040, {"A=b", "C=d"});
    b.Program("c:\\x\\", 0x0040);  // a path ending in '\': an empty name
    UtilityAndEnd();
    std::string report = Report();
    EXPECT_EQ(Names(report).size(), 6u);  // the row without a name not counted
    EXPECT_NE(report.find("\nMOUSE.COM       "), std::string::npos) << report;
    EXPECT_NE(report.find("\nKELVAN.EXE      "), std::string::npos) << report;
    EXPECT_NE(report.find("\nMIXED-CASE_1.EXE    "), std::string::npos) << report;
    EXPECT_NE(report.find("\n                "), std::string::npos) << report;
}

TEST_F(KelvanTest, LongNameIsCutToNineteenAndPushesTheRowRight) {
    SystemAndShell();
    // Without a backslash the whole path is the name.
    auto p = b.Program("C:VERY-LONG-PROGRAM-NAME.EXE", 0x0040);
    UtilityAndEnd();
    std::string report = Report();
    EXPECT_NE(report.find("\n" + Row("C:VERY-LONG-PROGRAM", p.psp, 1072)), std::string::npos) << report;
}

}  // namespace
}  // namespace kelvan_test
