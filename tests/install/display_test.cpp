// The installer's screen where the display is not 80-column text on page 0:
// the adapter's 80 x 25 text mode is set first and kept for the last screen.
#include <string>

#include "tests/install/install_fixture.h"

namespace install_test {
namespace {

TEST_F(InstallTest, GarbledDisplaysGetTheAdaptersTextModeAndKeepIt) {
    struct Case {
        const char* what;
        bool monochrome;
        uint8_t mode, columns, page;
        uint8_t after;  // the mode at the end; the columns are 80 and the page 0 when it changed
        bool changed;
        uint8_t rows = 25;  // 0 for an adapter that keeps no row count (0040:0084 = 0)
    } cases[] = {
        {"80 x 25 colour text", false, 3, 80, 0, 3, false},
        {"mode 2", false, 2, 80, 0, 2, false},
        {"monochrome text", true, 7, 80, 0, 7, false},
        {"40 columns", false, 1, 40, 0, 3, true},
        {"display page 2", false, 3, 80, 2, 3, true},
        {"graphics mode 13h", false, 0x13, 40, 0, 3, true},
        {"graphics mode 6 on a colour adapter", false, 6, 80, 0, 3, true},
        {"mode 3 with the monochrome bits: the BIOS writes it well", true, 3, 80, 0, 3, false},
        {"50 lines on a VGA", false, 3, 80, 0, 3, true, 50},
        {"43 lines on a monochrome EGA", true, 7, 80, 0, 7, true, 43},
        {"a CGA, no row count kept", false, 3, 80, 0, 3, false, 0},
    };
    for (const Case& k : cases) {
        sim::Machine machine;
        qvinstall::Options options;
        options.drives = {{'C', c.path()}, {'D', d.path()}};
        qvinstall::SetUpMachine(machine, a.path(), options);
        if (k.monochrome) machine.SetMonochromeDisplay();
        machine.Write8(0x40, 0x49, k.mode);
        machine.Write16(0x40, 0x4A, k.columns);
        machine.Write8(0x40, 0x62, k.page);
        machine.Write16(0x40, 0x4E, uint16_t(k.page * 0x1000));
        machine.Write8(0x40, 0x84, uint8_t(k.rows ? k.rows - 1 : 0));
        machine.QueueKey(1, 27);  // Esc at the drive prompt
        EXPECT_EQ(RunInstall(), kInstallAborted) << k.what;
        EXPECT_EQ(machine.Read8(0x40, 0x49), k.after) << k.what;
        EXPECT_EQ(machine.Read16(0x40, 0x4A), k.changed ? 80 : k.columns) << k.what;
        EXPECT_EQ(machine.Read8(0x40, 0x62), k.page && !k.changed ? k.page : 0) << k.what;
        EXPECT_EQ(machine.Read8(0x40, 0x84), k.changed ? 24 : k.rows ? k.rows - 1 : 0) << k.what;
        if (k.changed) {
            // The banner box on the text screen, the user's mode left for it.
            EXPECT_NE(testing_support::ScreenRow(machine, 1).find("Hard Disk Installation"), std::string::npos)
                << k.what << testing_support::ScreenDump(machine);
        }
    }
}

}  // namespace
}  // namespace install_test
