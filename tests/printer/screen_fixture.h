// The printer configuration screens on a simulated PC: the display and the
// screen buffers set up, a configuration open in memory, keys by name and the
// beeps counted.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/printer/notation.h"
#include "setup/printer/printer_config.h"
#include "setup/printer/printer_screen.h"
#include "tests/printer/printer_fixture.h"
#include "tests/support/keys.h"
#include "tests/support/screen.h"
#include "tui/globals.h"
#include "tui/help.h"
#include "tui/video.h"

namespace printer_testing {

using testing_support::Key;
using testing_support::Script;
using testing_support::Step;
using namespace testing_support::keys;

struct ScreenFixture : PrinterFixture {
    uint16_t imageCells[kScreenCells] = {};
    uint16_t saveCells[kScreenCells] = {};

    void SetUp() override {
        PrinterFixture::SetUp();
        imageBuffer = imageCells;
        saveBuffer = saveCells;
        helpTopic = kHelpMenu;
        helpBusy = 0;
        videoState = VideoState{};
        InitVideo();
        toneMark = m.tones().size();
    }
    void TearDown() override {
        imageBuffer = nullptr;
        saveBuffer = nullptr;
        PrinterFixture::TearDown();
    }
    // A configuration open on its screen, as the submenu sees it.
    void OpenOnScreen(const char* path = "TEST.DRV") {
        std::strcpy(configPath, path);
        FormatStyleTexts();
        PaintPrinterConfigScreen();
    }
    void Queue(const Script& script) { testing_support::QueueScript(m, script); }
    // Runs f with the script; the result is f's, or -1 when the keys ran out.
    int RunWith(const Script& script, int16_t (*f)()) {
        Queue(script);
        return sim::Run([f] { return int(f()); });
    }
    void SetStyle(int i, const char* name, std::vector<uint8_t> codes) {
        std::strcpy(printerConfig.styleName(int16_t(i)), name);
        uint8_t* s = printerConfig.styleCodes(int16_t(i));
        s[0] = uint8_t(codes.size());
        for (size_t k = 0; k < codes.size(); ++k) s[1 + k] = codes[k];
    }
    int ErrorBeeps() const { return CountTones(0.5, 2.5); }
    std::string Row(int row, int from = 0, int to = 80) const { return testing_support::ScreenRow(m, row, from, to); }
    std::string Attrs(int row, int from, int to) const { return testing_support::AttrRow(m, row, from, to); }
    std::string Dump() const { return testing_support::ScreenDump(m); }
    std::string Screen() const { return testing_support::ScreenText(m); }

private:
    size_t toneMark = 0;  // beeps are counted from the last SetUp
    int CountTones(double shortest, double longest) const {
        int n = 0;
        for (size_t k = toneMark; k < m.tones().size(); ++k) {
            const sim::Tone& t = m.tones()[k];
            double length = t.endTicks - t.startTicks;
            if (t.divisor == 2386 && length >= shortest && length < longest) ++n;
        }
        return n;
    }
};

// n copies of an attribute, as AttrRow shows them.
inline std::string Attr(const char* hex, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += (k ? " " : "") + std::string(hex);
    return s;
}

}  // namespace printer_testing
