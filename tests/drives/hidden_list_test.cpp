// The wrappers' --hidden: every host name a drive leaves out is listed with
// its reason, the names DOS sees are not, and the program is not run (no
// file is written, status 0).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/hidden_names.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"

namespace {

using testing_support::TempDir;

// A directory with one of each kind DOS cannot see, and names it can.
void MakeMixedDirectory(const TempDir& d) {
    d.Write("GENERIC.DRV", "a");
    d.Write("generic.drv", "b");        // twin of GENERIC.DRV
    d.Write("Mixed.Drv", "c");          // seen: case does not matter
    d.Write("caf\xC3\xA9.drv", "d");    // seen through code page 437
    d.Write("toolongname.drv", "e");
    d.Write("\xE2\x82\xAC.DRV", "f");   // the euro sign: no code page 437 form
    ASSERT_EQ(mkfifo((d / "PIPE.DRV").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/etc/passwd", (d / "OUT.DRV").c_str()), 0);
    ASSERT_EQ(symlink("NOWHERE.DRV", (d / "DANGLE.DRV").c_str()), 0);
    ASSERT_EQ(symlink("GENERIC.DRV", (d / "LINK.DRV").c_str()), 0);  // inside: seen
    d.MakeDirectory("SUB");
    d.Write("SUB/x.y.z", "g");
}

const char* const kLeftOut[][2] = {
    {"generic.drv", "a case twin of GENERIC.DRV"},
    {"toolongname.drv", "8.3"},
    {"\xE2\x82\xAC.DRV", ""},
    {"PIPE.DRV", "a FIFO"},
    {"OUT.DRV", "leading out of the drive"},
    {"DANGLE.DRV", "a symlink to nothing"},
};
const char* const kSeen[] = {"GENERIC.DRV:", "Mixed.Drv", "caf\xC3\xA9", "LINK.DRV"};

void ExpectListing(const std::string& text, bool deep) {
    for (const auto& h : kLeftOut) {
        std::string line = std::string("  ") + h[0] + ": ";
        size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << h[0] << "\n" << text;
        EXPECT_NE(text.substr(at, text.find('\n', at) - at).find(h[1]), std::string::npos) << text;
    }
    for (const char* s : kSeen) EXPECT_EQ(text.find(std::string("  ") + s), std::string::npos) << s << "\n" << text;
    EXPECT_EQ(text.find("x.y.z: not an 8.3 name") != std::string::npos, deep) << text;
}

TEST(HiddenListing, EveryNameLeftOutWithItsReason) {
    TempDir d;
    MakeMixedDirectory(d);
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep);
        sim::Machine m;
        m.MapDrive('C', d.path());
        std::string text = host_hidden::Listing(m, {'C'}, deep);
        ExpectListing(text, deep);
        EXPECT_EQ(text.find("C:\\SUB\\ (") != std::string::npos, deep) << text;
    }
    // A clean directory says so.
    TempDir clean;
    clean.Write("QV.EXE", "x");
    sim::Machine m;
    m.MapDrive('D', clean.path());
    EXPECT_EQ(host_hidden::Listing(m, {'D'}, true), "D:\\ (" + clean.path() + "): nothing left out\n");
}

// Links back to a directory above them make no loop of the walk, and
// directories that several links reach are listed once: a chain of levels
// each reached by two links would otherwise be walked once per way down
// (2 to the power of the levels).
TEST(HiddenListing, LinksThatLoopOrMeetEndTheWalk) {
    TempDir d;
    ASSERT_EQ(symlink(".", (d / "A").c_str()), 0);
    ASSERT_EQ(symlink(".", (d / "B").c_str()), 0);
    const int levels = 12;
    for (int i = 0; i <= levels; ++i) d.MakeDirectory("L" + std::to_string(i));
    for (int i = 0; i < levels; ++i)
        for (const char* via : {"X", "Y"})
            ASSERT_EQ(symlink(("../L" + std::to_string(i + 1)).c_str(), (d / ("L" + std::to_string(i) + "/" + via)).c_str()), 0);
    ASSERT_EQ(symlink("..", (d / ("L" + std::to_string(levels) + "/BACK")).c_str()), 0);
    sim::Machine m;
    m.MapDrive('C', d.path());
    std::string text = host_hidden::Listing(m, {'C'}, true);
    for (const char* loop : {"  A: a symlink leading out of the drive", "  B: a symlink leading out of the drive",
                             "  BACK: a symlink leading out of the drive"})
        EXPECT_NE(text.find(loop), std::string::npos) << loop << "\n" << text;
    // One heading per host directory: the root and the levels.
    size_t headings = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        headings += text.compare(at, 3, "C:\\") == 0;
        if (text.find('\n', at) == std::string::npos) break;
    }
    EXPECT_EQ(headings, size_t(levels + 2)) << text;
}

#if defined(QVSETUP_BINARY) && defined(QVINSTALL_BINARY)
using testing_support::RunShell;

TEST(HiddenListing, TheWrappersListAndRunNothing) {
    TempDir d, start;
    MakeMixedDirectory(d);
    d.Write("QV.EXE", "x");
    start.Write("INSTALL.EXE", "x");
    auto before = d.List();
    struct Case {
        std::string command;
        bool deep;
    } cases[] = {
        {"'" QVSETUP_BINARY "' --directory '" + d.path() + "' --hidden </dev/null", false},
        {"cd '" + d.path() + "' && '" QVSETUP_BINARY "' --hidden /B </dev/null", false},
        {"cd '" + start.path() + "' && '" QVINSTALL_BINARY "' --drive C='" + d.path() + "' --hidden </dev/null", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string out;
        EXPECT_EQ(RunShell(c.command, &out), 0) << out;
        ExpectListing(out, c.deep);
        EXPECT_EQ(d.List(), before);  // nothing run, nothing written
    }
    // Two links to the directory itself: listed as leading out, and the
    // walk ends (the timeout only keeps a looping walk from hanging the test).
    TempDir loops;
    ASSERT_EQ(symlink(".", (loops / "A").c_str()), 0);
    ASSERT_EQ(symlink(".", (loops / "B").c_str()), 0);
    std::string listed;
    EXPECT_EQ(RunShell("cd '" + start.path() + "' && timeout 300 '" QVINSTALL_BINARY "' --drive C='" + loops.path() +
                           "' --hidden </dev/null",
                       &listed),
              0)
        << listed;
    EXPECT_NE(listed.find("  A: a symlink leading out of the drive"), std::string::npos) << listed;
    EXPECT_NE(listed.find("  B: a symlink leading out of the drive"), std::string::npos) << listed;
    // The installer's start disk is listed too, before the hard disks.
    std::string out;
    EXPECT_EQ(RunShell("cd '" + start.path() + "' && '" QVINSTALL_BINARY "' --hidden --drive E='" + d.path() + "'", &out), 0);
    EXPECT_EQ(out.find("A:\\ (" + start.path() + "): nothing left out\n"), 0u) << out;
    EXPECT_NE(out.find("E:\\ (" + d.path() + "):\n"), std::string::npos) << out;
}
#endif

}  // namespace
