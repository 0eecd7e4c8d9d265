// An update: the target directory holds the user's files of the product's
// names, which the copy replaces.  Whatever stops the copy (a disk that fills
// up, a power cut), no old file is lost: it is replaced only once its new
// copy is whole.
#include <sys/stat.h>

#include "tests/install/install_fixture.h"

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
        fresh.QueueKeys("\r\r");
        CopyBuffer = 0;
        directoryExisted = false;
        int status = sim::Run([] { return InstallMain(); });
        console = fresh.console;
        return status;
    }
    std::string console;
};

TEST_F(UpdateTest, ADiskThatFillsUpKeepsTheOldFilesNotYetReplaced) {
    std::vector<std::string> order = ReplacedNames();
    for (size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE("the disk full from " + order[k] + " on");
        testing_support::TempDir disk;
        MakeOldInstallation(disk);
        std::vector<std::string> before = ListOf(disk / "QV");
        // Every write into C:\QV from the k-th on stores nothing.
        EXPECT_EQ(Update(disk, {{sim::FileOp::Write, int(k), "\\QV\\", 0, 1L << 20, false}}), 3) << console;
        EXPECT_NE(console.find("\x07\r\nError: Writing " + order[k]), std::string::npos) << console;
        for (size_t j = 0; j < order.size(); ++j)
            EXPECT_EQ(disk.Read("QV/" + order[j]), j < k ? a.Read(order[j]) : OldContent(order[j])) << order[j];
        EXPECT_EQ(disk.Read("QV/PRNTSCRN.SPL"), OldContent("PRNTSCRN.SPL"));
        EXPECT_EQ(disk.Read("QV/MINE.TXT"), "mine");
        // Nothing of the copy lies about.
        EXPECT_EQ(ListOf(disk / "QV"), before);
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

}  // namespace
}  // namespace install_test
