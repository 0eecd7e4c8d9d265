// A drive is a sandbox: what DOS sees of a host directory holding symlinks
// out and in, FIFOs, links to devices, case twins and names DOS cannot have,
// and that nothing outside the drive is ever touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"
#include "tests/support/drive_c.h"
#include "tests/support/tree.h"

using testing_support::SnapshotTree;
using testing_support::TempDir;

namespace {

// The scratch tree: tree/outside holds what the drive must never reach,
// tree/hd is drive C:.
struct Sandbox : ::testing::Test {
    sim::Machine m;
    TempDir tree;
    // Built from tree, so it must stay declared after it: members are initialized in the order of
    // their declaration.
    std::string hd = tree / "hd";
    void SetUp() override {
        // A call that blocked would hang the test: end it instead.
        alarm(20);
        // A sibling of hd, so a single .. step from the drive's root would reach it.
        tree.MakeDirectory("outside");
        tree.MakeDirectory("hd");
        tree.MakeDirectory("hd/SUB");
        tree.Write("outside/SECRET.TXT", "secret");
        tree.Write("outside/QUORVEX.CFG", "outside record");
        tree.Write("hd/REAL.DRV", "real");
        tree.Write("hd/SUB/DEEP.DRV", "deep");
        // A relative target is resolved from the directory holding the link, so this one climbs
        // out of hd.
        Link("../outside/SECRET.TXT", "hd/OUT.CFG");
        Link("../outside/SECRET.TXT", "hd/QUORVEX.$$$");
        Link("../outside", "hd/QV");
        Link(tree / "hd/REAL.DRV", "hd/ABS.DRV");  // absolute, naming a file inside: seen as that file
        Link(tree / "outside/SECRET.TXT", "hd/ABSOUT.DRV");  // absolute, leading out
        Link("/dev/zero", "hd/ZERO.DRV");
        Link("REAL.DRV", "hd/IN.DRV");
        Link("../REAL.DRV", "hd/SUB/UP.DRV");
        Link("SUB", "hd/INDIR");
        // A host create that follows this link would make NOWHERE.DRV, so the link has to be
        // refused for creating as well as for reading.
        Link("NOWHERE.DRV", "hd/DANGLING.DRV");
        // Opening a FIFO can block until another process opens its other end; this is the kind of
        // call the alarm is there for.
        ASSERT_EQ(mkfifo((hd + "/PIPE.DRV").c_str(), 0644), 0);
        Link("PIPE.DRV", "hd/TOPIPE.DRV");
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s/SOCK.DRV", hd.c_str());
        // The skip returns from SetUp before the drive is mapped. The test body is then not run,
        // but TearDown still is and cancels the alarm.
        if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) GTEST_SKIP() << "no socket";
        // Closing the descriptor leaves the socket's entry in the directory, which is what the
        // tests need.
        close(s);
        m.MapDrive('C', hd);
        m.SetCurrentDrive('C');
    }
    // An alarm left pending would kill whichever later test is running in the same process.
    void TearDown() override { alarm(0); }
    void Link(const std::string& target, const std::string& at) {
        // A failed assertion returns from Link alone; SetUp carries on with its next line.
        ASSERT_EQ(symlink(target.c_str(), (tree / at).c_str()), 0) << at;
    }
    std::vector<std::string> Found(const char* pattern, uint16_t attributes = 0x10) {
        return testing_support::FoundNames(pattern, attributes);
    }
};

