// The simulated DOS answers as DOS does where the programs look at the
// answer: write errors, names with trailing blanks, the memory arena.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/dos_names.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"
#include "tests/support/drive_c.h"

using testing_support::TempDir;

namespace {

struct Dos : testing_support::DriveC {};

TEST_F(Dos, WriteToAHandleOpenedForReadingIsAccessDenied) {
    dir.Write("F.TXT", "abc");
    pc::DosResult h = pc::DosOpen("F.TXT", 0);
    ASSERT_TRUE(h.ok);
    pc::DosResult w = pc::DosWrite(h.value, "xyz", 3);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.value, pc::kDosAccessDenied);
    pc::DosClose(h.value);
    EXPECT_EQ(dir.Read("F.TXT"), "abc");
}

// The disk is full where the host refuses to make the file any longer (a
// file size limit here: the test runs in its own process).
TEST_F(Dos, WriteToAFullDiskIsAShortCountNotAnError) {
    pc::DosResult h = pc::DosCreate("FULL.DAT", 0);
    ASSERT_TRUE(h.ok);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old, limit = {2, 2};
    getrlimit(RLIMIT_FSIZE, &old);
    limit.rlim_max = old.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    pc::DosResult first = pc::DosWrite(h.value, "xyz", 3);
    pc::DosResult then = pc::DosWrite(h.value, "xyz", 3);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.value, 2);
    EXPECT_TRUE(then.ok);
    EXPECT_EQ(then.value, 0);
    pc::DosClose(h.value);
    EXPECT_EQ(dir.Read("FULL.DAT"), "xy");
}

// A host file without write permission is a read-only file: DOS shows the
// attribute, opens it for reading only and neither replaces nor deletes it.
TEST_F(Dos, ReadOnlyFiles) {
    dir.Write("RO.CFG", "keep");
    ASSERT_EQ(chmod((dir / "RO.CFG").c_str(), 0444), 0);
    pc::DosResult a = pc::DosGetAttributes("RO.CFG");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value, 0x21);
    uint8_t dta[43] = {};
    pc::DosSetFindData(dta);
    ASSERT_TRUE(pc::DosFindFirst("RO.*", 0).ok);
    EXPECT_EQ(dta[pc::kFindAttribute], 0x21);
    for (uint8_t mode : {1, 2}) {
        pc::DosResult h = pc::DosOpen("RO.CFG", mode);
        EXPECT_FALSE(h.ok) << int(mode);
        EXPECT_EQ(h.value, pc::kDosAccessDenied) << int(mode);
    }
    pc::DosResult h = pc::DosOpen("RO.CFG", 0);
    ASSERT_TRUE(h.ok);
    pc::DosClose(h.value);
    EXPECT_EQ(pc::DosCreate("RO.CFG", 0).value, pc::kDosAccessDenied);
    EXPECT_EQ(pc::DosDelete("RO.CFG").value, pc::kDosAccessDenied);
    EXPECT_EQ(dir.Read("RO.CFG"), "keep");
    dir.Write("RW.CFG", "x");
    EXPECT_EQ(pc::DosGetAttributes("RW.CFG").value, 0x20);
}

TEST_F(Dos, FindNextAfterAFailedFindFirstFindsNothing) {
    dir.Write("A.DRV", "x");
    dir.Write("B.DRV", "x");
    uint8_t dta[43] = {};
    pc::DosSetFindData(dta);
    ASSERT_TRUE(pc::DosFindFirst("*.DRV", 0).ok);
    pc::DosResult none = pc::DosFindFirst("*.XYZ", 0);
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.value == pc::kDosFileNotFound || none.value == pc::kDosNoMoreFiles);
    EXPECT_FALSE(pc::DosFindNext().ok);  // not B.DRV of the search before
}

