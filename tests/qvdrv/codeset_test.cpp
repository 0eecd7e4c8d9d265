// The character set of qvsetup's and qvinstall's screens follows the
// locale: code page 437 glyphs as UTF-8 where its codeset is UTF-8, ASCII
// stand-ins where it is not (LC_ALL=C, POSIX), as kelvan's report and every
// message do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/qvdrv/session.h"
#include "tests/support/drive.h"

#if defined(QVSETUP_BINARY) && defined(QVINSTALL_BINARY)
namespace {

using qvdrv_testing::Session;
using testing_support::TempDir;

bool AllAscii(const std::string& bytes, size_t* at) {
    for (size_t i = 0; i < bytes.size(); ++i)
        if (uint8_t(bytes[i]) >= 0x80) {
            *at = i;
            return false;
        }
    return true;
}

TEST(HostCodeset, ScreensAreUtf8OnlyWhereTheLocaleIs) {
    TempDir dir, disk;
    for (const auto& e : std::filesystem::directory_iterator(QVDRV_DEMO_DIR))
        std::filesystem::copy_file(e.path(), dir / e.path().filename().string());
    struct Locale {
        const char* name;
        bool utf8;
    };
    for (Locale locale : {Locale{"C.UTF-8", true}, Locale{"C", false}, Locale{"POSIX", false}}) {
        SCOPED_TRACE(locale.name);
        // QVSETUP's main screen, left with Esc then Y.
        {
            Session s(QVSETUP_BINARY, "", "--directory '" + dir.path() + "'", locale.name);
            ASSERT_TRUE(s.started());
            ASSERT_TRUE(s.WaitFor("Quorvex Setup Utility")) << s.output();
            ASSERT_TRUE(s.WaitFor("LASERPCL")) << s.output();
            s.Type("\x1b");
            ASSERT_TRUE(s.WaitFor("Exit WITHOUT SAVING")) << s.output();
            s.Type("y");
            EXPECT_EQ(s.Status(), 0) << s.output();
            size_t at = 0;
            if (locale.utf8) {
                EXPECT_NE(s.output().find("\xE2\x95\x91"), std::string::npos) << "the frame's double line";
            } else {
                EXPECT_TRUE(AllAscii(s.output(), &at)) << "byte " << int(uint8_t(s.output()[at])) << " at " << at;
            }
        }
        // INSTALL's first screen, which stays when it ends (here at once:
        // its start directory holds no product disk).
        {
            TempDir start;
            Session s(QVINSTALL_BINARY, "", "--drive C='" + disk.path() + "'", locale.name, start.path());
            ASSERT_TRUE(s.started());
            ASSERT_TRUE(s.WaitFor("Hard Disk Installation")) << s.output();
            s.Status();
            size_t at = 0;
            if (locale.utf8) {
                EXPECT_FALSE(AllAscii(s.output(), &at)) << "no glyph outside ASCII in UTF-8";
            } else {
                EXPECT_TRUE(AllAscii(s.output(), &at)) << "byte " << int(uint8_t(s.output()[at])) << " at " << at;
            }
        }
    }
}

}  // namespace
#endif
