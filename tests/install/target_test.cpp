// The target directory judged by what DOS makes of it: the source reached
// under another name, the root written in other ways, and paths in which
// QVSETUP would not run.
#include <dirent.h>
#include <unistd.h>

#include "product/spooler_path.h"
#include "tests/install/install_fixture.h"

namespace install_test {
namespace {

// A machine whose A: is the installation disk and whose C: is disk.
void WithDiskC(sim::Machine& machine, const testing_support::TempDir& disk, const std::string& installDisk) {
    qvinstall::Options options;
    options.drives = {{'C', disk.path()}};
    qvinstall::SetUpMachine(machine, installDisk, options);
}

const std::string kSame = "\x07\r\nError: The directory to copy FROM cannot be same as the directory to copy TO.\r\n";
const std::string kInvalid = "\x07\r\nError: Invalid directory path.\r\n";

TEST_F(InstallTest, TheSourceReachedUnderAnotherNameIsTheSource) {
    struct Case {
        const char* label;
        std::vector<std::pair<char, std::string>> drives;  // beside A:, relative to the disk's root ("" = the root)
        std::string start;                                  // A:'s host directory, relative to the disk's root
        const char* program;                                // where DOS says the installer is
        const char* keys;                                   // drive and directory
        uint8_t dosMajor;                                   // 2 has no unique temporary file (5Ah)
    } cases[] = {
        // cd hd/QV && qvinstall --drive C=hd, Enter, Enter.
        {"the start directory inside C:", {{'C', ""}}, "QV", "A:\\INSTALL.EXE", "\r\r", 5},
        {"the same on DOS 2", {{'C', ""}}, "QV", "A:\\INSTALL.EXE", "\r\r", 2},
        // Two drive letters overlapping, as with SUBST or a network drive.
        {"D: mapped on C:\\QV", {{'C', ""}, {'D', "QV"}}, "", "D:\\INSTALL.EXE", "\r\r", 5},
        {"two letters on one directory", {{'C', ""}, {'D', ""}}, "", "C:\\QV\\INSTALL.EXE", "d\r\r", 5},
        // A link on the host inside the drive.
        {"a symlink to C:\\QV", {{'C', ""}}, "", "C:\\QV\\INSTALL.EXE", "\r\\LINK\r", 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        testing_support::TempDir disk;
        disk.MakeDirectory("QV");
        for (const auto& f : ProductFiles()) disk.Write(std::string("QV/") + f.name, f.content);
        ASSERT_EQ(symlink("QV", (disk / "LINK").c_str()), 0);
        std::vector<std::string> before = ListOf(disk / "QV");
        sim::Machine fresh;
        qvinstall::Options options;
        for (const auto& d : k.drives) options.drives.push_back({d.first, d.second.empty() ? disk.path() : disk / d.second});
        std::string start = k.start.empty() ? a.path() : disk / k.start;
        qvinstall::SetUpMachine(fresh, start, options);
        fresh.SetProgram(k.program);
        fresh.SetDosVersion(k.dosMajor, 0);
        fresh.QueueKeys(std::string(k.keys) + "\x1b");
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), 4) << fresh.console;
        EXPECT_NE(fresh.console.find(kSame), std::string::npos) << fresh.console;
        for (const auto& f : ProductFiles()) EXPECT_EQ(disk.Read(std::string("QV/") + f.name), f.content) << f.name;
        // The marker file is gone.
        EXPECT_EQ(ListOf(disk / "QV"), before);
    }
}

TEST_F(InstallTest, WhereNoMarkerCanBeMadeTheNamesDosGivesAreCompared) {
    // A directory that takes no new file (read-only, full): C:\QV\..\QV is
    // still told to be C:\QV, and C:\OTHER is still another directory.
    for (const char* typed : {"\\QV\\..\\QV\r", "\\OTHER\r"}) {
        SCOPED_TRACE(typed);
        testing_support::TempDir disk;
        disk.MakeDirectory("QV");
        disk.MakeDirectory("OTHER");
        for (const auto& f : ProductFiles()) disk.Write(std::string("QV/") + f.name, f.content);
        sim::Machine fresh;
        WithDiskC(fresh, disk, a.path());
        fresh.SetProgram("C:\\QV\\INSTALL.EXE");
        fresh.FailNext(sim::FileOp::Create, "", pc::kDosAccessDenied);
        fresh.QueueKeys(std::string("\r") + typed + "\x1b");
        bool other = std::string(typed).find("OTHER") != std::string::npos;
        int status = sim::Run([] { return InstallMain(); });
        EXPECT_EQ(fresh.console.find(kSame) != std::string::npos, !other) << fresh.console;
        if (other) {
            EXPECT_EQ(status, 0) << fresh.console;
        } else {
            EXPECT_EQ(status, 4);
        }
        for (const auto& f : ProductFiles()) EXPECT_EQ(disk.Read(std::string("QV/") + f.name), f.content) << f.name;
    }
}

TEST_F(InstallTest, AnExistingDirectoryThatIsNotTheSourceTakesTheFilesAndNoMarker) {
    c.MakeDirectory("QV");
    c.Write("QV/MINE.TXT", "mine");
    m.QueueKeys("\r\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;
    EXPECT_EQ(Count("\r\nDirectory already exists.\r\n"), 1);
    ExpectInstalled(c / "QV");
    std::vector<std::string> expected = {"MINE.TXT"};
    for (const auto& f : ProductFiles()) expected.push_back(f.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListOf(c / "QV"), expected);
}

TEST_F(InstallTest, AFileOfTheMarksNameInTheSourceIsNotTheMark) {
    // DOS 2 gives the mark a fixed name; a file of that name left in the
    // installer's directory (by a run stopped there) does not make another
    // directory the source.  DOS 3 names the mark itself: the same holds
    // for a file in the source that happens to bear the name chosen.
    for (const char* stray : {"QVINST0.$$$", "QVINST1.$$$"}) {
        SCOPED_TRACE(stray);
        testing_support::TempDir disk, source;
        disk.MakeDirectory("QV");
        for (const auto& f : ProductFiles()) source.Write(f.name, f.content);
        source.Write(stray, "left by a run stopped before");
        sim::Machine fresh;
        WithDiskC(fresh, disk, source.path());
        fresh.SetDosVersion(2, 11);
        fresh.QueueKeys("\r\r");
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), 0) << fresh.console;
        EXPECT_EQ(fresh.console.find(kSame), std::string::npos);
        ExpectInstalled(disk / "QV");
        EXPECT_EQ(source.Read(stray), "left by a run stopped before");
    }
}