// DOS ends a name at its first blank: blanks after a name are not part of it.
TEST_F(Dos, TrailingBlanksAreNotPartOfAName) {
    pc::DosResult h = pc::DosCreate("NEW.TXT  ", 0);
    ASSERT_TRUE(h.ok);
    pc::DosWrite(h.value, "abc", 3);
    pc::DosClose(h.value);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"NEW.TXT"});
    h = pc::DosOpen("NEW.TXT ", 0);
    ASSERT_TRUE(h.ok);
    pc::DosClose(h.value);
    ASSERT_TRUE(pc::DosRename("NEW.TXT", "REN.TXT   ").ok);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"REN.TXT"});
    EXPECT_TRUE(pc::DosGetAttributes("REN.TXT").ok);
    ASSERT_TRUE(pc::DosMakeDirectory("SUB ").ok);
    ASSERT_TRUE(pc::DosRename("REN.TXT ", "SUB \\MOVED.TXT ").ok);
    EXPECT_TRUE(dir.Exists("SUB/MOVED.TXT"));
}

// Directory calls as DOSBox answers them (INT 21h 3Bh and 39h measured).
TEST_F(Dos, DirectoriesAsDosAnswers) {
    dir.MakeDirectory("QV");
    dir.MakeDirectory("QV/SUB");
    struct Case {
        const char* path;
        bool change;  // 3Bh, else 39h
        uint16_t error;          // 0: done
        const char* current;     // the current directory afterwards
    } cases[] = {
        {"\\QV\\", true, 0, "QV"},
        {"\\QV", true, 0, "QV"},
        {"SUB\\", true, 0, "QV\\SUB"},
        {"..", true, 0, "QV"},
        {"SUB\\..", true, 0, "QV"},
        {".", false, pc::kDosAccessDenied, "QV"},
        {"..", false, pc::kDosAccessDenied, "QV"},
        {"SUB\\.", false, pc::kDosAccessDenied, "QV"},
        {"SUB", false, pc::kDosAccessDenied, "QV"},
        {"NONE\\.", false, pc::kDosPathNotFound, "QV"},
        {"C:\\", true, 0, ""},
        {"\\QV\\SUB\\..", true, 0, "QV"},
        {"\\QV\\..", true, 0, ""},
        {"\\NONE\\..", true, pc::kDosPathNotFound, ""},
        {"\\QV\\NONE\\..", true, pc::kDosPathNotFound, ""},
        {"\\NONE\\..", false, pc::kDosPathNotFound, ""},
        {"B:\\", true, pc::kDosPathNotFound, ""},
        {"\\NONE\\", true, pc::kDosPathNotFound, ""},
        {"B:\\NEW", false, pc::kDosPathNotFound, ""},
    };
    for (const auto& c : cases) {
        pc::DosResult r = c.change ? pc::DosChangeDirectory(c.path) : pc::DosMakeDirectory(c.path);
        EXPECT_EQ(r.ok, c.error == 0) << c.path;
        if (!r.ok) {
            EXPECT_EQ(r.value, c.error) << c.path;
        }
        EXPECT_EQ(m.CurrentDirectory('C'), c.current) << c.path;
    }
    // A file does not move to another drive.
    m.MapDrive('D', dir / "QV");
    dir.Write("F.TXT", "x");
    EXPECT_EQ(pc::DosRename("C:\\F.TXT", "D:\\F.TXT").value, 17);
    EXPECT_TRUE(dir.Exists("F.TXT"));
}

