// INSTALL over drives that hold what DOS cannot have: a target directory
// that is a symlink out of the drive, FIFOs and device links among the
// product files, case twins in the target, and a disk that stores nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/sim/machine.h"
#include "tests/install/install_fixture.h"
#include "tests/support/drive.h"
#include "tests/support/tree.h"

using testing_support::TempDir;

namespace {

bool IsLink(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct Install : install_test::InstallTest {
    TempDir outside;
    void SetUp() override { alarm(30); }
    void TearDown() override { alarm(0); }
};

TEST_F(Install, ATargetDirectoryThatIsASymlinkOutIsNotFollowed) {
    // \QV is a name DOS cannot make (the host's QV is in the way) nor use: the
    // installer refuses it and asks again.
    ASSERT_EQ(symlink(outside.path().c_str(), (c / "QV").c_str()), 0);
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), -1) << m.console;
    EXPECT_NE(m.console.find("Error: Invalid directory path."), std::string::npos) << m.console;
    EXPECT_TRUE(outside.List().empty()) << m.console;
    EXPECT_TRUE(IsLink(c / "QV"));
}

TEST_F(Install, FifosAndDeviceLinksAmongTheSourceFilesAreNotCopied) {
    ASSERT_EQ(mkfifo((a / "PIPE.DRV").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (a / "ZERO.DRV").c_str()), 0);
    ASSERT_EQ(symlink((outside / "X").c_str(), (a / "OUT.DRV").c_str()), 0);
    outside.Write("X", "outside");
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;
    ExpectInstalled(c / "QV");
    for (const char* n : {"PIPE.DRV", "ZERO.DRV", "OUT.DRV"}) EXPECT_FALSE(testing_support::FileExists(c / ("QV/" + std::string(n)))) << n;
}

TEST_F(Install, CaseTwinsInTheTargetAreNotLost) {
    c.MakeDirectory("QV");
    c.Write("QV/EPSON.DRV", "one");
    c.Write("QV/epson.drv", "two");
    m.QueueKeys("\r\r\r\r\r\r");
    int status = RunInstall();
    EXPECT_NE(status, 0) << m.console;
    EXPECT_NE(status, -1) << m.console;
    EXPECT_EQ(c.Read("QV/epson.drv"), "two");
    EXPECT_TRUE(testing_support::FileExists(c / "QV/EPSON.DRV"));
}

TEST_F(Install, CopyOnADiskThatStoresNothingEnds) {
    m.InjectFault({sim::FileOp::Write, 0, "", 0, 1L << 20, false});
    m.QueueKeys("\r\r");
    int status = RunInstall();
    EXPECT_NE(status, 0) << m.console;
    EXPECT_NE(status, -1) << m.console;
}

// A symlink in the target drive that leads back to its root or above (or to
// the directory that holds it) is no directory for DOS, in whatever position
// of the typed path it stands: before, the product files went into the root
// through it and the root's refusal was bypassed.  Each such path is
// refused as invalid, and nothing anywhere in the tree changes.
TEST_F(Install, LinksBackToTheRootOrAboveAreInvalidInEveryPositionOfTheTarget) {
    TempDir tree;
    tree.MakeDirectory("hd");
    tree.MakeDirectory("hd/QV");
    tree.MakeDirectory("hd/SUB");
    tree.Write("hd/README.DOC", "the user's own, in the root");
    char real[4096];
    ASSERT_TRUE(realpath((tree / "hd").c_str(), real));
    const std::pair<const char*, std::string> links[] = {
        {"hd/UP", ".."}, {"hd/UP3", "/"}, {"hd/DOT", "."}, {"hd/SUB/BACK", ".."},
        {"hd/QV/SELF", "."}, {"hd/ABS", real},
    };
    for (const auto& l : links) ASSERT_EQ(symlink(l.second.c_str(), (tree / l.first).c_str()), 0) << l.first;
    struct Typed {
        const char* directory;   // typed over the default
        const char* currentDir;  // C:'s current directory
    } typed[] = {
        {"\\UP", ""},          {"\\UP\\QV", ""},       {"\\UP3", ""},        {"\\UP3\\QV", ""},
        {"\\DOT", ""},         {"\\DOT\\QV", ""},      {"\\DOT\\DOT\\QV", ""}, {"\\SUB\\BACK", ""},
        {"\\SUB\\BACK\\QV", ""}, {"\\SUB\\BACK\\SUB", ""}, {"\\QV\\SELF", ""},   {"\\QV\\SELF\\NEW", ""},
        {"\\ABS", ""},         {"\\ABS\\QV", ""},      {"BACK", "SUB"},      {"BACK\\QV", "SUB"},
        {"UP", ""},            {"DOT\\SUB", ""},
    };
    for (const auto& t : typed) {
        SCOPED_TRACE(std::string(t.directory) + " from C:\\" + t.currentDir);
        testing_support::TreeSnapshot before = testing_support::SnapshotTree(tree.path());
        sim::Machine fresh;
        qvinstall::Options options;
        options.drives = {{'C', tree / "hd"}};
        qvinstall::SetUpMachine(fresh, a.path(), options);
        fresh.SetCurrentDirectory('C', t.currentDir);
        // Typed over the default \QV: its three characters blanked first.
        fresh.QueueKeys(std::string("\r") + "XXX\b\b\b" + t.directory + "\r\x1b");
        CopyBuffer = 0;
        directoryExisted = false;
        EXPECT_EQ(RunInstall(), 4) << fresh.console;
        EXPECT_NE(fresh.console.find("\x07\r\nError: Invalid directory path.\r\n"), std::string::npos) << fresh.console;
        EXPECT_EQ(fresh.console.find("Copying files"), std::string::npos) << fresh.console;
        EXPECT_EQ(testing_support::Changes(before, testing_support::SnapshotTree(tree.path())), "");
    }
}

