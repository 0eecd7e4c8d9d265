// qvsetup in a directory where nothing can be saved (the directory cannot
// take a file, or its Quorvex.CFG is read-only): one line says so before the
// first screen, and Enter goes on, any other key stops with nothing changed;
// --read-only goes on unasked.  Where a save can be made, nothing is asked.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/qvdrv/session.h"
#include "tests/support/drive.h"

#ifdef QVSETUP_BINARY
namespace {

using qvdrv_testing::Session;
using testing_support::TempDir;

// Every file of a directory with its bytes and mode.
std::map<std::string, std::pair<std::string, unsigned>> Snapshot(const std::string& directory) {
    std::map<std::string, std::pair<std::string, unsigned>> files;
    for (const auto& e : std::filesystem::directory_iterator(directory)) {
        struct stat st;
        stat(e.path().c_str(), &st);
        files[e.path().filename()] = {testing_support::ReadFile(e.path()), unsigned(st.st_mode)};
    }
    return files;
}

void CopyDemo(const TempDir& dir) {
    for (const auto& e : std::filesystem::directory_iterator(QVDRV_DEMO_DIR))
        std::filesystem::copy_file(e.path(), dir / e.path().filename().string());
}

const char kScreen[] = "Quorvex Setup Utility";
const char kExitPrompt[] = "Exit WITHOUT SAVING";

// Leaves QVSETUP's main screen without saving: Esc, then Y at its prompt.
void LeaveWithoutSaving(Session& s) {
    ASSERT_TRUE(s.WaitFor(kScreen)) << s.output();
    s.Type("\x1b");
    ASSERT_TRUE(s.WaitFor(kExitPrompt)) << s.output();
    s.Type("y");
}

TEST(QvsetupReadOnly, ANonWritableConfigurationIsToldBeforeTheFirstScreen) {
    struct Case {
        const char* options;
        const char* key;  // typed at the question; "" when none is asked
        int status;
        const char* told;
    };
    const Case cases[] = {
        {"", "q", 4, "Enter goes on read-only, any other key stops: "},
        {"", "\x1b", 4, "Enter goes on read-only, any other key stops: "},
        {"", "\r", 0, "Enter goes on read-only, any other key stops: "},
        {"--read-only", "", 0, "changes cannot be saved; going on read-only (--read-only)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " key " + std::to_string(c.key[0]));
        TempDir dir;
        CopyDemo(dir);
        for (const char* file : {"PRNTSCRN.SPL", "QV.QUE"}) dir.Write(file, 256, 0);
        dir.Write("Quorvex.CFG", std::string(186, '\x01'));
        chmod((dir / "Quorvex.CFG").c_str(), 0444);
        auto before = Snapshot(dir.path());
        Session s(QVSETUP_BINARY, "", std::string(c.options) + " --directory '" + dir.path() + "'");
        ASSERT_TRUE(s.started());
        const std::string line = "qvsetup: " + dir.path() + "/Quorvex.CFG is read-only: changes cannot be saved; ";
        ASSERT_TRUE(s.WaitFor(line)) << s.output();
        ASSERT_TRUE(s.WaitFor(c.told)) << s.output();
        // Said before the first screen: before any of its drawing.
        EXPECT_LT(s.output().find(c.told), s.output().find("\x1b[")) << s.output();
        if (*c.key) s.Type(c.key);
        if (c.status == 0) LeaveWithoutSaving(s);
        EXPECT_EQ(s.Status(), c.status) << s.output();
        if (c.status != 0) {
            EXPECT_NE(s.output().find("qvsetup: stopped; nothing was changed"), std::string::npos) << s.output();
            EXPECT_EQ(s.output().find(kScreen), std::string::npos) << "the screen was shown";
        }
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

TEST(QvsetupReadOnly, ADirectoryThatCannotTakeAFileIsToldBeforeAnythingIsDone) {
    TempDir dir;
    CopyDemo(dir);
    chmod(dir.path().c_str(), 0555);
    // Root writes any directory: the user who cannot is another one.
    std::string prefix;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null") != 0) {
            chmod(dir.path().c_str(), 0755);
            if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") FAIL() << "setpriv is missing";
            GTEST_SKIP() << "root, and no setpriv to run as another user";
        }
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    auto before = Snapshot(dir.path());
    Session s(QVSETUP_BINARY, prefix, "--directory '" + dir.path() + "'");
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.WaitFor("qvsetup: " + dir.path() +
                          " cannot be written (Permission denied): changes cannot be saved; Enter goes on "
                          "read-only, any other key stops: "))
        << s.output();
    s.Type("n");
    EXPECT_EQ(s.Status(), 4) << s.output();
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(Snapshot(dir.path()), before) << "nothing is made, not even the spool files";
}

TEST(QvsetupReadOnly, NothingIsAskedWhereSavesCanBeMade) {
    TempDir dir;
    CopyDemo(dir);
    Session s(QVSETUP_BINARY, "", "--directory '" + dir.path() + "'");
    ASSERT_TRUE(s.started());
    LeaveWithoutSaving(s);
    EXPECT_EQ(s.Status(), 0) << s.output();
    EXPECT_EQ(s.output().find("cannot be saved"), std::string::npos) << s.output();
}

}  // namespace
#endif
