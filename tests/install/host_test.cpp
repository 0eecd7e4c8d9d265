// qvinstall: its options, the machine it sets up, and a run of the program
// with keys on standard input.
#include <sys/wait.h>

#include <cstdio>

#include "tests/install/install_fixture.h"

namespace install_test {
namespace {

TEST(QvInstallOptions, DrivesAndErrors) {
    testing_support::TempDir x, y;
    qvinstall::Options o;
    std::string error;
    ASSERT_TRUE(qvinstall::ParseOptions({"--drive", "c=" + x.path(), "--drive=Z=" + y.path()}, &o, &error)) << error;
    ASSERT_EQ(o.drives.size(), 2u);
    EXPECT_EQ(o.drives[0].first, 'C');
    EXPECT_EQ(o.drives[1].first, 'Z');
    EXPECT_FALSE(o.help);
    ASSERT_TRUE(qvinstall::ParseOptions({"--help"}, &o, &error));
    EXPECT_TRUE(o.help);
    EXPECT_TRUE(o.drives.empty());

    const std::vector<std::vector<std::string>> bad = {
        {"--drive"},                                          // no value
        {"--drive", "A=" + x.path()},                         // the start directory's letter
        {"--drive", "B=" + x.path()},
        {"--drive", "C" + x.path()},                          // no '='
        {"--drive", "1=" + x.path()},
        {"--drive", "C=" + x.path() + "/missing"},
        {"--drive", "C=" + x.path(), "--drive", "c=" + y.path()},  // twice
        {"/B"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.back());
        error.clear();
        EXPECT_FALSE(qvinstall::ParseOptions(args, &o, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(QvInstallMachine, StartDirectoryIsDriveAAndOtherLettersAreMissing) {
    testing_support::TempDir start, disk;
    sim::Machine m;
    qvinstall::Options o;
    o.drives = {{'E', disk.path()}};
    qvinstall::SetUpMachine(m, start.path(), o);
    EXPECT_EQ(m.CurrentDrive(), 'A');
    EXPECT_EQ(m.DriveRoot('A'), start.path());
    EXPECT_TRUE(m.consoleToScreen);
    FindSourceDirectory();
    EXPECT_STREQ(sourcePath, "A:\\");
    EXPECT_NE(pc::DosGetFreeSpace(5).sectorsPerCluster, 0xFFFF);
    EXPECT_EQ(pc::DosGetFreeSpace(3).sectorsPerCluster, 0xFFFF);
    EXPECT_EQ(pc::DosGetFreeSpace(4).sectorsPerCluster, 0xFFFF);
}

#ifdef QVINSTALL_BINARY
using testing_support::RunShell;

TEST(QvInstallProgram, InstallsWithKeysFromStandardInput) {
    testing_support::TempDir start, disk;
    for (const auto& f : ProductFiles()) start.Write(f.name, f.content);
    std::string out;
    int status = RunShell("cd '" + start.path() + "' && printf 'e\\n\\\\TOOLS\\n' | " QVINSTALL_BINARY
                          " --drive E='" + disk.path() + "'",
                          &out);
    EXPECT_EQ(status, 0) << out;
    for (const auto& f : ProductFiles()) EXPECT_EQ(disk.Read(std::string("TOOLS/") + f.name), f.content) << f.name;
    EXPECT_NE(out.find("Quorvex installation complete."), std::string::npos) << out;
    // Into a pipe the installer's own bytes, code page 437.
    EXPECT_NE(out.find("\xd6\xc4\x10 Quorvex Version 1.3a Hard Disk Installation \x11"), std::string::npos) << out;

    // The input ends while the installer waits: its own status.
    out.clear();
    EXPECT_EQ(RunShell("cd '" + start.path() + "' && " QVINSTALL_BINARY " --drive E='" + disk.path() + "' </dev/null 2>&1",
                       &out),
              5);
    out.clear();
    EXPECT_EQ(RunShell(QVINSTALL_BINARY " --help", &out), 0);
    EXPECT_NE(out.find("--drive L=DIR"), std::string::npos);
    out.clear();
    // Usage errors: status 2, as other Linux tools; without any hard disk
    // the message names the option that gives one.
    EXPECT_EQ(RunShell(QVINSTALL_BINARY " --drive B=/ 2>&1", &out), 2);
    EXPECT_NE(out.find("qvinstall: "), std::string::npos);
    out.clear();
    EXPECT_EQ(RunShell("cd '" + start.path() + "' && " QVINSTALL_BINARY " </dev/null 2>&1", &out), 2);
    EXPECT_NE(out.find("--drive"), std::string::npos) << out;
}
#endif

}  // namespace
}  // namespace install_test
