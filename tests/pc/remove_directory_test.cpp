// Removing a directory on the simulated drives (INT 21h 3Ah): only an empty
// directory that is neither the root nor its drive's current directory goes.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"

namespace {

TEST(DosRemoveDirectory, OnlyAnEmptyDirectoryThatIsNotInUseGoes) {
    struct Case {
        const char* path;
        const char* current;  // C:'s current directory
        bool removed;
        uint16_t error;
    } cases[] = {
        {"C:\\EMPTY", "", true, 0},
        {"EMPTY", "", true, 0},            // relative to the current directory
        {"C:\\FULL\\..\\EMPTY", "", true, 0},
        {"..\\EMPTY", "FULL", true, 0},
        {"C:\\FULL", "", false, pc::kDosAccessDenied},  // holds a file
        {"C:\\EMPTY", "EMPTY", false, 16},               // the current directory
        {"C:\\", "", false, pc::kDosAccessDenied},      // the root
        {"C:\\NONE", "", false, pc::kDosPathNotFound},
        {"C:\\FILE.TXT", "", false, pc::kDosPathNotFound},
        {"D:\\EMPTY", "", false, pc::kDosPathNotFound},  // no such drive
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        testing_support::TempDir dir;
        dir.MakeDirectory("EMPTY");
        dir.MakeDirectory("FULL");
        dir.Write("FULL/KEEP.TXT", "x");
        dir.Write("FILE.TXT", "x");
        sim::Machine m;
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
        m.SetCurrentDirectory('C', k.current);
        pc::DosResult r{false, 0};
        sim::Run([&] {
            r = pc::DosRemoveDirectory(k.path);
            return 0;
        });
        EXPECT_EQ(r.ok, k.removed);
        if (!k.removed) { EXPECT_EQ(r.value, k.error); }
        EXPECT_EQ(dir.Exists("EMPTY"), !(k.removed));
        EXPECT_TRUE(dir.Exists("FULL/KEEP.TXT"));
        EXPECT_TRUE(dir.Exists("FILE.TXT"));
    }
}

}  // namespace
