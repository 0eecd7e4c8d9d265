// qvinstall started away from the product disk: after INSTALL's own "Error:
// System file not found - README.DOC" it says where the disk is on this
// host: build/dist in a build tree, P/share/quorvex/dist in an installation
// under P, or both kinds when the program finds neither.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/drive.h"

#ifdef QVINSTALL_BINARY
namespace {

using testing_support::TempDir;

struct Outcome {
    int status;
    std::string out, err;
};

Outcome InstallIn(const TempDir& start, const std::string& program, const TempDir& disk) {
    std::string command = "cd '" + start.path() + "' && '" + program + "' --drive C='" + disk.path() +
                          "' </dev/null >'" + (disk / ".out") + "' 2>'" + (disk / ".err") + "'";
    int raw = std::system(command.c_str());
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, disk.Read(".out"), disk.Read(".err")};
    std::filesystem::remove(disk / ".out");
    std::filesystem::remove(disk / ".err");
    return r;
}

TEST(QvinstallAwayFromTheDisk, SaysWhereTheProductDiskIs) {
    // The program in the three places: a build tree (build/bin, beside
    // build/dist), an installation (P/bin, P/share/quorvex/dist), and a
    // place with neither.
    TempDir tree;
    std::filesystem::create_directories(tree / "bin");
    std::filesystem::copy_file(QVINSTALL_BINARY, tree / "bin/qvinstall");
    const std::string built = tree / "dist";
    std::filesystem::create_directories(built);
    testing_support::WriteFile(built + "/INSTALL.EXE", "MZ");
    TempDir prefix;
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::copy_file(QVINSTALL_BINARY, prefix / "bin/qvinstall");
    const std::string installed = prefix / "share/quorvex/dist";
    TempDir bare;
    std::filesystem::create_directories(bare / "bin");
    std::filesystem::copy_file(QVINSTALL_BINARY, bare / "bin/qvinstall");
    std::filesystem::create_directories(installed);
    testing_support::WriteFile(installed + "/INSTALL.EXE", "MZ");

    struct Case {
        std::string program;
        std::string told;
    };
    const Case cases[] = {
        {tree / "bin/qvinstall", "start qvinstall in the product disk's directory: cd " + built + "\n"},
        {prefix / "bin/qvinstall", "start qvinstall in the product disk's directory: cd " + installed + "\n"},
        {bare / "bin/qvinstall", "(build/dist in a build tree, share/quorvex/dist where it is installed, such as "
                                 "/usr/share/quorvex/dist)\n"},
    };
    for (const Case& c : cases) {
        TempDir start, disk;
        Outcome r = InstallIn(start, c.program, disk);
        EXPECT_EQ(r.status, 2) << c.program << ": " << r.err;
        EXPECT_NE(r.out.find("System file not found - README.DOC"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("qvinstall: " + start.path() + " is the floppy A: of the run"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << c.program << ": " << r.err;
        EXPECT_TRUE(disk.List().empty()) << "nothing is installed";
    }
}

}  // namespace
#endif