// Installations that try to leave their drives, with the installation disk
// and the hard disk directories of a scratch tree: the target directory a
// symlink out, the target's files, the names its old files are moved aside
// to and the names of its marks symlinks out, and symlinks out, FIFOs and a
// /dev/zero link among the source's *.DRV.  Whatever each run does, every
// entry of the tree outside the two drives is as it was.
TEST_F(Install, NothingOutsideTheDrivesChanges) {
    struct Escape {
        const char* what;
        bool targetDirectory;                                     // hd/QV made with an old EPSON.DRV
        std::vector<std::pair<const char*, const char*>> links;  // name in the tree, target ("@": the tree)
        const char* fifo;                                         // a FIFO made in the tree, or null
    } escapes[] = {
        {"target directory a relative link out", false, {{"hd/QV", "../outside"}}, nullptr},
        {"target directory an absolute link out", false, {{"hd/QV", "@/outside/SUB"}}, nullptr},
        // Each of the target's names alone, so that every one is reached.
        {"a target file a link out", true, {{"hd/QV/README.DOC", "../../outside/TARGET"}}, nullptr},
        {"a target file a link to a FIFO out", true, {{"hd/QV/QV.QUE", "../../outside/PIPE"}}, nullptr},
        {"a target file a link to a directory out", true, {{"hd/QV/KELVAN.EXE", "../../outside/EMPTY"}}, nullptr},
        {"a target file a link to /dev/zero", true, {{"hd/QV/LASERJET.DRV", "/dev/zero"}}, nullptr},
        {"the old file's first name aside a link out", true, {{"hd/QV/EPSON.$O0", "../../outside/TARGET"}}, nullptr},
        {"the old file's names aside links out",
         true,
         {{"hd/QV/EPSON.$O0", "@/outside/READONLY.TXT"}, {"hd/QV/EPSON.$O1", "../../outside/SUB"}},
         nullptr},
        {"the mark's name a link out", true, {{"hd/QV/QVINST0.$$$", "../../outside/TARGET"}}, nullptr},
        {"source *.DRV",
         false,
         {{"a/OUT.DRV", "../outside/GENERIC.DRV"},
          {"a/OPIPE.DRV", "@/outside/PIPE"},
          {"a/ZERO.DRV", "/dev/zero"},
          {"a/DIR.DRV", "../outside/SUB"}},
         "a/PIPE.DRV"},
    };
    // DOS 2 has no temporary files: the mark is made under a name of its own.
    for (uint8_t dosMajor : {2, 5})
    for (const auto& e : escapes) {
        SCOPED_TRACE(std::string(e.what) + ", DOS " + std::to_string(dosMajor));
        testing_support::ScratchTree tree;
        std::string source = tree.Drive("a"), hd = tree.Drive("hd");
        for (const auto& f : install_test::ProductFiles()) tree.dir().Write(std::string("a/") + f.name, f.content);
        if (e.targetDirectory) {
            tree.dir().MakeDirectory("hd/QV");
            tree.dir().Write("hd/QV/EPSON.DRV", "old");
        }
        for (const auto& l : e.links)
            tree.Link(l.second[0] == '@' ? tree.path() + (l.second + 1) : l.second, l.first);
        if (e.fifo) {
            ASSERT_EQ(mkfifo((tree / e.fifo).c_str(), 0644), 0);
        }
        testing_support::TreeSnapshot before = tree.Snapshot();
        sim::Machine fresh;
        qvinstall::Options options;
        options.drives = {{'C', hd}};
        qvinstall::SetUpMachine(fresh, source, options);
        fresh.SetDosVersion(dosMajor, dosMajor == 2 ? 11 : 0);
        fresh.QueueKeys("\r\r\r\r\r\r");
        CopyBuffer = 0;
        directoryExisted = false;
        int status = RunInstall();
        EXPECT_EQ(tree.ChangesSince(before), "") << "status " << status << "\n" << fresh.console;
    }
}

}  // namespace
