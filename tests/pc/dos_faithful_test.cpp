// The simulated DOS answers as DOS does where the programs look at the
// answer: write errors, names with trailing blanks, the memory arena.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"

using testing_support::TempDir;

namespace {

struct Dos : ::testing::Test {
    sim::Machine m;
    TempDir dir;
    void SetUp() override {
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
    }
};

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

TEST_F(Dos, WriteToAFullDiskIsAShortCountNotAnError) {
    struct stat st;
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full on this host";
    m.MapDrive('F', "/dev");
    pc::DosResult h = pc::DosOpen("F:\\FULL", 1);
    ASSERT_TRUE(h.ok);
    pc::DosResult w = pc::DosWrite(h.value, "xyz", 3);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.value, 0);
    pc::DosClose(h.value);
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

}  // namespace
