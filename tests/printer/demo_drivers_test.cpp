// The sample configurations of the demo directory are what the generator
// makes, and open with the texts they were written from.
#include <gtest/gtest.h>

#include "setup/printer/notation.h"
#include "tests/printer/printer_fixture.h"
#include "tests/support/drive.h"
#include "tools/demo_drivers.h"

using printer_testing::PrinterFixture;

namespace {

using DemoDrivers = PrinterFixture;

// Rebuilds a record from every sample, compares it with the matching file under the source tree's
// demo directory, then copies the file to the simulated drive and opens it through the ordinary
// loader. The style names and texts, the port and its setting must come back as the sample lists
// them.
TEST_F(DemoDrivers, DemoFilesAreTheGeneratedRecords) {
    for (const demo_drivers::Sample& s : demo_drivers::Samples()) {
        std::string expected = demo_drivers::Record(s);
        ASSERT_EQ(expected.size(), 1613u);
        std::string file = testing_support::ReadFile(std::string(QUORVEX_SOURCE_DIR) + "/demo/" + s.name + ".DRV");
        EXPECT_TRUE(file == expected) << s.name << ": run make_demo_drivers demo";

        dir.Write(std::string(s.name) + ".DRV", file);
        ASSERT_EQ(OpenPrinterConfig(s.name), kConfigOpened) << s.name;
        FormatStyleTexts();
        for (size_t i = 0; i < s.styles.size(); ++i) {
            EXPECT_STREQ(printerConfig.styleName(int16_t(i)), s.styles[i].name);
            EXPECT_STREQ(styleTexts[i], s.styles[i].text) << s.name << " " << s.styles[i].name;
        }
        // The name slot after the last used style begins with a space, the end marker. Three
        // styles put it at 271 + 33 = 304.
        EXPECT_EQ(uint8_t(file[271 + 11 * s.styles.size()]), 32) << s.name;
        EXPECT_EQ(printerConfig.port(), s.port);
        EXPECT_EQ(printerConfig.portSetting(), s.portSetting);
    }
}

}  // namespace
