// qvdrv and QVSETUP read the same files the same way: the sequences of a
// text are those QVSETUP shows for the file built from it, and a text
// written by hand gives a file QVSETUP opens with the values it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/qvdrv_text.h"
#include "setup/printer/notation.h"
#include "setup/printer/printer_config.h"
#include "tests/printer/printer_fixture.h"
#include "tui/globals.h"

namespace {

using QvdrvAndQvsetup = printer_testing::PrinterFixture;

// The text between < and > of style i's line (i from 0), or "" without one.
std::string SequenceOf(const std::string& text, int i) {
    std::string start = "\nstyle " + std::to_string(i + 1) + " ";
    size_t at = text.find(start);
    if (at == std::string::npos) return "";
    size_t open = text.find('<', text.find('"', text.find('"', at) + 1));
    size_t end = text.find('\n', open);
    return text.substr(open + 1, text.rfind('>', end) - open - 1);
}

TEST_F(QvdrvAndQvsetup, TheDemoConfigurationsShowTheSameSequences) {
    for (const char* name : {"DAISYWHL", "EPS_RMFX", "GENERIC", "LASERPCL"}) {
        std::string bytes = testing_support::ReadFile(std::string(QVDRV_DEMO_DIR) + "/" + name + ".DRV");
        dir.Write(std::string(name) + ".DRV", bytes);
        for (uint8_t ledgerly : {0, 1}) {
            ledgerlyNotation = ledgerly;
            ASSERT_EQ(OpenPrinterConfig(name), kConfigOpened);
            FormatStyleTexts();
            std::string text = qvdrv::Dump(std::vector<uint8_t>(bytes.begin(), bytes.end()), ledgerly);
            for (int i = 0; i < kStyleCount; ++i)
                EXPECT_EQ(SequenceOf(text, i), styleTexts[i]) << name << " style " << i + 1;
        }
    }
}

TEST_F(QvdrvAndQvsetup, AFileBuiltFromAHandWrittenTextOpensAsWritten) {
    std::vector<uint8_t> bytes;
    std::vector<qvdrv::Fault> faults;
    ASSERT_TRUE(qvdrv::Build("printer\nnotation ledgerly\nport Lpt2\nsetting network\n"
                             "style 1 \"Reset\" < 27'E'>\nstyle 2 \"Page\" < 12>\nstyle 3 \" \" <>\n",
                             false, &bytes, &faults));
    dir.Write("HAND.DRV", std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(OpenPrinterConfig("HAND"), kConfigOpened);
    EXPECT_EQ(printerConfig.port(), 1);
    EXPECT_EQ(printerConfig.portSetting(), 1);
    EXPECT_STREQ(printerConfig.styleName(0), "Reset");
    EXPECT_STREQ(printerConfig.styleName(2), " ");
    FormatStyleTexts();
    EXPECT_STREQ(styleTexts[0], "\\027E");
    EXPECT_STREQ(styleTexts[1], "\\012");
    ledgerlyNotation = 1;
    FormatStyleTexts();
    EXPECT_STREQ(styleTexts[0], " 27'E'");
}

}  // namespace
