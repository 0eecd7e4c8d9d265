// A simulated PC with drive C: on a fresh directory, and the printer
// configuration globals reset, for the printer configuration tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/sim/machine.h"
#include "setup/printer/printer_config.h"
#include "tests/support/drive.h"
#include "tui/globals.h"

namespace printer_testing {

// The bytes of a configuration created and saved without editing.
inline std::string NewRecordBytes() {
    std::string b(1613, '\0');
    b[0] = b[1] = b[2] = 20;
    b[6] = b[7] = b[8] = 20;
    for (int c = 0; c < 256; ++c) b[15 + c] = char(c);
    b[491] = 32;
    return b;
}

struct PrinterFixture : ::testing::Test {
    sim::Machine m;
    testing_support::TempDir dir;
    void SetUp() override {
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
        std::memset(&printerConfig, 0, sizeof printerConfig);
        std::memset(styleTexts, 0, sizeof styleTexts);
        std::memset(configPath, 0, sizeof configPath);
        createdHere = false;
        ledgerlyNotation = 0;
        monochromeMode = 0;
    }
    void TearDown() override { ledgerlyNotation = 0; }
    std::string Record() const { return std::string(reinterpret_cast<const char*>(printerConfig.bytes), 1613); }
};

}  // namespace printer_testing
