// The simulated drives: DOS name rules over host directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pc/pc.h"
#include "pc/sim/dos_names.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"
#include "tests/support/drive_c.h"

using testing_support::TempDir;

namespace {

// Checks that the simulated DOS applies 8.3 names, wildcards, directories and disk figures to a
// host directory. The tests of names and templates call the sim functions directly; the others use
// the fixture, put files into the host directory through dir, call the pc::Dos functions and
// compare the result with what DOS returned or what the host now holds. The fixture's m is the
// machine behind those calls, used to map drives, set disk space and inject faults. A search needs
// DosSetFindData first, because each match arrives in the caller's 43-byte area.
struct Drive : testing_support::DriveC {};

TEST(DosNames, ValidNames) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"QV.EXE", true},      {"qv.exe", true},        {"EPS_RMFX.DRV", true}, {"A", true},
        {"ABCDEFGH.ABC", true}, {"ABCDEFGHI", false},   {"A.ABCD", false},     {"A.", false},
        {".profile", false},   {"A B", false},          {"A*B", false},        {"A?", false},
        {"A:B", false},        {"A\\B", false},         {"A.B.C", false},      {"", false},
        {"$~!#.@()", true},    {"A+B", false},          {"ABCDEFGH", true},    {".TXT", false},
        {"A.ABC", true},       {"ABCDEFGHI.A", false},
        // Each end of the character ranges 0-9, A-Z and a-z taken, their
        // neighbours outside ('/', ':', '[', DEL) refused.
        {"09AZaz", true},      {"A/", false},           {"A[", false},         {"A\x7F", false},
    };
    // A host name of ASCII alone is read by the same rule.
    for (const auto& c : cases) {
        EXPECT_EQ(sim::IsValidDosName(c.name), c.valid) << c.name;
        // Filled by the call but not compared: only the verdict has to agree with IsValidDosName.
        std::string dos, why;
        EXPECT_EQ(sim::HostNameToDos(c.name, &dos, &why), c.valid) << "host name " << c.name;
    }
    // Code page 437's upper half, 128 to 255, is taken whole.
    EXPECT_TRUE(sim::IsValidDosName("A\x80.\xFF"));
}

TEST(DosNames, WildcardTemplates) {
    // A template is 11 characters without the dot, 8 of base and 3 of extension. '*' fills the
    // rest of its own field with '?', so "A*.*" becomes 'A', seven '?' and three more; shorter
    // literal parts are padded with blanks.
    EXPECT_EQ(sim::FcbTemplate("*.DRV"), "????????DRV");
    EXPECT_EQ(sim::FcbTemplate("A*.*"), "A??????????");
    EXPECT_EQ(sim::FcbTemplate("QV.EXE"), "QV      EXE");
    EXPECT_TRUE(sim::FcbMatch(sim::FcbTemplate("*.DRV"), "EPSON.DRV"));
    EXPECT_FALSE(sim::FcbMatch(sim::FcbTemplate("*.DRV"), "EPSON.DR"));
    // Without a dot, DRV is the base and the extension is blank, so it fails the literal DRV of
    // the template.
    EXPECT_FALSE(sim::FcbMatch(sim::FcbTemplate("*.DRV"), "DRV"));
    EXPECT_TRUE(sim::FcbMatch(sim::FcbTemplate("*"), "README"));
    // "*" has no dot and leaves the extension blank, so unlike "*.*" it matches only names without
    // one.
    EXPECT_FALSE(sim::FcbMatch(sim::FcbTemplate("*"), "README.DOC"));
}

TEST_F(Drive, NamesMatchWithoutRegardToCase) {
    dir.Write("qv.exe", "MZ");
    EXPECT_TRUE(pc::DosGetAttributes("QV.EXE").ok);
    EXPECT_TRUE(pc::DosGetAttributes("C:\\Qv.Exe").ok);
    pc::DosResult h = pc::DosOpen("QV.EXE", 0);
    ASSERT_TRUE(h.ok);
    char buf[4] = {};
    // Four bytes are asked for and the file has two: a short count, not an error. The zeroed
    // buffer supplies the end of the string for the comparison below.
    EXPECT_EQ(pc::DosRead(h.value, buf, 4).value, 2);
    EXPECT_STREQ(buf, "MZ");
    EXPECT_TRUE(pc::DosClose(h.value).ok);
    EXPECT_FALSE(pc::DosClose(h.value).ok);
}

