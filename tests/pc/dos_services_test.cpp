// The simulated DOS's create-new (5Bh), unique temporary file (5Ah) and set
// attributes (4301h), and the power cut that tests use to end a program in
// the middle of its work.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"
#include "tests/support/drive_c.h"

using testing_support::TempDir;

namespace {

// Runs the DOS services that create, rename and mark files on drive C:, and checks both the error
// code and what is left on the host. When a call fails, value holds the error, and the directory
// is examined to show that nothing was made or changed. The power cut test works differently:
// WriteInPieces runs as a program under sim::Run, KillAfterDosCalls ends it at a chosen call, and
// the host files then show how far it came.
struct Services : testing_support::DriveC {};

TEST_F(Services, CreateNewNeverTouchesAnExistingName) {
    dir.Write("OLD.CFG", "keep me");
    dir.MakeDirectory("SUB");
    // Three spellings of one file and a directory: any of them makes the name taken.
    for (const char* taken : {"OLD.CFG", "old.cfg", "C:\\OLD.CFG", "SUB"}) {
        pc::DosResult r = pc::DosCreateNew(taken, 0);
        EXPECT_FALSE(r.ok) << taken;
        EXPECT_EQ(r.value, pc::kDosFileExists) << taken;
    }
    EXPECT_EQ(dir.Read("OLD.CFG"), "keep me");

    pc::DosResult h = pc::DosCreateNew("NEW.CFG", 0);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(pc::DosWrite(h.value, "abc", 3).value, 3);
    EXPECT_TRUE(pc::DosClose(h.value).ok);
    EXPECT_EQ(dir.Read("NEW.CFG"), "abc");
    EXPECT_EQ(pc::DosCreateNew("NOWHERE\\NEW.CFG", 0).value, pc::kDosPathNotFound);
}

TEST_F(Services, InjectedCreateFaultsApplyToEveryCreate) {
    m.FailNext(sim::FileOp::Create, "A.TMP");
    EXPECT_EQ(pc::DosCreateNew("A.TMP", 0).value, pc::kDosAccessDenied);
    // The third argument replaces the error that the failed call reports, access denied in the
    // case above.
    m.FailNext(sim::FileOp::Create, "", 4);
    char path[80] = "C:\\";
    EXPECT_EQ(pc::DosCreateTemporary(path, 0).value, 4);
    EXPECT_TRUE(dir.List().empty());
}

TEST_F(Services, TemporaryNamesAreUniqueAndAppendedToThePath) {
    dir.MakeDirectory("QV");
    std::string seen;
    for (const char* directory : {"C:\\QV\\", "\\QV\\", "C:\\QV\\"}) {
        char path[80];
        // The service appends the name to the caller's path in place, so the buffer must be
        // writable and have room for eight more characters and the NUL.
        std::strcpy(path, directory);
        pc::DosResult h = pc::DosCreateTemporary(path, 0);
        ASSERT_TRUE(h.ok) << directory;
        std::string name = path + std::strlen(directory);
        EXPECT_EQ(name.size(), 8u) << name;
        EXPECT_EQ(name.find('.'), std::string::npos) << name;
        // The third pass uses the first directory again, where a repeated name would collide.
        // Names hold no blank, so the separator keeps a match from running across two of them.
        EXPECT_EQ(seen.find(name), std::string::npos) << "repeated " << name;
        seen += name + " ";
        EXPECT_TRUE(testing_support::FileExists(dir / ("QV/" + name))) << name;
        // The path DOS gave back names the file.
        EXPECT_EQ(pc::DosGetAttributes(path).value, 0x20) << path;
        EXPECT_TRUE(pc::DosClose(h.value).ok);
    }
    char missing[80] = "C:\\NONE\\";
    EXPECT_EQ(pc::DosCreateTemporary(missing, 0).value, pc::kDosPathNotFound);
}

TEST_F(Services, TemporaryFilesNeedDos3) {
    m.SetDosVersion(2, 11);
    char path[80] = "C:\\";
    pc::DosResult r = pc::DosCreateTemporary(path, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, 1);  // invalid function
    // A refused call leaves the caller's path as it was.
    EXPECT_STREQ(path, "C:\\");
    EXPECT_TRUE(dir.List().empty());
}

TEST_F(Services, ReadOnlyAttributeIsTheHostWritePermission) {
    dir.Write("QV.EXE", "x");
    // 0x21 is the archive bit 0x20 with the read-only bit 0x01. The read-only bit then blocks
    // opening for writing, deleting and creating over the file.
    ASSERT_TRUE(pc::DosSetAttributes("qv.exe", 0x21).ok);
    EXPECT_EQ(pc::DosGetAttributes("QV.EXE").value, 0x21);
    EXPECT_EQ(pc::DosOpen("QV.EXE", 1).value, pc::kDosAccessDenied);
    EXPECT_EQ(pc::DosDelete("QV.EXE").value, pc::kDosAccessDenied);
    EXPECT_EQ(pc::DosCreate("QV.EXE", 0).value, pc::kDosAccessDenied);
    ASSERT_TRUE(pc::DosSetAttributes("QV.EXE", 0x20).ok);
    EXPECT_EQ(pc::DosGetAttributes("QV.EXE").value, 0x20);
    EXPECT_TRUE(pc::DosDelete("QV.EXE").ok);

    struct Refused {
        const char* path;
        uint16_t attributes;
        uint16_t error;
    } refused[] = {
        {"GONE.EXE", 0x20, pc::kDosFileNotFound},
        {"NONE\\X.EXE", 0x20, pc::kDosPathNotFound},
    };
    for (const auto& c : refused) EXPECT_EQ(pc::DosSetAttributes(c.path, c.attributes).value, c.error) << c.path;
    dir.Write("A.TXT", "x");
    // The directory bit 0x10 and the volume label bit 0x08 cannot be given to a file, and the
    // refusal leaves its attributes alone.
    EXPECT_EQ(pc::DosSetAttributes("A.TXT", 0x10).value, pc::kDosAccessDenied);
    EXPECT_EQ(pc::DosSetAttributes("A.TXT", 0x08).value, pc::kDosAccessDenied);
    EXPECT_EQ(pc::DosGetAttributes("A.TXT").value, 0x20);
}

// A program that writes a file in three pieces, as a save does.
int WriteInPieces() {
    // Counted as DOS calls, the create is the first, the writes are the second to fourth, the
    // close is the fifth and the rename the sixth.
    pc::DosResult h = pc::DosCreate("OUT.DAT", 0);
    if (!h.ok) return 1;
    pc::DosWrite(h.value, "one ", 4);
    pc::DosWrite(h.value, "two ", 4);
    pc::DosWrite(h.value, "three", 5);
    pc::DosClose(h.value);
    pc::DosRename("OUT.DAT", "DONE.DAT");
    return 0;
}

TEST_F(Services, PowerCutLeavesTheFilesAsTheCallsSoFarLeftThem) {
    struct Case {
        int calls;
        // Only calls of these kinds count towards the cut; an empty list counts every call. Two
        // calls of any kind end after the first write, two writes end after "two ". With Close and
        // Rename listed, the close comes first, so the file still has its old name.
        std::vector<sim::FileOp> kinds;
        const char* file;
        const char* content;
    } cases[] = {
        {1, {}, "OUT.DAT", ""},
        {2, {}, "OUT.DAT", "one "},
        {2, {sim::FileOp::Write}, "OUT.DAT", "one two "},
        {1, {sim::FileOp::Close, sim::FileOp::Rename}, "OUT.DAT", "one two three"},
        {1, {sim::FileOp::Rename}, "DONE.DAT", "one two three"},
    };
    for (const auto& c : cases) {
        TempDir fresh;
        // Each case maps C: to a new empty directory, so no file from an earlier case can satisfy
        // the checks.
        m.MapDrive('C', fresh.path());
        m.KillAfterDosCalls(c.calls, c.kinds);
        EXPECT_EQ(sim::Run(WriteInPieces), sim::kPowerCut) << c.calls << " " << c.content;
        EXPECT_EQ(fresh.List(), std::vector<std::string>{c.file}) << c.content;
        EXPECT_EQ(fresh.Read(c.file), c.content);
        // The restart closed the handle the program left open, and the cut
        // is used up: the next run goes to its end.
        EXPECT_EQ(sim::Run(WriteInPieces), 0);
        // In the last case DONE.DAT is already there from the cut run with the same text, so this
        // holds whatever the second rename returns.
        EXPECT_EQ(fresh.Read("DONE.DAT"), "one two three");
    }
}

}  // namespace
