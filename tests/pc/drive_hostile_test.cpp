// The drive layer against hosts that try harder: each kind of fault the
// sandbox guards against, met in its other forms -- symlink chains, ways
// that leave the drive and come back, absolute symlinks, a directory swapped
// for a symlink between calls, moves across directories, a file deleted
// while open, case twins under wildcards, DOS's device names and the "."
// and ".." entries a search for directories finds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"

using testing_support::TempDir;

namespace {

struct Hostile : ::testing::Test {
    sim::Machine m;
    TempDir tree;
    std::string hd = tree / "hd";
    void SetUp() override {
        alarm(20);  // a call that blocked would hang the test
        tree.MakeDirectory("outside");
        tree.MakeDirectory("hd");
        tree.MakeDirectory("hd/SUB");
        tree.Write("outside/SECRET.TXT", "secret");
        tree.Write("hd/REAL.DRV", "real");
        tree.Write("hd/SUB/DEEP.DRV", "deep");
        m.MapDrive('C', hd);
        m.SetCurrentDrive('C');
    }
    void TearDown() override { alarm(0); }
    void Link(const std::string& target, const std::string& at) {
        ASSERT_EQ(symlink(target.c_str(), (tree / at).c_str()), 0) << at;
    }
    std::string ReadDos(const char* path) { return testing_support::ReadThroughDos(path); }
    std::vector<std::string> Found(const char* pattern, uint16_t attributes = 0x10) {
        return testing_support::FoundNames(pattern, attributes);
    }
};

// A symlink is what it names when its whole way, however it goes, ends
// inside the drive; otherwise it does not exist for DOS.  Each way is tried
// for reading and through a write, and nothing outside ever changes.
TEST_F(Hostile, SymlinksAreWhatTheyNameWhereverTheirWayGoesIfItEndsInside) {
    char real[4096];
    ASSERT_TRUE(realpath(hd.c_str(), real));
    std::string abs = real;  // the drive's directory as the kernel names it
    Link("CHAIN2.DRV", "hd/CHAIN1.DRV");                    // relative chain
    Link("SUB/../REAL.DRV", "hd/CHAIN2.DRV");
    Link("../hd/REAL.DRV", "hd/BACK.DRV");                   // out and back in
    Link("../../hd/SUB/DEEP.DRV", "hd/SUB/BACK2.DRV");
    Link(abs + "/REAL.DRV", "hd/ABS.DRV");                    // absolute, inside
    Link(abs + "/SUB", "hd/ABSDIR");                          // ... a directory, as a path component
    Link(abs + "/ABS.DRV", "hd/ABSCHAIN.DRV");                // absolute to absolute
    Link(abs + "//SUB/./../REAL.DRV", "hd/ABSODD.DRV");       // untidy, but inside
    Link("ABSDIR/DEEP.DRV", "hd/VIADIR.DRV");                 // relative through an absolute one
    Link("../outside/SECRET.TXT", "hd/OUT.DRV");              // out
    Link(abs + "/../outside/SECRET.TXT", "hd/ABSOUT.DRV");    // absolute, through the drive and out
    Link(tree / "outside/SECRET.TXT", "hd/ABSOUT2.DRV");
    Link("../hdx/REAL.DRV", "hd/NEAR.DRV");                   // a name like the drive's, outside
    Link("OUT.DRV", "hd/OUTCHAIN.DRV");                       // a chain whose end is out
    Link("LOOP2.DRV", "hd/LOOP1.DRV");
    Link("LOOP1.DRV", "hd/LOOP2.DRV");
    Link(abs + "/..", "hd/ABSUP");                            // the drive's parent
    tree.MakeDirectory("hdx");
    tree.Write("hdx/REAL.DRV", "near");
    struct Case {
        const char* path;
        const char* content;  // nullptr: not found
    } cases[] = {
        {"CHAIN1.DRV", "real"},        {"BACK.DRV", "real"},          {"SUB\\BACK2.DRV", "deep"},
        {"ABS.DRV", "real"},           {"ABSDIR\\DEEP.DRV", "deep"},  {"ABSCHAIN.DRV", "real"},
        {"ABSODD.DRV", "real"},        {"VIADIR.DRV", "deep"},        {"ABSDIR\\..\\REAL.DRV", "real"},
        {"OUT.DRV", nullptr},          {"ABSOUT.DRV", nullptr},       {"ABSOUT2.DRV", nullptr},
        {"NEAR.DRV", nullptr},         {"OUTCHAIN.DRV", nullptr},     {"LOOP1.DRV", nullptr},
        {"ABSUP\\hdx\\REAL.DRV", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Not found: the file (2), or for ABSUP\... the directory (3).
        uint16_t error = std::string(c.path).rfind("ABSUP", 0) == 0 ? 3 : 2;
        EXPECT_EQ(ReadDos(c.path), c.content ? c.content : "error " + std::to_string(error));
        EXPECT_EQ(pc::DosGetAttributes(c.path).ok, c.content != nullptr);
    }
    EXPECT_EQ(Found("ABSDIR\\*.*", 0), (std::vector<std::string>{"BACK2.DRV", "DEEP.DRV"}));
    // Writes through a link that stays inside land inside; the others write nothing.
    for (const char* p : {"BACK.DRV", "ABSCHAIN.DRV", "OUT.DRV", "ABSOUT.DRV", "ABSOUT2.DRV", "NEAR.DRV", "OUTCHAIN.DRV"}) {
        pc::DosResult h = pc::DosCreate(p, 0);
        if (h.ok) {
            EXPECT_EQ(pc::DosWrite(h.value, p, 3).value, 3);
            pc::DosClose(h.value);
        }
    }
    EXPECT_EQ(tree.Read("hd/REAL.DRV"), "ABS");
    EXPECT_EQ(tree.Read("outside/SECRET.TXT"), "secret");
    EXPECT_EQ(tree.Read("hdx/REAL.DRV"), "near");
    EXPECT_FALSE(pc::DosCreate("ABSUP\\hdx\\NEW.DRV", 0).ok);
    EXPECT_FALSE(tree.Exists("hdx/NEW.DRV"));
}

// A symlink to a directory that holds it -- the drive's own directory or one
// on the way down to the link -- would give DOS a tree that loops
// (C:\UP\UP\UP and on) or a second root inside the first; DOS has
// neither.  Such a link is judged by the directory it reaches (device and
// inode), whatever its text says, and does not exist for DOS, as a link
// leading out; links to other directories of the drive stay what they name.
TEST_F(Hostile, LinksBackToTheDrivesDirectoryOrAboveAreNotThere) {
    char real[4096];
    ASSERT_TRUE(realpath(hd.c_str(), real));
    std::string abs = real;
    tree.MakeDirectory("hd/SUB/DEEPER");
    tree.MakeDirectory("hd/OTHER");
    const char* const back[][2] = {
        {"..", "hd/UP"},              // above the drive's directory
        {"/", "hd/UP3"},              // the host's root
        {".", "hd/DOT"},              // the drive's directory itself
        {"..", "hd/SUB/BACK"},        // the drive's directory, from below
        {"../..", "hd/SUB/DEEPER/BACK2"},
        {"..", "hd/SUB/DEEPER/UPSUB"},  // a directory above the link, not the root
        {".", "hd/SUB/SELF"},
        {"../SUB", "hd/SUB/SELF2"},
        {"", "hd/ABSROOT"},           // the drive's directory by its absolute path
        {"/SUB", "hd/SUB/ABSSELF"},
        {"/..", "hd/ABSUP2"},
    };
    for (const auto& b : back) {
        std::string target = b[0];
        bool absolute = std::string(b[1]).find("ABS") != std::string::npos;
        Link(absolute ? abs + target : target, b[1]);
    }
    Link("../OTHER", "hd/SUB/TOOTHER");  // a sibling: seen
    Link("SUB/DEEPER", "hd/DOWN");       // below: seen
    for (const auto& b : back) {
        std::string dos = std::string(b[1]).substr(3);
        for (char& c : dos)
            if (c == '/') c = '\\';
        SCOPED_TRACE(dos);
        EXPECT_FALSE(pc::DosChangeDirectory(dos.c_str()).ok);
        EXPECT_FALSE(pc::DosGetAttributes(dos.c_str()).ok);
        EXPECT_FALSE(pc::DosCreate((dos + "\\NEW.DRV").c_str(), 0).ok);
        EXPECT_FALSE(pc::DosMakeDirectory(dos.c_str()).ok);
        EXPECT_FALSE(pc::DosMakeDirectory((dos + "\\QV").c_str()).ok);
        std::string parent = dos.find('\\') == std::string::npos ? "" : dos.substr(0, dos.rfind('\\') + 1);
        std::string name = dos.substr(parent.size());
        std::vector<std::string> found = Found((parent + "*.*").c_str());
        EXPECT_EQ(std::count(found.begin(), found.end(), name), 0);
        bool listed = false;
        for (const auto& h : m.HiddenHostNames("C:\\" + parent))
            if (h.first == name) listed = h.second.find("a symlink leading out of the drive") == 0;
        EXPECT_TRUE(listed) << "not listed as leading out";
    }
    EXPECT_TRUE(pc::DosChangeDirectory("\\SUB\\TOOTHER").ok);
    EXPECT_TRUE(pc::DosChangeDirectory("\\DOWN").ok);
    pc::DosChangeDirectory("\\");
    EXPECT_EQ(ReadDos("DOWN\\..\\REAL.DRV"), "real");
    EXPECT_EQ(tree.List(), (std::vector<std::string>{"hd", "outside"}));
    EXPECT_FALSE(tree.Exists("hd/SUB/NEW.DRV"));
    EXPECT_FALSE(tree.Exists("hd/NEW.DRV"));
    EXPECT_FALSE(tree.Exists("hd/QV"));
}

// The kernel may refuse a ".." on a way beneath the drive with EAGAIN when a
// rename anywhere on the system races it; DOS must not see that as "not
// found".  Renames run in another thread, outside the drive, while ways out
// and back in are read again and again.
TEST_F(Hostile, WaysBackInHoldWhileRenamesHappenElsewhere) {
    Link("../../hd/SUB/DEEP.DRV", "hd/SUB/BACK2.DRV");
    Link("../hd/REAL.DRV", "hd/BACK.DRV");
    tree.Write("outside/A", "a");
    std::atomic<bool> stop{false};
    std::string a = tree / "outside/A", b = tree / "outside/B";
    std::thread renamer([&] {
        while (!stop) {
            rename(a.c_str(), b.c_str());
            rename(b.c_str(), a.c_str());
        }
    });
    int wrong = 0;
    std::string first;
    for (int i = 0; i < 3000; ++i) {
        std::string deep = ReadDos("SUB\\BACK2.DRV"), real = ReadDos("BACK.DRV");
        if (deep != "deep" || real != "real") {
            if (!wrong++) first = deep + " / " + real;
        }
    }
    stop = true;
    renamer.join();
    EXPECT_EQ(wrong, 0) << "reads that failed while renames ran, the first: " << first;
}

// Between two calls a directory is swapped for a symlink (or the other way
// round): every call finds its way anew, so the swap never leads out.
TEST_F(Hostile, ADirectorySwappedForASymlinkBetweenCalls) {
    EXPECT_EQ(ReadDos("SUB\\DEEP.DRV"), "deep");
    ASSERT_EQ(rename((hd + "/SUB").c_str(), (tree / "hd/OLD").c_str()), 0);
    Link("../outside", "hd/SUB");
    EXPECT_EQ(ReadDos("SUB\\SECRET.TXT"), "error 3");
    EXPECT_FALSE(pc::DosCreate("SUB\\NEW.TXT", 0).ok);
    EXPECT_FALSE(pc::DosChangeDirectory("SUB").ok);
    EXPECT_FALSE(tree.Exists("outside/NEW.TXT"));
    ASSERT_EQ(unlink((hd + "/SUB").c_str()), 0);
    Link("OLD", "hd/SUB");  // now one that stays inside
    EXPECT_EQ(ReadDos("SUB\\DEEP.DRV"), "deep");
    // The current directory swapped while DOS stands in it.
    ASSERT_TRUE(pc::DosChangeDirectory("SUB").ok);
    ASSERT_EQ(unlink((hd + "/SUB").c_str()), 0);
    Link("../outside", "hd/SUB");
    EXPECT_EQ(ReadDos("SECRET.TXT"), "error 3");
    EXPECT_FALSE(pc::DosCreate("NEW.TXT", 0).ok);
    EXPECT_FALSE(tree.Exists("outside/NEW.TXT"));
}

// Moves across directories, a file deleted while open, a name spelt in
// mixed case on the host and names given with trailing blanks.
TEST_F(Hostile, MovesDeletesAndNamesAsDosTakesThem) {
    EXPECT_TRUE(pc::DosRename("SUB\\DEEP.DRV", "MOVED.DRV").ok);
    EXPECT_EQ(tree.Read("hd/MOVED.DRV"), "deep");
    EXPECT_TRUE(pc::DosRename("MOVED.DRV", "SUB\\BACK.DRV").ok);
    EXPECT_EQ(tree.Read("hd/SUB/BACK.DRV"), "deep");
    Link("../outside", "hd/OUT");
    EXPECT_FALSE(pc::DosRename("REAL.DRV", "OUT\\REAL.DRV").ok);
    EXPECT_FALSE(pc::DosRename("OUT\\SECRET.TXT", "STOLEN.TXT").ok);
    EXPECT_EQ(tree.Read("outside/SECRET.TXT"), "secret");
    EXPECT_EQ(tree.Read("hd/REAL.DRV"), "real");

    // Deleted while open: the handle reads on, the name is gone (DOS
    // without SHARE lets it be deleted).
    pc::DosResult h = pc::DosOpen("REAL.DRV", 0);
    ASSERT_TRUE(h.ok);
    EXPECT_TRUE(pc::DosDelete("REAL.DRV").ok);
    char buf[8];
    EXPECT_EQ(pc::DosRead(h.value, buf, 8).value, 4);
    EXPECT_TRUE(pc::DosClose(h.value).ok);
    EXPECT_EQ(pc::DosOpen("REAL.DRV", 0).value, pc::kDosFileNotFound);

    // "Note.txt" is NOTE.TXT: created again it is emptied, not twinned.
    tree.Write("hd/Note.txt", "note");
    EXPECT_EQ(Found("*.TXT"), (std::vector<std::string>{"NOTE.TXT"}));
    EXPECT_EQ(ReadDos("note.TXT"), "note");
    h = pc::DosCreate("NOTE.TXT", 0);
    ASSERT_TRUE(h.ok);
    pc::DosClose(h.value);
    EXPECT_FALSE(tree.Exists("hd/NOTE.TXT"));
    EXPECT_EQ(tree.Read("hd/Note.txt"), "");
    // Trailing blanks are no part of a name; a trailing dot is an empty extension.
    tree.Write("hd/NOEXT", "none");
    EXPECT_EQ(ReadDos("NOTE.TXT  "), "");
    EXPECT_EQ(ReadDos("NOEXT."), "none");
    EXPECT_EQ(Found("NOEXT."), (std::vector<std::string>{"NOEXT"}));
}

// Case twins under wildcards: each DOS name is found once, as the one seen.
TEST_F(Hostile, CaseTwinsAreFoundOnceWhateverThePattern) {
    tree.Write("hd/GENERIC.DRV", "upper");
    tree.Write("hd/generic.drv", "lower");
    tree.Write("hd/Generic.Drv", "mixed");
    tree.Write("hd/sub/x", "");  // "sub" beside SUB: a directory twin
    for (const char* pattern : {"*.*", "*.DRV", "GENERIC.*", "G*.D*", "????????.???", "generic.drv"}) {
        SCOPED_TRACE(pattern);
        std::vector<std::string> names = Found(pattern, 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "GENERIC.DRV"), 1);
    }
    EXPECT_EQ(Found("S*.*"), (std::vector<std::string>{"SUB"}));
    EXPECT_EQ(ReadDos("GENERIC.DRV"), "upper");
}

// DOS takes CON, PRN, AUX, NUL, CLOCK$, COM1-4 and LPT1-3 for its devices in
// any directory and with any extension: no call makes, opens, replaces or
// removes a host file for one of them (DOSBox sends ECHO X>PRN.DRV to the
// printer and makes no file).
TEST_F(Hostile, DeviceNamesNeverReachAHostFile) {
    tree.Write("hd/PRN.DRV", "host file");
    tree.Write("hd/SUB/CON", "host file");
    const char* devices[] = {"PRN", "prn.drv", "PRN.DRV", "SUB\\CON", "NUL.CFG", "CLOCK$", "AUX.X", "COM1",
                             "com2", "COM3.DRV", "COM4.TXT", "LPT1", "LPT2.TXT", "lpt3.drv", "CON"};
    for (const char* name : devices) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(pc::DosOpen(name, 0).ok);
        EXPECT_FALSE(pc::DosOpen(name, 2).ok);
        EXPECT_FALSE(pc::DosCreate(name, 0).ok);
        EXPECT_FALSE(pc::DosCreateNew(name, 0).ok);
        EXPECT_FALSE(pc::DosDelete(name).ok);
        EXPECT_FALSE(pc::DosRename("REAL.DRV", name).ok);
        EXPECT_FALSE(pc::DosRename(name, "MOVED.DRV").ok);
    }
    EXPECT_EQ(tree.Read("hd/PRN.DRV"), "host file");
    EXPECT_EQ(tree.Read("hd/SUB/CON"), "host file");
    EXPECT_EQ(tree.Read("hd/REAL.DRV"), "real");
    EXPECT_FALSE(tree.Exists("hd/PRN"));
    EXPECT_FALSE(tree.Exists("hd/MOVED.DRV"));
    // A directory may have such a name, as DOSBox makes one (MD PRN); a
    // file in it is an ordinary file.
    EXPECT_TRUE(pc::DosMakeDirectory("LPT2").ok);
    pc::DosResult f = pc::DosCreate("LPT2\\A.DRV", 0);
    EXPECT_TRUE(f.ok);
    if (f.ok) pc::DosClose(f.value);
    EXPECT_TRUE(tree.Exists("hd/LPT2/A.DRV"));
    // Names that only begin like a device are ordinary.
    for (const char* name : {"PRNX.DRV", "CONFIG.SYS", "COM5", "LPT4.DRV", "NULL", "COM0", "LPT0.DRV", "CLOCK.DRV"}) {
        pc::DosResult h = pc::DosCreate(name, 0);
        EXPECT_TRUE(h.ok) << name;
        if (h.ok) pc::DosClose(h.value);
    }
}