TEST_F(Sandbox, OnlyFilesAndDirectoriesInsideTheDriveAreSeen) {
    // A link that ends inside the drive is listed under its own name, and the other entries made
    // in SetUp are simply missing.
    EXPECT_EQ(Found("*.*"), (std::vector<std::string>{"ABS.DRV", "IN.DRV", "INDIR", "REAL.DRV", "SUB"}));
    EXPECT_EQ(Found("SUB\\*.*"), (std::vector<std::string>{".", "..", "DEEP.DRV", "UP.DRV"}));
    EXPECT_EQ(Found("INDIR\\*.*"), (std::vector<std::string>{".", "..", "DEEP.DRV", "UP.DRV"}));

    struct Case {
        const char* path;
        bool ok;
        // Error 2 means the last part of the path was not found, 3 that a directory on the way was
        // not. QV leads out, so anything below it gives 3.
        uint16_t error;
    } opens[] = {
        {"REAL.DRV", true, 0},         {"IN.DRV", true, 0},
        {"INDIR\\DEEP.DRV", true, 0},  {"SUB\\UP.DRV", true, 0},
        {"OUT.CFG", false, 2},         {"QUORVEX.$$$", false, 2},
        {"ABS.DRV", true, 0},          {"ABSOUT.DRV", false, 2},
        {"ZERO.DRV", false, 2},
        {"PIPE.DRV", false, 2},        {"TOPIPE.DRV", false, 2},
        {"SOCK.DRV", false, 2},        {"DANGLING.DRV", false, 2},
        {"QV\\SECRET.TXT", false, 3},  {"QV\\QUORVEX.CFG", false, 3},
        {"SUB\\..\\..\\outside\\SECRET.TXT", false, 3},
    };
    for (const auto& c : opens)
        for (uint8_t mode : {0, 1, 2}) {
            pc::DosResult r = pc::DosOpen(c.path, mode);
            EXPECT_EQ(r.ok, c.ok) << c.path << " mode " << int(mode);
            if (r.ok) {
                char buf[8] = {};
                // Mode 1 opens for writing only, so reading is tried with modes 0 and 2.
                if (mode != 1) {
                    EXPECT_GT(pc::DosRead(r.value, buf, 8).value, 0) << c.path;
                }
                pc::DosClose(r.value);
            } else {
                EXPECT_EQ(r.value, c.error) << c.path;
            }
            // Attributes have to agree with open: a name that cannot be opened must not be
            // reported as existing either.
            EXPECT_EQ(pc::DosGetAttributes(c.path).ok, c.ok) << c.path;
        }
    EXPECT_EQ(pc::DosChangeDirectory("QV").value, pc::kDosPathNotFound);
    EXPECT_TRUE(pc::DosChangeDirectory("INDIR").ok);
    // The current directory keeps the name it was reached by, not SUB, which the link points to.
    EXPECT_EQ(m.CurrentDirectory('C'), "INDIR");
}