TEST_F(InstallTest, AMarkLeftByAStoppedCheckOfTheSourceIsRemovedByTheNextRun) {
    // INSTALL started as D:\INSTALL.EXE, D: a second letter on C:\QV, is
    // asked for C:\QV: its mark, made there to tell, is in the source
    // directory.  Cut after any DOS call, the next run (into C:\OTHER) leaves
    // the source holding the product files alone.
    bool completed = false;
    for (int n = 0; n < 200 && !completed; ++n) {
        SCOPED_TRACE("cut after DOS call " + std::to_string(n));
        testing_support::TempDir disk;
        disk.MakeDirectory("QV");
        for (const auto& f : ProductFiles()) disk.Write(std::string("QV/") + f.name, f.content);
        std::vector<std::string> before = ListOf(disk / "QV");
        for (const char* keys : {"\r\r\x1b", "\r\\OTHER\r"}) {
            sim::Machine fresh;
            qvinstall::Options options;
            options.drives = {{'C', disk.path()}, {'D', disk / "QV"}};
            qvinstall::SetUpMachine(fresh, a.path(), options);
            fresh.SetProgram("D:\\INSTALL.EXE");
            if (keys[1] == '\r') fresh.KillAfterDosCalls(n);
            fresh.QueueKeys(keys);
            CopyBuffer = 0;
            directoryExisted = false;
            int status = sim::Run([] { return InstallMain(); });
            if (keys[1] == '\r') completed = status != sim::kPowerCut;
            else EXPECT_EQ(status, 0) << fresh.console;
        }
        EXPECT_EQ(ListOf(disk / "QV"), before);
        ExpectInstalled(disk / "OTHER");
    }
    EXPECT_TRUE(completed);
}

TEST_F(InstallTest, ATargetThatIsAFileIsInvalidAndStaysAsItWas) {
    for (const char* typed : {"\r", "\\QV\\.\r", "\\QV\\..\\QV\r"}) {
        SCOPED_TRACE(typed);
        testing_support::TempDir disk;
        disk.Write("QV", "a file of the user's named QV");
        sim::Machine fresh;
        WithDiskC(fresh, disk, a.path());
        fresh.QueueKeys(std::string("\r") + typed + "\x1b");
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), 4) << fresh.console;
        EXPECT_NE(fresh.console.find(kInvalid), std::string::npos) << fresh.console;
        EXPECT_EQ(disk.List(), std::vector<std::string>{"QV"});
        EXPECT_EQ(disk.Read("QV"), "a file of the user's named QV");
    }
}