// A subdirectory's search for directories begins with "." and ".." where
// the pattern matches them, as DOS's does; the root has neither, nor does a
// search for files.
TEST_F(Hostile, DotEntriesAsDosFindsThem) {
    tree.MakeDirectory("hd/SUB/INNER");
    struct Case {
        const char* pattern;
        uint16_t attributes;
        std::vector<std::string> names;
    } cases[] = {
        {"SUB\\*.*", 0x10, {".", "..", "DEEP.DRV", "INNER"}},
        {"SUB\\*", 0x10, {".", "..", "INNER"}},
        {"SUB\\*.DRV", 0x10, {"DEEP.DRV"}},
        {"SUB\\*.*", 0, {"DEEP.DRV"}},
        {"SUB\\INNER\\*.*", 0x10, {".", ".."}},
        {"*.*", 0x10, {"REAL.DRV", "SUB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Found(c.pattern, c.attributes), c.names);
    }
    uint8_t dta[43] = {};
    pc::DosSetFindData(dta);
    ASSERT_TRUE(pc::DosFindFirst("SUB\\*.*", 0x10).ok);
    EXPECT_EQ(dta[pc::kFindAttribute], 0x10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dta + pc::kFindName)), ".");
}

// DOS's current directory holds at most 63 characters: a change to a
// deeper directory is refused rather than answered cut short by 47h.
TEST_F(Hostile, NoCurrentDirectoryDeeperThanDosCanTell) {
    std::vector<std::string> levels;  // "DIRNAME1", "DIRNAME1\DIRNAME2", ...: 9 k - 1 characters
    for (int depth = 0; depth < 8; ++depth) {
        levels.push_back((levels.empty() ? "" : levels.back() + "\\") + "DIRNAME" + char('1' + depth));
        ASSERT_TRUE(pc::DosMakeDirectory(levels.back().c_str()).ok) << levels.back();
    }
    ASSERT_EQ(levels[6].size(), 62u);
    ASSERT_EQ(levels[7].size(), 71u);
    EXPECT_EQ(pc::DosChangeDirectory(levels[7].c_str()).value, pc::kDosPathNotFound);
    EXPECT_EQ(m.CurrentDirectory('C'), "");
    // The limit's two sides: 63 characters taken (and told whole by 47h), 64 not.
    char buffer[64];
    const struct {
        std::string path;
        bool taken;
    } ends[] = {{levels[5] + "\\ABCDE.EXT", true}, {levels[5] + "\\ABCDEF.EXT", false}};
    for (const auto& e : ends) {
        ASSERT_TRUE(pc::DosMakeDirectory(e.path.c_str()).ok) << e.path;
        EXPECT_EQ(pc::DosChangeDirectory(("\\" + e.path).c_str()).ok, e.taken) << e.path.size() << " characters";
        ASSERT_TRUE(pc::DosGetCurrentDirectory(0, buffer).ok);
        EXPECT_EQ(std::string(buffer), e.taken ? e.path : "") << e.path.size() << " characters";
        ASSERT_TRUE(pc::DosChangeDirectory("\\").ok);
    }
    ASSERT_EQ(ends[0].path.size(), 63u);
    ASSERT_TRUE(pc::DosChangeDirectory(levels[6].c_str()).ok);
    ASSERT_TRUE(pc::DosGetCurrentDirectory(0, buffer).ok);
    EXPECT_EQ(std::string(buffer), levels[6]);
    // One level deeper from there is too deep as well; a file there is still reached.
    EXPECT_EQ(pc::DosChangeDirectory("DIRNAME8").value, pc::kDosPathNotFound);
    EXPECT_EQ(m.CurrentDirectory('C'), levels[6]);
    pc::DosResult h = pc::DosCreate("DIRNAME8\\F.TXT", 0);
    EXPECT_TRUE(h.ok);
    if (h.ok) pc::DosClose(h.value);
}

