// An update: the target directory holds the user's files of the product's
// names, which the copy replaces.  Whatever stops the copy (a disk that fills
// up, a power cut), no old file is lost: it is replaced only once its new
// copy is whole.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/install/install_fixture.h"
#include "tests/support/tree.h"

namespace install_test {
namespace {

// The names the copy replaces on an update, in its order (the spool file is
// kept).
std::vector<std::string> ReplacedNames() {
    std::vector<std::string> names;
    for (const auto& f : ProductFiles())
        if (std::string(f.name) != "PRNTSCRN.SPL") names.push_back(f.name);
    return names;
}

std::string OldContent(const std::string& name) { return "the user's old " + name; }

// C:\QV as an earlier installation left it, with a file of the user's own.
void MakeOldInstallation(const testing_support::TempDir& disk) {
    disk.MakeDirectory("QV");
    for (const auto& f : ProductFiles()) disk.Write("QV/" + std::string(f.name), OldContent(f.name));
    disk.Write("QV/MINE.TXT", "mine");
}

// Every entry below root as the scratch-tree snapshot records it (bytes,
// mode, hard links, link targets, times of files), but for the times of
// directories: a run that makes and removes a file of its own there changes
// nothing else.
testing_support::TreeSnapshot Contents(const std::string& root) {
    testing_support::TreeSnapshot all = testing_support::SnapshotTree(root);
    for (auto& e : all)
        if (e.second.rfind("dir", 0) == 0) e.second = e.second.substr(0, e.second.find(" changed"));
    return all;
}

nlink_t Links(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

class UpdateTest : public InstallTest {
protected:
    // One update of disk's C:\QV with the faults (and, when cutAfter is not
    // negative, the power cut after that many DOS calls).
    int Update(const testing_support::TempDir& disk, const std::vector<sim::Fault>& faults, int cutAfter = -1) {
        sim::Machine fresh;
        qvinstall::Options options;
        options.drives = {{'C', disk.path()}};
        qvinstall::SetUpMachine(fresh, a.path(), options);
        for (const auto& f : faults) fresh.InjectFault(f);
        if (cutAfter >= 0) fresh.KillAfterDosCalls(cutAfter);
        fresh.SetDosVersion(dosMajor, dosMajor == 2 ? 11 : 0);
        fresh.QueueKeys("\r\r");
        CopyBuffer = 0;
        directoryExisted = false;
        int status = sim::Run([] { return InstallMain(); });
        console = fresh.console;
        return status;
    }
    std::string console;
    uint8_t dosMajor = 5;
};

TEST_F(UpdateTest, ADiskThatFillsUpKeepsTheOldFilesNotYetReplaced) {
    // The first write into C:\QV is the mark of the test for the source
    // directory; then each replacement writes two things, its note of the
    // move and the new file: the disk may fill up at either.
    std::vector<std::string> order = ReplacedNames();
    for (size_t k = 0; k < order.size(); ++k) {
        for (int atData = 0; atData < 2; ++atData) {
            SCOPED_TRACE("the disk full from " + order[k] + (atData ? "'s new copy" : "'s note") + " on");
            testing_support::TempDir disk;
            MakeOldInstallation(disk);
            std::vector<std::string> before = ListOf(disk / "QV");
            // Every write into C:\QV from that one on stores nothing.
            EXPECT_EQ(Update(disk, {{sim::FileOp::Write, 1 + int(2 * k) + atData, "\\QV\\", 0, 1L << 20, false}}), 3)
                << console;
            std::string step = atData ? "Writing " : "Creating ";
            EXPECT_NE(console.find("\x07\r\nError: " + step + order[k]), std::string::npos) << console;
            for (size_t j = 0; j < order.size(); ++j)
                EXPECT_EQ(disk.Read("QV/" + order[j]), j < k ? a.Read(order[j]) : OldContent(order[j])) << order[j];
            EXPECT_EQ(disk.Read("QV/PRNTSCRN.SPL"), OldContent("PRNTSCRN.SPL"));
            EXPECT_EQ(disk.Read("QV/MINE.TXT"), "mine");
            // Nothing of the copy lies about.
            EXPECT_EQ(ListOf(disk / "QV"), before);
        }
    }
}

TEST_F(UpdateTest, StoppedAfterAnyDosCallNoOldFileIsLost) {
    // Each replaced file holds its old content or its new one; or, stopped
    // while its new copy was written, the old one waits beside it as
    // NAME.$O0.  The user's own files are untouched.
    bool completed = false;
    for (int n = 0; n < 400 && !completed; ++n) {
        SCOPED_TRACE("power cut after DOS call " + std::to_string(n));
        testing_support::TempDir disk;
        MakeOldInstallation(disk);
        int status = Update(disk, {}, n);
        completed = status != sim::kPowerCut;
        for (const std::string& name : ReplacedNames()) {
            std::string aside = "QV/" + name.substr(0, name.find('.')) + ".$O0";
            bool oldKept = (disk.Exists("QV/" + name) && disk.Read("QV/" + name) == OldContent(name)) ||
                           (disk.Exists(aside) && disk.Read(aside) == OldContent(name));
            bool replaced = disk.Exists("QV/" + name) && disk.Read("QV/" + name) == a.Read(name);
            EXPECT_TRUE(oldKept || replaced) << name;
            if (completed) {
                EXPECT_TRUE(replaced) << name;
            }
        }
        EXPECT_EQ(disk.Read("QV/PRNTSCRN.SPL"), OldContent("PRNTSCRN.SPL"));
        EXPECT_EQ(disk.Read("QV/MINE.TXT"), "mine");
    }
    ASSERT_TRUE(completed);
}

TEST_F(UpdateTest, FilesDosWouldNotReplaceStayAsTheyWere) {
    // A read-only old file or a directory of a product file's name: its
    // creation fails as it always did, and nothing is moved.
    struct Case {
        const char* label;
        std::function<void(const testing_support::TempDir&)> make;
    } cases[] = {
        {"a read-only QV.EXE", [](const testing_support::TempDir& d) { chmod((d / "QV/QV.EXE").c_str(), 0444); }},
        {"a directory QV.EXE",
         [](const testing_support::TempDir& d) {
             std::remove((d / "QV/QV.EXE").c_str());
             d.MakeDirectory("QV/QV.EXE");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing_support::TempDir disk;
        MakeOldInstallation(disk);
        c.make(disk);
        std::vector<std::string> before = ListOf(disk / "QV");
        EXPECT_EQ(Update(disk, {}), 3);
        EXPECT_NE(console.find("\x07\r\nError: Creating QV.EXE"), std::string::npos) << console;
        EXPECT_EQ(ListOf(disk / "QV"), before);
        if (std::string(c.label).find("read-only") != std::string::npos) {
            EXPECT_EQ(disk.Read("QV/QV.EXE"), OldContent("QV.EXE"));
        }
    }
}

TEST_F(UpdateTest, WhereAnOldFileCannotBeSetAsideTheCopyStopsThereAndNothingChanges) {
    // The target's README.DOC is a hard link to the installation disk's own:
    // an old file emptied in place would empty the source too.  Each way of
    // keeping the old file from being moved aside stops the copy at
    // README.DOC, the first file, with its creation's error (exit 3), and
    // leaves both directories as they were.
    struct Case {
        const char* label;
        std::function<void(const testing_support::TempDir&)> make;
        std::vector<sim::Fault> faults;
    } cases[] = {
        {"C:\\QV takes no new name and no rename (write-protected)", nullptr,
         {{sim::FileOp::Create, 0, "\\QV\\", pc::kDosAccessDenied, -1, false},
          {sim::FileOp::Rename, 0, "\\QV\\", pc::kDosAccessDenied, -1, false}}},
        {"README.$O0 to README.$O9 all taken",
         [](const testing_support::TempDir& d) {
             for (char n = '0'; n <= '9'; ++n) d.Write(std::string("QV/README.$O") + n, std::string("mine ") + n);
         },
         {}},
        {"every name of INSTALL's own files taken by the user's",
         [](const testing_support::TempDir& d) {
             for (char n = '0'; n <= '9'; ++n) d.Write(std::string("QV/QVINST") + n + ".$$$", std::string("mine ") + n);
         },
         {}},
    };
    for (uint8_t major : {2, 5})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ", DOS " + std::to_string(major));
        dosMajor = major;
        testing_support::TempDir disk;
        MakeOldInstallation(disk);
        std::remove((disk / "QV/README.DOC").c_str());
        ASSERT_EQ(link((a / "README.DOC").c_str(), (disk / "QV/README.DOC").c_str()), 0);
        if (c.make) c.make(disk);
        testing_support::TreeSnapshot target = Contents(disk.path()), source = Contents(a.path());
        EXPECT_EQ(Update(disk, c.faults), 3) << console;
        const std::string tail = "\x07\r\nError: Creating README.DOC ";
        EXPECT_EQ(console.substr(console.size() - std::min(console.size(), tail.size())), tail) << console;
        EXPECT_EQ(testing_support::Changes(target, Contents(disk.path())), "");
        EXPECT_EQ(testing_support::Changes(source, Contents(a.path())), "");
        EXPECT_EQ(a.Read("README.DOC"), "Read me first.\r\n");
    }
}

TEST_F(UpdateTest, AnOldFileThatIsAHardLinkToTheSourceIsReplacedAndTheSourceKept) {
    testing_support::TempDir disk;
    MakeOldInstallation(disk);
    std::remove((disk / "QV/README.DOC").c_str());
    ASSERT_EQ(link((a / "README.DOC").c_str(), (disk / "QV/README.DOC").c_str()), 0);
    std::vector<std::string> before = ListOf(disk / "QV");
    EXPECT_EQ(Update(disk, {}), 0) << console;
    EXPECT_EQ(a.Read("README.DOC"), "Read me first.\r\n");
    EXPECT_EQ(disk.Read("QV/README.DOC"), "Read me first.\r\n");
    // The target's is a file of its own now, the source's link gone with the old name.
    EXPECT_EQ(Links(a / "README.DOC"), 1u);
    EXPECT_EQ(ListOf(disk / "QV"), before);
}

// The user's own files beside an old installation, named as INSTALL's are
// (an old file's place aside, INSTALL's work files, one of them a record's
// start with no valid check): none is INSTALL's, and each stays as it is.
const std::pair<const char*, std::string> kUsersLookalikes[] = {
    {"QV/QV.$O1", "the user's QV.$O1"},
    {"QV/QVINST1.$$$", "the user's QVINST1.$$$"},
    {"QV/QVINST2.$$$", std::string("QVINSTA\x1A", 8) + std::string(36, '\0')},
};

TEST_F(UpdateTest, KilledAfterAnyDosCallTheNextRunPutsBackOrFinishes) {
    // An update cut after each of its DOS calls, then run again: stopped at
    // its first copy (a source file that does not open), the second run has
    // put back whatever the first one set aside, so each product name holds
    // its old file or its new one, never another's (QV.EXE's old file and
    // QV.QUE's share the names QV.$O?); run to its end, every name holds the
    // new file.  Either way nothing of INSTALL's is left beside them.
    for (uint8_t major : {2, 5}) {
        dosMajor = major;
        bool completed = false;
        for (int n = 0; n < 600 && !completed; ++n) {
            for (bool secondCompletes : {false, true}) {
                SCOPED_TRACE("DOS " + std::to_string(major) + ", cut after DOS call " + std::to_string(n) +
                             (secondCompletes ? ", run again to its end" : ", run again and stopped"));
                testing_support::TempDir disk;
                MakeOldInstallation(disk);
                for (const auto& f : kUsersLookalikes) disk.Write(f.first, f.second);
                std::vector<std::string> before = ListOf(disk / "QV");
                completed = Update(disk, {}, n) != sim::kPowerCut;
                std::vector<sim::Fault> stop;
                if (!secondCompletes) stop.push_back({sim::FileOp::Open, 0, "A:\\README.DOC", 2, -1, false});
                int second = Update(disk, stop);
                EXPECT_EQ(second, secondCompletes ? 0 : 3) << console;
                for (const std::string& name : ReplacedNames()) {
                    std::string now = disk.Exists("QV/" + name) ? disk.Read("QV/" + name) : "(missing)";
                    if (secondCompletes) EXPECT_EQ(now, a.Read(name)) << name;
                    else EXPECT_TRUE(now == OldContent(name) || now == a.Read(name)) << name << ": " << now;
                }
                EXPECT_EQ(disk.Read("QV/PRNTSCRN.SPL"), OldContent("PRNTSCRN.SPL"));
                EXPECT_EQ(disk.Read("QV/MINE.TXT"), "mine");
                for (const auto& f : kUsersLookalikes) EXPECT_EQ(disk.Read(f.first), f.second) << f.first;
                EXPECT_EQ(ListOf(disk / "QV"), before);
                EXPECT_TRUE(ListOf(a.path()).size() == ProductFiles().size()) << "the source holds a stray";
            }
        }
        EXPECT_TRUE(completed) << "the update never ran to its end";
    }
}

TEST_F(UpdateTest, AnOldFileChangedAfterAStoppedUpdateIsNotPutBack) {
    // The first run is cut once README.DOC is aside (its note made and the
    // rename done); the user then writes into README.$O0.  The note no
    // longer proves that file to be the one set aside: the next run leaves
    // it as the user's, and installs README.DOC anew.
    int cut = -1;
    for (int n = 0; n < 200 && cut < 0; ++n) {
        testing_support::TempDir disk;
        MakeOldInstallation(disk);
        ASSERT_EQ(Update(disk, {}, n), sim::kPowerCut) << "the update ended before README.DOC was aside";
        if (disk.Exists("QV/README.$O0") && !disk.Exists("QV/README.DOC")) cut = n;
    }
    ASSERT_GE(cut, 0);
    testing_support::TempDir disk;
    MakeOldInstallation(disk);
    ASSERT_EQ(Update(disk, {}, cut), sim::kPowerCut);
    disk.Write("QV/README.$O0", "the user's own words, written since");
    EXPECT_EQ(Update(disk, {}), 0) << console;
    EXPECT_EQ(disk.Read("QV/README.$O0"), "the user's own words, written since");
    for (const std::string& name : ReplacedNames()) EXPECT_EQ(disk.Read("QV/" + name), a.Read(name)) << name;
    std::vector<std::string> expected = ListOf(disk / "QV");
    for (const auto& f : expected) EXPECT_EQ(f.find("QVINST"), std::string::npos) << "left: " << f;
}

}  // namespace
}  // namespace install_test