// DOS stores names in capitals; a file the host already has keeps its host
// name when DOS replaces it.
TEST_F(Drive, CreateStoresTheNameInCapitalsAndReplacesAnExistingFile) {
    pc::DosResult h = pc::DosCreate("Quorvex.CFG", 0);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(pc::DosWrite(h.value, "abc", 3).value, 3);
    pc::DosClose(h.value);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"QUORVEX.CFG"});
    dir.Write("Old.Cfg", "old");
    h = pc::DosCreate("OLD.CFG", 0);
    ASSERT_TRUE(h.ok);
    pc::DosClose(h.value);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"Old.Cfg", "QUORVEX.CFG"}));
    EXPECT_EQ(dir.Read("Old.Cfg"), "");
    // Both calls run, in order, while the list is built, before either result is checked.
    for (auto made : {pc::DosMakeDirectory("Sub"), pc::DosRename("QUORVEX.CFG", "Renamed.Cfg")}) EXPECT_TRUE(made.ok);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"Old.Cfg", "RENAMED.CFG", "SUB"}));
}

TEST_F(Drive, HostNamesThatAreNotDosNamesAreInvisible) {
    dir.Write("long-file-name.txt", "x");
    dir.Write("ok.txt", "x");
    // Each side of the 8.3 rule: a base of 8 and of 9, an extension of 3
    // and of 4, an empty base or extension.
    for (const char* name : {"abcdefgh.txt", "abcdefghi.txt", "A.TXT", "B.TEXT", ".TXT", "E.", "ABCDEFGHI"})
        dir.Write(name, "x");
    EXPECT_FALSE(pc::DosGetAttributes("long-file-name.txt").ok);
    uint8_t dta[43];
    pc::DosSetFindData(dta);
    std::vector<std::string> found;
    for (pc::DosResult r = pc::DosFindFirst("*.*", 0); r.ok; r = pc::DosFindNext())
        found.push_back(reinterpret_cast<char*>(dta + pc::kFindName));
    // Sorted so that the check does not depend on the order in which the search finds the files.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"A.TXT", "ABCDEFGH.TXT", "OK.TXT"}));
}

TEST_F(Drive, BadNamesAndEscapesFail) {
    dir.MakeDirectory("SUB");
    dir.Write("SUB/X.DRV", "x");
    // The ways up start in the root, so each leaves the drive: "SUB\..\..\X.DRV" goes down one
    // level and up two. The rest hold wildcards, which only a search may use, or name drives that
    // are not mapped.
    const char* bad[] = {"..\\X.DRV", "C:..\\X.DRV", "A*.DRV", "A?.DRV", "D:X.DRV", "SUB\\..\\..\\X.DRV", "X:Y"};
    for (const char* name : bad) {
        EXPECT_FALSE(pc::DosOpen(name, 0).ok) << name;
        // The root has no X.DRV, so an open might fail merely for want of the file; a create has
        // no such reason and shows that the name itself is refused.
        EXPECT_FALSE(pc::DosCreate(name, 0).ok) << name;
    }
    EXPECT_TRUE(pc::DosOpen("SUB\\X.DRV", 0).ok);
    // '/' separates like '\', and ".." is allowed as long as the way stays on the drive.
    EXPECT_TRUE(pc::DosOpen("SUB/../SUB/X.DRV", 0).ok);
}

TEST_F(Drive, FindReportsOrdinaryFilesWithSizeAndName) {
    dir.Write("b.drv", std::string(1613, 'x'));
    dir.Write("A.DRV", "12");
    // Matches the pattern, but a search with attributes 0 must leave directories out.
    dir.MakeDirectory("D.DRV");
    uint8_t dta[43];
    pc::DosSetFindData(dta);
    std::vector<std::pair<std::string, uint32_t>> found;
    for (pc::DosResult r = pc::DosFindFirst("*.DRV", 0); r.ok; r = pc::DosFindNext()) {
        uint32_t size;
        // Copied bytewise because a field inside a byte array need not be aligned for a uint32_t.
        std::memcpy(&size, dta + pc::kFindSize, 4);
        found.push_back({reinterpret_cast<char*>(dta + pc::kFindName), size});
    }
    // Compared unsorted, so the order of the search counts too: A.DRV comes first although b.drv
    // was written first.
    std::vector<std::pair<std::string, uint32_t>> expected = {{"A.DRV", 2}, {"B.DRV", 1613}};
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(pc::DosFindFirst("*.XYZ", 0).ok);
    EXPECT_TRUE(pc::DosFindFirst("*.DRV", 0x10).ok);
}

