// Faults the fuzz targets found, each kept as a regression test (the inputs
// themselves stay in fuzz/corpus/ and are run again by FuzzCorpus.*).
#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/install/install_fixture.h"
#include "tests/support/drive.h"

namespace {

using install_test::InstallTest;

// "1V\." named a directory 1V that was not there, and the simulated DOS took
// it for one that exists: INSTALL then went on with "Directory already
// exists." and failed on its first file (exit 3, "Creating README.DOC").
TEST(FuzzFindings, MakingADirectoryThroughDotNamesWhatIsThere) {
    sim::Machine m;
    testing_support::TempDir c;
    m.MapDrive('C', c.path());
    m.SetCurrentDrive('C');
    EXPECT_EQ(pc::DosMakeDirectory("C:1V\\.").value, pc::kDosPathNotFound);
    EXPECT_EQ(pc::DosMakeDirectory("C:\\NEW\\..").value, pc::kDosPathNotFound);
    EXPECT_TRUE(c.List().empty());
    c.MakeDirectory("QV");
    pc::DosResult existing = pc::DosMakeDirectory("C:\\QV\\.");
    EXPECT_FALSE(existing.ok);
    EXPECT_EQ(existing.value, pc::kDosAccessDenied);
}

TEST_F(InstallTest, DirectoryThroughDotOfNothingIsRefused) {
    m.QueueKeys("\r1V\\.\r\r");
    EXPECT_EQ(RunInstall(), 0) << m.console;
    EXPECT_NE(m.console.find("Error: Invalid directory path.\r\n"), std::string::npos);
    EXPECT_EQ(m.console.find("Directory already exists."), std::string::npos);
    ExpectInstalled(c / "QV");
}

}  // namespace
