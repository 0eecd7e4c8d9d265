// INSTALL over drives that hold what DOS cannot have: a target directory
// that is a symlink out of the drive, FIFOs and device links among the
// product files, case twins in the target, and a disk that stores nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pc/sim/machine.h"
#include "tests/install/install_fixture.h"
#include "tests/support/drive.h"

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

}  // namespace