// Searches live in their find data, as on DOS: two areas search on side by
// side, a new search in an area ends the one it held (so a program that
// leaves its searches unfinished keeps one per area, however many it
// starts), and an area that never held a search finds nothing next.
TEST_F(Hostile, EachFindDataAreaHoldsItsOwnSearch) {
    for (const char* n : {"A.DRV", "B.DRV", "C.DRV"}) tree.Write(std::string("hd/SUB/") + n, "x");
    uint8_t one[43] = {}, two[43] = {};
    auto name = [](const uint8_t* d) { return std::string(reinterpret_cast<const char*>(d + pc::kFindName)); };
    pc::DosSetFindData(one);
    ASSERT_TRUE(pc::DosFindFirst("SUB\\*.DRV", 0).ok);
    EXPECT_EQ(name(one), "A.DRV");
    pc::DosSetFindData(two);
    ASSERT_TRUE(pc::DosFindFirst("*.DRV", 0).ok);
    EXPECT_EQ(name(two), "REAL.DRV");
    pc::DosSetFindData(one);
    ASSERT_TRUE(pc::DosFindNext().ok);
    EXPECT_EQ(name(one), "B.DRV");
    pc::DosSetFindData(two);
    EXPECT_FALSE(pc::DosFindNext().ok);
    // Started anew in the first area: from the start, again and again.
    pc::DosSetFindData(one);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(pc::DosFindFirst("SUB\\*.DRV", 0).ok);
        ASSERT_EQ(name(one), "A.DRV");
    }
    for (const char* next : {"B.DRV", "C.DRV", "DEEP.DRV"}) {
        ASSERT_TRUE(pc::DosFindNext().ok);
        EXPECT_EQ(name(one), next);
    }
    EXPECT_FALSE(pc::DosFindNext().ok);
    uint8_t fresh[43] = {};
    pc::DosSetFindData(fresh);
    EXPECT_FALSE(pc::DosFindNext().ok);
}

}  // namespace