// Whatever the calls, nothing outside the drive changes, and no host entry
// that DOS does not see is replaced or removed.
TEST_F(Sandbox, NoCallReachesOutsideOrDestroysWhatDosCannotSee) {
    auto before = SnapshotTree(tree.path());
    auto hiddenBefore = m.HiddenHostNames("C:\\");
    const char* hidden[] = {"OUT.CFG", "QUORVEX.$$$", "ABSOUT.DRV", "ZERO.DRV", "PIPE.DRV", "TOPIPE.DRV", "SOCK.DRV", "DANGLING.DRV", "QV"};
    for (const char* name : hidden) {
        std::string n = name;
        EXPECT_FALSE(pc::DosCreate(name, 0).ok) << name;
        // DOS does not see the name, yet the host entry occupies it, so even create-new has to
        // fail.
        EXPECT_FALSE(pc::DosCreateNew(name, 0).ok) << name;
        EXPECT_FALSE(pc::DosDelete(name).ok) << name;
        EXPECT_FALSE(pc::DosRename(name, "MOVED.DRV").ok) << name;
        // REAL.DRV is an ordinary visible file, so the refusal comes from the hidden target. Both
        // directions matter: one would move the hidden entry away, the other would replace it.
        EXPECT_FALSE(pc::DosRename("REAL.DRV", name).ok) << name;
        EXPECT_FALSE(pc::DosSetAttributes(name, 0x21).ok) << name;
        EXPECT_FALSE(pc::DosMakeDirectory(name).ok) << name;
        EXPECT_FALSE(pc::DosCreate(("QV\\" + n).c_str(), 0).ok) << name;
        EXPECT_FALSE(pc::DosMakeDirectory(("QV\\" + n).c_str()).ok) << name;
        EXPECT_FALSE(pc::DosRename("REAL.DRV", ("QV\\" + n).c_str()).ok) << name;
    }
    EXPECT_FALSE(pc::DosCreate("QV\\NEW.TXT", 0).ok);
    EXPECT_FALSE(pc::DosCreate("\\..\\outside\\NEW.TXT", 0).ok);
    // The snapshots cover the whole tree, hd included, so this also shows that REAL.DRV survived
    // the refused renames.
    EXPECT_EQ(testing_support::Changes(before, SnapshotTree(tree.path())), "");
    EXPECT_EQ(m.HiddenHostNames("C:\\"), hiddenBefore);

    // What DOS does see it changes as DOS would, inside the drive only.
    pc::DosResult h = pc::DosOpen("IN.DRV", 2);
    ASSERT_TRUE(h.ok);
    // The four bytes cover all of "real", so the file behind the link now reads "link".
    EXPECT_EQ(pc::DosWrite(h.value, "link", 4).value, 4);
    pc::DosClose(h.value);
    EXPECT_EQ(tree.Read("hd/REAL.DRV"), "link");
    // Creating over a link empties the file it names and does not put a new file in the link's
    // place.
    EXPECT_TRUE(pc::DosCreate("SUB\\UP.DRV", 0).ok);
    EXPECT_EQ(tree.Read("hd/REAL.DRV"), "");
    auto after = SnapshotTree(tree.path());
    // REAL.DRV has changed by now, so only entries whose path starts with outside are compared.
    for (const auto& e : before)
        if (e.first.rfind("outside", 0) == 0) {
            EXPECT_EQ(after[e.first], e.second) << e.first;
        }
}

TEST_F(Sandbox, HiddenHostNamesSayWhy) {
    tree.Write("hd/long-name.drv", "x");
    tree.Write("hd/GENERIC.DRV", "upper");
    tree.Write("hd/generic.drv", "lower");
    std::map<std::string, std::string> why;
    // Collected in a map, so the order in which the names are reported does not matter.
    for (const auto& e : m.HiddenHostNames("C:\\")) why[e.first] = e.second;
    // Where a link leads is judged before what it names: ZERO.DRV is reported as leading out, not
    // as a device, while TOPIPE.DRV stays inside and is described by its target.
    std::map<std::string, std::string> expected = {
        {"ABSOUT.DRV", "a symlink leading out of the drive"},
        {"DANGLING.DRV", "a symlink to nothing"},
        {"OUT.CFG", "a symlink leading out of the drive"},
        {"PIPE.DRV", "a FIFO"},
        {"QUORVEX.$$$", "a symlink leading out of the drive"},
        {"QV", "a symlink leading out of the drive"},
        {"SOCK.DRV", "a socket"},
        {"TOPIPE.DRV", "a symlink to a FIFO"},
        {"ZERO.DRV", "a symlink leading out of the drive"},
        {"generic.drv", "a case twin of GENERIC.DRV"},
        {"long-name.drv", "not an 8.3 name"},
    };
    EXPECT_EQ(why, expected);
}

// A directory of the drive may itself be the drive: the drive's own
// directory given as a symlink is followed (the user chose it).
TEST_F(Sandbox, TheDrivesOwnDirectoryMayBeASymlink) {
    Link("hd", "drive");
    m.MapDrive('D', tree / "drive");
    pc::DosResult h = pc::DosOpen("D:\\REAL.DRV", 0);
    ASSERT_TRUE(h.ok);
    pc::DosClose(h.value);
    // Following the link to the drive's own directory does not loosen the rule within it: QV still
    // leads out of D:.
    EXPECT_FALSE(pc::DosOpen("D:\\QV\\SECRET.TXT", 0).ok);
}

