// A build of QVSETUP's and qvdrv's sources with one port more than the
// product has ("Com3", added to kPortNames by QUORVEX_EXTRA_PORTS): every
// fact of ports and settings follows the one table, so the port editor, the
// printer screen, the repair of a loaded record and qvdrv's texts all take
// the new port without another change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/qvdrv_text.h"
#include "setup/printer/printer_editors.h"
#include "tests/printer/screen_fixture.h"

using namespace printer_testing;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ExtraPort, TheTableHasTheNewPort) {
    ASSERT_EQ(kPortCount, 6) << "this build adds one port to the product's five";
    EXPECT_STREQ(kPortNames[5], "Com3");
    EXPECT_EQ(kParallelPortCount, 3);
    EXPECT_FALSE(IsParallelPort(5));
    EXPECT_EQ(DefaultPortSetting(5), kDefaultSerialSetting);
}

struct ExtraPortScreen : ScreenFixture {};

TEST_F(ExtraPortScreen, QvsetupOffersShowsAndKeepsThePort) {
    // Chosen in the port editor, after Com2: its setting starts as for every
    // serial port.
    InitPrinterConfig();
    printerConfig.setPort(4);
    printerConfig.portSetting() = 9;
    OpenOnScreen();
    EXPECT_EQ(RunWith({kRight, kEnter, kF10}, EditPortParameters), 32);
    EXPECT_EQ(printerConfig.port(), 5);
    EXPECT_EQ(printerConfig.portSetting(), 2);
    EXPECT_EQ(Row(7, 27, 72), "Com3          Serial Port Parms : 1200 N 8 1 ");

    // A loaded record of the port keeps it; a setting out of its range is
    // read as the serial default.
    InitPrinterConfig();
    printerConfig.setPort(5);
    printerConfig.portSetting() = 8;
    RepairPrinterConfig();
    EXPECT_EQ(printerConfig.port(), 5);
    EXPECT_EQ(printerConfig.portSetting(), 8);
    printerConfig.portSetting() = 12;
    RepairPrinterConfig();
    EXPECT_EQ(printerConfig.portSetting(), 2);
    printerConfig.setPort(6);
    RepairPrinterConfig();
    EXPECT_EQ(printerConfig.port(), 0) << "a port beyond the table is still Lpt1";
}

TEST(ExtraPortQvdrv, TextsTakeAndShowThePort) {
    Bytes bytes;
    std::vector<qvdrv::Fault> faults;
    ASSERT_TRUE(qvdrv::Build("printer\nport Com3\nsetting 9600 N 8 1\n", false, &bytes, &faults))
        << (faults.empty() ? "" : faults[0].message);
    EXPECT_EQ(bytes[12], 5);
    EXPECT_EQ(bytes[14], 8);
    std::string text = qvdrv::Dump(bytes, false);
    EXPECT_NE(text.find("\nport Com3\nsetting 9600 N 8 1\n"), std::string::npos) << text;

    ASSERT_TRUE(qvdrv::Build("printer\nport com3\n", false, &bytes, &faults));
    EXPECT_EQ(bytes[14], 2) << "the setting QVSETUP gives on choosing the port";

    EXPECT_FALSE(qvdrv::Build("printer\nport Com3\nsetting Network\n", false, &bytes, &faults));
    ASSERT_FALSE(faults.empty());
    EXPECT_NE(faults[0].message.find("is not a setting of this port"), std::string::npos) << faults[0].message;

    // The next number is the first that is no port, and the messages list
    // the new one.
    EXPECT_FALSE(qvdrv::Build("printer\nport 6\n", false, &bytes, &faults));
    ASSERT_FALSE(faults.empty());
    EXPECT_NE(faults[0].message.find("(Lpt1, Lpt2, Lpt3, Com1, Com2, Com3)"), std::string::npos) << faults[0].message;
    EXPECT_FALSE(qvdrv::Build("printer\nport Com4\n", false, &bytes, &faults));
    ASSERT_FALSE(faults.empty());
    EXPECT_NE(faults[0].message.find("Com2, Com3, or its number"), std::string::npos) << faults[0].message;
}

}  // namespace