TEST_F(Drive, Directories) {
    EXPECT_TRUE(pc::DosMakeDirectory("C:\\QV").ok);
    pc::DosResult again = pc::DosMakeDirectory("C:\\qv");
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.value, pc::kDosAccessDenied);
    // A missing parent is "path not found", whereas a directory that already exists is "access
    // denied".
    EXPECT_EQ(pc::DosMakeDirectory("C:\\NO\\SUCH").value, pc::kDosPathNotFound);
    EXPECT_EQ(pc::DosMakeDirectory("C:\\").ok, false);
    ASSERT_TRUE(pc::DosChangeDirectory("C:\\QV").ok);
    // Room for DOS's longest current directory, 63 characters, and the closing zero.
    char cwd[64];
    ASSERT_TRUE(pc::DosGetCurrentDirectory(0, cwd).ok);
    EXPECT_STREQ(cwd, "QV");
    EXPECT_FALSE(pc::DosGetCurrentDirectory(4, cwd).ok);  // D: is not there
    EXPECT_TRUE(pc::DosGetCurrentDirectory(3, cwd).ok);   // C: by its number
    EXPECT_STREQ(cwd, "QV");
    // A name without a path goes to the current directory, here QV.
    pc::DosResult h = pc::DosCreate("FILE.TXT", 0);
    ASSERT_TRUE(h.ok);
    pc::DosClose(h.value);
    EXPECT_TRUE(dir.Exists("QV/FILE.TXT"));
    EXPECT_FALSE(pc::DosChangeDirectory("FILE.TXT").ok);
}

TEST_F(Drive, WriteOfNothingTruncatesAtThePosition) {
    dir.Write("F.BIN", "abcdef");
    pc::DosResult h = pc::DosOpen("F.BIN", 2);
    char buf[3];
    // Moves the position to 3, so the empty write below cuts off "def".
    pc::DosRead(h.value, buf, 3);
    EXPECT_TRUE(pc::DosWrite(h.value, buf, 0).ok);
    pc::DosClose(h.value);
    EXPECT_EQ(dir.Read("F.BIN"), "abc");
}

TEST_F(Drive, InjectedFaults) {
    // The fault waits for its own file, in whatever case the name is given: OTHER.TXT does not use
    // it up, the first create of QV.QUE does, and the second succeeds.
    m.FailNext(sim::FileOp::Create, "qv.que");
    EXPECT_TRUE(pc::DosCreate("OTHER.TXT", 0).ok);
    EXPECT_FALSE(pc::DosCreate("QV.QUE", 0).ok);
    pc::DosResult h = pc::DosCreate("QV.QUE", 0);
    ASSERT_TRUE(h.ok);
    // Takes 10 bytes off the next write only: 100 become 90, and the write after it is whole.
    m.ShortWrite("QV.QUE", 10);
    EXPECT_EQ(pc::DosWrite(h.value, std::string(100, 'x').data(), 100).value, 90);
    EXPECT_EQ(pc::DosWrite(h.value, "x", 1).value, 1);
    // Without a name the fault meets the next close of any file. The data is on the host all the
    // same: 90 + 1 = 91 bytes.
    m.FailNext(sim::FileOp::Close);
    EXPECT_FALSE(pc::DosClose(h.value).ok);
    EXPECT_EQ(dir.Read("QV.QUE").size(), 91u);
}

TEST_F(Drive, FreeSpaceOfMappedAndUnmappedDrives) {
    // 0xFFFF sectors per cluster is DOS's answer for a drive that does not exist; 4 is D:, not
    // mapped here.
    EXPECT_EQ(pc::DosGetFreeSpace(4).sectorsPerCluster, 0xFFFF);
    pc::DiskSpace host = pc::DosGetFreeSpace(3);
    EXPECT_EQ(host.bytesPerSector, 512);
    EXPECT_GT(host.freeClusters, 0);
    m.SetDiskSpace('C', {8, 100, 512, 200});
    // Drive 0 means the current drive, C:, so it gives the figures just set.
    EXPECT_EQ(pc::DosGetFreeSpace(0).freeClusters, 100);
    // The drive numbers' ends: 1 is A:, 26 is Z:, 27 is none, whatever is mapped.
    m.MapDrive('A', dir.path());
    m.MapDrive('Z', dir.path());
    const struct {
        uint8_t drive;
        bool answered;
    } cases[] = {{1, true}, {26, true}, {27, false}, {255, false}};
    for (const auto& k : cases)
        EXPECT_EQ(pc::DosGetFreeSpace(k.drive).sectorsPerCluster != 0xFFFF, k.answered) << int(k.drive);
}

}  // namespace