// A fixture with a plain drive, free of the links and special files that Sandbox sets up, so
// searches and hidden-name counts depend only on what each test writes.
struct Twins : testing_support::DriveC {};

// Case twins: DOS sees one of them, can read it, and no call changes either.
TEST_F(Twins, OneIsSeenAndNeitherCanBeChangedOrLost) {
    struct Pair {
        const char* first;
        const char* second;
        // The host name expected to win. A twin spelt in capitals wins whether it was written
        // first, as GENERIC.DRV, or second, as QUORVEX.CFG. With neither in capitals Generic.drv
        // wins, which is also first in byte order.
        const char* seen;
        const char* dosName;
    } pairs[] = {
        {"GENERIC.DRV", "generic.drv", "GENERIC.DRV", "GENERIC.DRV"},
        {"Quorvex.CFG", "QUORVEX.CFG", "QUORVEX.CFG", "QUORVEX.CFG"},
        {"Generic.drv", "generic.DRV", "Generic.drv", "GENERIC.DRV"},
    };
    for (const auto& p : pairs) {
        TempDir here;
        m.MapDrive('C', here.path());
        // Each twin's text contains its own host name, so the text read back tells which of the
        // two was opened.
        here.Write(p.first, std::string("one ") + p.first);
        here.Write(p.second, std::string("two ") + p.second);
        auto before = here.List();
        uint8_t dta[43] = {};
        pc::DosSetFindData(dta);
        ASSERT_TRUE(pc::DosFindFirst("*.*", 0).ok);
        EXPECT_STREQ(reinterpret_cast<char*>(dta + pc::kFindName), p.dosName);
        EXPECT_FALSE(pc::DosFindNext().ok) << "twins are one name to DOS";
        pc::DosResult h = pc::DosOpen(p.dosName, 0);
        ASSERT_TRUE(h.ok);
        char buf[40] = {};
        // One byte less than the zeroed buffer holds, so the text stays terminated for the
        // comparison below.
        pc::DosRead(h.value, buf, sizeof buf - 1);
        pc::DosClose(h.value);
        EXPECT_EQ(here.Read(p.seen), buf);
        // The rename onto the twins' name needs a source that has no twin itself, and this file
        // supplies it.
        char temporary[80] = "C:\\";
        pc::DosResult t = pc::DosCreateTemporary(temporary, 0);
        ASSERT_TRUE(t.ok);
        pc::DosClose(t.value);
        std::string made = temporary + 3;
        // The calls all run, in order, before any result is checked. Opening for reading is left
        // out because that is allowed.
        pc::DosResult refused[] = {
            pc::DosOpen(p.dosName, 1), pc::DosOpen(p.dosName, 2),   pc::DosCreate(p.dosName, 0),
            pc::DosDelete(p.dosName),  pc::DosRename(p.dosName, "OTHER.DRV"),
            pc::DosRename(made.c_str(), p.dosName), pc::DosSetAttributes(p.dosName, 0x21),
        };
        for (const auto& r : refused) {
            EXPECT_FALSE(r.ok) << p.first;
            // Access denied, not file not found: DOS does see the name, it just may not change it.
            EXPECT_EQ(r.value, pc::kDosAccessDenied) << p.first;
        }
        EXPECT_EQ(pc::DosCreateNew(p.dosName, 0).value, pc::kDosFileExists);
        // That the temporary file can still be deleted shows the refused rename left it in place,
        // and removing it lets the listing equal the first one.
        EXPECT_TRUE(pc::DosDelete(made.c_str()).ok);
        EXPECT_EQ(here.List(), before);
        EXPECT_EQ(here.Read(p.first), std::string("one ") + p.first);
        EXPECT_EQ(here.Read(p.second), std::string("two ") + p.second);
    }
}

