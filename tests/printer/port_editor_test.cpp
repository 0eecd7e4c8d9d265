// The port editor: the port and its setting on row 7.
#include <gtest/gtest.h>

#include "setup/printer/printer_editors.h"
#include "tests/printer/screen_fixture.h"

using namespace printer_testing;

namespace {

struct PortEditor : ScreenFixture {
    void Start(uint16_t port, uint8_t setting) {
        InitPrinterConfig();
        printerConfig.setPort(port);
        printerConfig.portSetting() = setting;
        OpenOnScreen();
    }
    int Run(const Script& s) { return RunWith(s, EditPortParameters); }
    std::string Line() const { return Row(7, 27, 72); }
};

TEST_F(PortEditor, EveryPortChangeStartsTheSettingAfresh) {
    struct Case {
        uint16_t port;
        uint8_t setting;
        Script keys;
        uint16_t newPort;
        uint8_t newSetting;
    } cases[] = {
        {0, 1, {kRight, kEnter, kF10}, 1, 0},        // Lpt1 Network -> Lpt2: Local
        {3, 9, {kRight, kEnter, kF10}, 4, 2},        // Com1 9600 E 7 1 -> Com2: 1200 N 8 1
        {4, 0, {kLeft, kEnter, kF10}, 3, 2},         // between the serial ports too
        {2, 1, {"C", kTab, kF10}, 3, 2},             // Lpt3 -> Com1
        {3, 5, {"L", kEnter, kF10}, 0, 0},           // Com1 -> Lpt1
        {0, 1, {kEnter, kF10}, 0, 1},                // passing through keeps it
        {3, 7, {"C", kEnter, kF10}, 3, 7},           // C on Com1 is no change
        {1, 1, {kRight, kLeft, kEnter, kF10}, 1, 1}, // stepped away and back
    };
    for (Case& c : cases) {
        Start(c.port, c.setting);
        EXPECT_EQ(Run(c.keys), 32);
        EXPECT_EQ(printerConfig.port(), c.newPort) << c.port;
        EXPECT_EQ(printerConfig.portSetting(), c.newSetting) << c.port << "/" << int(c.setting);
    }
}

TEST_F(PortEditor, SettingFieldChoosesAndReturnsToThePort) {
    Start(3, 2);
    // Down accepts the serial setting shown and goes back to the port field;
    // Enter there leads to the setting again, where "+" steps once more.
    EXPECT_EQ(Run({kEnter, kRight, kRight, kDown, kEnter, "+", kF10}), 32);
    EXPECT_EQ(printerConfig.port(), 3);
    EXPECT_EQ(printerConfig.portSetting(), 5);
    EXPECT_EQ(Line(), "Com1          Serial Port Parms : 2400 E 7 1 ");
    // F10 in the port field ends at once with the choice shown.
    Start(0, 0);
    EXPECT_EQ(Run({kRight, kRight, kRight, kF10}), 32);
    EXPECT_EQ(printerConfig.port(), 3);
    EXPECT_EQ(printerConfig.portSetting(), 2);
    EXPECT_EQ(Line(), "Com1          Serial Port Parms : 1200 N 8 1 ");
}

TEST_F(PortEditor, EscRestoresBothValuesAndTheScreen) {
    Start(0, 1);
    std::string before = Screen();
    EXPECT_EQ(Run({"C", kEnter, kRight, kEsc}), 32);
    EXPECT_EQ(printerConfig.port(), 0);
    EXPECT_EQ(printerConfig.portSetting(), 1);
    EXPECT_EQ(Screen(), before) << Dump();
    EXPECT_EQ(Line(), "Lpt1           Printer Location : Network    ");
    // Esc in the port field after a change of port: the same.
    Start(4, 8);
    before = Screen();
    EXPECT_EQ(Run({kEnter, kRight, kEnter, "L", kEsc}), 32);
    EXPECT_EQ(printerConfig.port(), 4);
    EXPECT_EQ(printerConfig.portSetting(), 8);
    EXPECT_EQ(Screen(), before) << Dump();
    // A shorter serial text put back over a longer one leaves no tail.
    Start(3, 0);
    before = Screen();
    EXPECT_EQ(Run({kEnter, kRight, kRight, kEnter, kEsc}), 32);
    EXPECT_EQ(printerConfig.portSetting(), 0);
    EXPECT_EQ(Line(), "Com1          Serial Port Parms : 300 N 8 1  ");
    EXPECT_TRUE(Screen() == before) << Dump();
}

TEST_F(PortEditor, SerialToParallelBlanksTheEndOfTheLongerText) {
    Start(3, 2);
    EXPECT_EQ(Row(7, 41, 72), "Serial Port Parms : 1200 N 8 1 ");
    EXPECT_EQ(Run({"L", kF10}), 32);
    EXPECT_EQ(Row(7, 41, 72), " Printer Location : Local      ");
    EXPECT_EQ(Attrs(7, 27, 72), Attr("4F", 45));
}

}  // namespace
