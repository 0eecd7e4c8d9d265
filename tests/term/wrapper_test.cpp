// qvsetup's own options: what is the wrapper's, what goes on to QVSETUP as
// typed, and the usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/qvsetup_options.h"
#include "tests/support/drive.h"

namespace {

TEST(QvSetupOptions, TheWrappersOptionsAndQvsetupsSwitches) {
    testing_support::TempDir dir;
    const std::string d = dir.path();
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::vector<std::string> dos;
        std::string directory, bell, error;  // error: a part of the message
    } cases[] = {
        {{}, true, {}, "", "both", ""},
        {{"/B", "/f", "-H", "b"}, true, {"/B", "/f", "-H", "b"}, "", "both", ""},  // DOS switches as typed
        {{"--directory", d, "/B"}, true, {"/B"}, d, "both", ""},
        {{"--directory=" + d}, true, {}, d, "both", ""},
        {{"--bell", "flash", "--bell=sound"}, true, {}, "", "sound", ""},
        {{"--", "--version", d}, true, {"--version", d}, "", "both", ""},  // after --, all QVSETUP's
        {{"--version"}, true, {}, "", "both", ""},
        {{"--bogus"}, false, {}, "", "", "unknown option '--bogus'"},
        {{"--B"}, false, {}, "", "", "unknown option '--B'"},  // never half-read as /B
        {{"--directory"}, false, {}, "", "", "--directory needs a directory"},
        {{"--directory", d + "/missing"}, false, {}, "", "", "not a directory"},
        {{"--bell"}, false, {}, "", "", "--bell needs both, sound or flash"},
        {{"--bell=loud"}, false, {}, "", "", "--bell takes both, sound or flash, not 'loud'"},
        {{d}, false, {}, "", "", "use --directory " + d},  // a directory named as Linux tools take it
        {{"demo/sub"}, false, {}, "", "", "to work in that directory use --directory demo/sub"},
        {{"/x", "qv"}, true, {"/x", "qv"}, "", "both", ""},  // not directories: QVSETUP judges them
    };
    for (const Case& c : cases) {
        std::string all;
        for (const auto& a : c.args) all += a + " ";
        SCOPED_TRACE(all);
        qvsetup::Options o;
        std::string error;
        EXPECT_EQ(qvsetup::ParseOptions(c.args, &o, &error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(o.dos, c.dos);
            EXPECT_EQ(o.bell, c.bell);
            EXPECT_EQ(o.directory, c.directory);
            EXPECT_EQ(o.version, c.args == std::vector<std::string>{"--version"});
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

}  // namespace