TEST_F(InstallTest, TheRootIsRefusedHoweverItIsWritten) {
    struct Case {
        const char* keys;        // typed over the default \QV
        const char* currentDir;  // C:'s current directory
    } cases[] = {
        {"\\.X\b\r", ""},       // \.
        {"\\..\r", ""},         // \..
        {"\\QV\\..\r", ""},     // \QV\..
        {".XY\b\b\r", ""},      // . with the root current
        {"..X\b\r", "QV"},      // .. from C:\QV
        {"QV\\..\r", ""},       // a relative path back to the root
        {"\\XY\b\b\r", ""},     // \ itself
        {"XYZ\b\b\b\r", ""},    // nothing: C: alone
        {"XYZ\b\b\b\r", "QV"},  // C: alone, with C:\QV current
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        testing_support::TempDir disk;
        disk.MakeDirectory("QV");
        disk.Write("README.DOC", "the user's own");
        sim::Machine fresh;
        WithDiskC(fresh, disk, a.path());
        fresh.SetCurrentDirectory('C', k.currentDir);
        fresh.QueueKeys(std::string("\r") + k.keys + "\x1b");
        EXPECT_EQ(sim::Run([] { return InstallMain(); }), 4) << fresh.console;
        EXPECT_NE(fresh.console.find(kInvalid), std::string::npos) << fresh.console;
        EXPECT_EQ(disk.List(), (std::vector<std::string>{"QV", "README.DOC"}));
        EXPECT_EQ(disk.Read("README.DOC"), "the user's own");
        EXPECT_TRUE(ListOf(disk / "QV").empty());
        EXPECT_EQ(fresh.CurrentDirectory('C'), k.currentDir);
    }
}

TEST_F(InstallTest, ADirectoryQvsetupCouldNotRunInIsInvalid) {
    // QVSETUP runs in a directory whose path ("C:\..." with the drive) has
    // at most kMaxSpoolerPathLength characters.
    ASSERT_EQ(kMaxSpoolerPathLength, 28);
    struct Case {
        std::string directory;  // typed
        const char* currentDir;
        bool accepted;
    } cases[] = {
        {"\\PROGRAMS\\PRINTING\\SPOOLERS\\QUORVEX", "", false},  // 37 characters with C:
        {"\\AAAAAAAA\\BBBBBBBB\\CCCCCCC", "", true},                // 28
        {"\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC", "", false},              // 29
        // Relative, from a deep current directory: judged where DOS arrives.
        {"QVX\b", "ABCDEFGH\\ABCDEFGH\\ABCDEF", false},              // C:\...\QV, 31
        {"..\\QV", "ABCDEFGH\\ABCDEFGH\\ABCDEF", true},              // C:\ABCDEFGH\ABCDEFGH\QV, 24
        {"..\\QUORVEXS", "ABCDEFGH\\ABCDEFGH\\ABCDEF", false},        // C:\ABCDEFGH\ABCDEFGH\QUORVEXS, 29
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.directory);
        testing_support::TempDir disk;
        for (const char* d : {"ABCDEFGH", "ABCDEFGH/ABCDEFGH", "ABCDEFGH/ABCDEFGH/ABCDEF", "AAAAAAAA",
                              "AAAAAAAA/BBBBBBBB"})
            disk.MakeDirectory(d);
        sim::Machine fresh;
        WithDiskC(fresh, disk, a.path());
        fresh.SetCurrentDirectory('C', k.currentDir);
        fresh.QueueKeys("\r" + k.directory + "\r\x1b");
        std::vector<std::string> deepest = ListOf(disk / "ABCDEFGH/ABCDEFGH/ABCDEF");
        std::vector<std::string> deeper = ListOf(disk / "ABCDEFGH/ABCDEFGH");
        int status = sim::Run([] { return InstallMain(); });
        if (!k.accepted) {
            // Nothing made for the refused directory is left, whether the
            // name was judged before or after DOS made it.
            EXPECT_EQ(ListOf(disk / "ABCDEFGH/ABCDEFGH/ABCDEF"), deepest);
            EXPECT_EQ(ListOf(disk / "ABCDEFGH/ABCDEFGH"), deeper);
            EXPECT_EQ(disk.List(), (std::vector<std::string>{"AAAAAAAA", "ABCDEFGH"}));
            EXPECT_EQ(ListOf(disk / "AAAAAAAA/BBBBBBBB"), std::vector<std::string>{});
        }
        if (k.accepted) {
            EXPECT_EQ(status, 0) << fresh.console;
            EXPECT_NE(fresh.console.find("installation complete"), std::string::npos);
        } else {
            EXPECT_EQ(status, 4) << fresh.console;
            EXPECT_NE(fresh.console.find(kInvalid), std::string::npos) << fresh.console;
            EXPECT_EQ(fresh.console.find("Copying files"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace install_test