// Host names in UTF-8 show as their code page 437 form; names DOS stores
// with such bytes are UTF-8 on the host; names without a form are invisible.
TEST_F(Twins, HostNamesAreReadAsCodePage437) {
    dir.Write("caf\xC3\xA9.DRV", "utf-8");   // café
    dir.Write("caf\xE9.DRV", "latin-1");     // not UTF-8
    dir.Write("\xE2\x82\xAC.DRV", "euro");   // € has no code page 437 form
    dir.Write("my prn.DRV", "blank");
    dir.Write("LONGNAMEXY.DRV", "long");
    uint8_t dta[43] = {};
    pc::DosSetFindData(dta);
    ASSERT_TRUE(pc::DosFindFirst("*.DRV", 0).ok);
    // The two host bytes C3 A9 become the single byte 82h. The plain letters are raised to
    // capitals, but the accented one stays small.
    EXPECT_STREQ(reinterpret_cast<char*>(dta + pc::kFindName), "CAF\x82.DRV");
    EXPECT_FALSE(pc::DosFindNext().ok);
    pc::DosResult h = pc::DosOpen("caf\x82.drv", 0);
    ASSERT_TRUE(h.ok);
    pc::DosClose(h.value);
    h = pc::DosCreate("\x82t\x82.DRV", 0);
    ASSERT_TRUE(h.ok);
    pc::DosClose(h.value);
    // The same conversion backwards: each 82h is stored as C3 A9, and only the t between them is
    // raised.
    EXPECT_TRUE(dir.Exists("\xC3\xA9T\xC3\xA9.DRV"));
    std::map<std::string, std::string> why;
    for (const auto& e : m.HiddenHostNames("C:")) why[e.first] = e.second;
    EXPECT_EQ(why["caf\xE9.DRV"], "not UTF-8");
    EXPECT_EQ(why["\xE2\x82\xAC.DRV"], "a character code page 437 lacks");
    EXPECT_EQ(why["my prn.DRV"], "not an 8.3 name");
    EXPECT_EQ(why["LONGNAMEXY.DRV"], "not an 8.3 name");
    // The count shows that the names with a DOS form, those starting or ending in the accented
    // letter, are not reported as hidden.
    EXPECT_EQ(why.size(), 4u);
}

// The drive's view of a directory is kept between calls; whatever the host
// changes in between is seen by the very next call.
TEST_F(Twins, HostChangesAreSeenAtOnce) {
    // Changes follow each other within moments, 200 times over, so a kept view that relied on
    // coarse host times would be likely to show a stale answer.
    for (int i = 0; i < 200; ++i) {
        std::string name = "F" + std::to_string(i) + ".drv";
        std::string dos = "F" + std::to_string(i) + ".DRV";
        dir.Write(name, "x");
        EXPECT_TRUE(pc::DosGetAttributes(dos.c_str()).ok) << name;
        // Removed behind DOS's back, straight after a call that saw the file.
        unlink((dir / name).c_str());
        EXPECT_EQ(pc::DosOpen(dos.c_str(), 0).value, pc::kDosFileNotFound) << name;
        dir.Write(name, "x");
        // A link to a file outside the drive, under a name of its own: for i = 0 it is SF0.drv.
        ASSERT_EQ(symlink("/etc/passwd", (dir / ("S" + name)).c_str()), 0);
        unlink((dir / name).c_str());
        // The name comes back as a FIFO, so seeing that an entry exists is not enough; its kind
        // has to be looked at again.
        ASSERT_EQ(mkfifo((dir / name).c_str(), 0644), 0);
        EXPECT_EQ(pc::DosOpen(dos.c_str(), 0).value, pc::kDosFileNotFound) << name;
        EXPECT_EQ(pc::DosOpen(("S" + dos).c_str(), 0).value, pc::kDosFileNotFound) << name;
    }
    dir.MakeDirectory("D");
    EXPECT_EQ(pc::DosGetAttributes("D").value, 0x10);
    rmdir((dir / "D").c_str());
    dir.Write("D", "now a file");
    // The same name has turned from a directory, 0x10, into an ordinary file, 0x20.
    EXPECT_EQ(pc::DosGetAttributes("D").value, 0x20);
}

}  // namespace