TEST(DosWildcards, TemplatesAsDosBuildsThem) {
    struct Case {
        const char* pattern;
        const char* fcb;  // "" when DOS refuses the pattern
    } cases[] = {
        {"*.", "????????   "},  {"README.", "README     "}, {"A*B.T*X", "A???????T??"},
        {"?.?", "?       ?  "},  {"*", "????????   "},      {"*.*", "???????????"},
        {".", ""},              {"..", ""},                 {"A..", ""},
        {".TXT", ""},           {"ABCDEFGHI.*", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sim::FcbTemplate(c.pattern), c.fcb) << c.pattern;
    std::string noExtension = sim::FcbTemplate("*.");
    EXPECT_TRUE(sim::FcbMatch(noExtension, "README"));
    EXPECT_FALSE(sim::FcbMatch(noExtension, "README.DOC"));
    EXPECT_TRUE(sim::FcbMatch(sim::FcbTemplate("FILE?.TXT"), "FILE.TXT"));  // '?' also matches a blank
}

// Walks the arena: every block is 'M' but the last, which is 'Z' and ends
// at the top of conventional memory.  Returns the blocks as (segment, owner,
// size) or an empty list when the chain is broken.
std::vector<std::vector<uint16_t>> Arena(sim::Machine& m) {
    std::vector<std::vector<uint16_t>> blocks;
    uint32_t top = uint32_t(m.Read16(0x40, 0x13)) * 64;
    uint32_t seg = m.firstMcb();
    for (int guard = 0; guard < 1000; ++guard) {
        uint8_t sig = m.Read8(uint16_t(seg), 0);
        if (sig != 'M' && sig != 'Z') return {};
        uint16_t size = m.Read16(uint16_t(seg), 3);
        blocks.push_back({uint16_t(seg), m.Read16(uint16_t(seg), 1), size});
        seg += size + 1u;
        if (sig == 'Z') return seg == top ? blocks : std::vector<std::vector<uint16_t>>{};
        if (seg >= top) return {};
    }
    return {};
}

TEST(DosArena, BlocksSplitJoinAndKeepTheChainWhole) {
    sim::Machine m;
    uint16_t psp = pc::ProgramPsp();
    ASSERT_TRUE(pc::DosResize(psp, 0x100).ok);
    ASSERT_EQ(Arena(m).size(), 4u);  // system, environment, program, free 'Z'
    pc::DosResult a = pc::DosAllocate(0x100), b = pc::DosAllocate(0x100), c = pc::DosAllocate(0x100);
    ASSERT_TRUE(a.ok && b.ok && c.ok);
    EXPECT_EQ(b.value, a.value + 0x101);
    EXPECT_EQ(Arena(m).size(), 7u);

    // Two neighbouring free blocks serve one request as large as both.
    ASSERT_TRUE(pc::DosFree(a.value).ok);
    ASSERT_TRUE(pc::DosFree(b.value).ok);
    pc::DosResult ab = pc::DosAllocate(0x201);
    ASSERT_TRUE(ab.ok);
    EXPECT_EQ(ab.value, a.value);
    EXPECT_EQ(Arena(m).size(), 6u);

    // A block grows into the free block after it and no further.
    ASSERT_TRUE(pc::DosFree(c.value).ok);
    ASSERT_TRUE(pc::DosResize(ab.value, 0x400).ok);
    auto blocks = Arena(m);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[3][2], 0x400);
    EXPECT_EQ(blocks[3][1], psp);
    EXPECT_EQ(blocks[4][1], 0);
    uint16_t rest = blocks[4][2];
    EXPECT_FALSE(pc::DosResize(ab.value, uint16_t(0x400 + rest + 2)).ok);
    ASSERT_TRUE(pc::DosResize(ab.value, uint16_t(0x400 + rest + 1)).ok);
    blocks = Arena(m);
    ASSERT_EQ(blocks.size(), 4u);  // the program's block is now the last
    EXPECT_EQ(m.Read8(uint16_t(ab.value - 1), 0), 'Z');
    EXPECT_FALSE(pc::DosResize(ab.value, uint16_t(0x400 + rest + 2)).ok);

    // Shrinking leaves the rest free, as the last block again.
    ASSERT_TRUE(pc::DosResize(ab.value, 0x10).ok);
    blocks = Arena(m);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[4][1], 0);
    EXPECT_EQ(m.Read8(uint16_t(ab.value - 1), 0), 'M');
    uint16_t largest = 0;
    EXPECT_FALSE(pc::DosAllocate(0xFFFF, &largest).ok);
    EXPECT_EQ(largest, blocks[4][2]);
}

}  // namespace
