// Fuzz target: "QUORVEX.CFG" and a NAME.DRV of any content and length,
// loaded, then the main screen and the printer configuration screen (both
// pages of styles) painted from them.
//
// Then both are saved ("Exit" and "Save & Exit"): the files must hold the
// records, NAME.DRV followed by what it held beyond them, and nothing else
// may be left in the directory.
//
// Input: a flag byte (bit 0 /B, bit 1 /F, bit 2 a second configuration of
// exactly 1613 bytes on the disk, bit 3 no "QUORVEX.CFG"), a 16-bit length of
// the "QUORVEX.CFG" bytes that follow, and the rest as FUZZ.DRV.  Checked: no
// crash and no read outside the records (the sanitizers watch every global),
// a short "QUORVEX.CFG" ending in fatal error 8 and nothing else, and every
// cell the program writes over the stored screen image holding a glyph it
// may show: a printable character, a character of the two files (a style
// name is shown as the file holds it) or one the same screen shows for a new
// configuration.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "fuzz/fuzz_input.h"
#include "pc/sim/machine.h"
#include "setup/main_config.h"
#include "setup/main_screen.h"
#include "setup/printer/notation.h"
#include "setup/printer/printer_config.h"
#include "setup/printer/printer_screen.h"
#include "setup/startup.h"
#include "tests/support/drive.h"
#include "tui/globals.h"
#include "tui/help.h"
#include "tui/image.h"
#include "tui/video.h"

namespace {

[[noreturn]] void Fail(const char* what, int row = -1, int column = -1, int value = -1) {
    std::fprintf(stderr, "screens fuzz: %s (row %d, column %d, byte %d)\n", what, row, column, value);
    std::abort();
}

uint16_t imageCells[kScreenCells];
uint16_t saveCells[kScreenCells];
uint16_t expected[kScreenCells];

void Reset() {
    std::memset(&mainConfig, 0, sizeof mainConfig);
    std::memset(&AvailableConfigs, 0, sizeof AvailableConfigs);
    std::memset(activeIndex, 0, sizeof activeIndex);
    std::memset(&printerConfig, 0, sizeof printerConfig);
    std::memset(styleTexts, 0, sizeof styleTexts);
    std::memset(configPath, 0, sizeof configPath);
    createdHere = false;
    imageBuffer = imageCells;
    saveBuffer = saveCells;
    helpTopic = kHelpMenu;
    helpBusy = 0;
    videoState = VideoState{};
}

// The characters a screen may show beyond its image.
std::set<uint8_t> allowed;

void CheckScreen(const sim::Machine& m, const ScreenImage* image) {
    DecodeImage(expected, image);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            uint8_t shown = m.CellChar(r, c);
            if (shown == uint8_t(expected[r * 80 + c])) continue;
            if (shown >= 32 && shown <= 126) continue;
            if (!allowed.count(shown)) Fail("a character the screen cannot show", r, c, shown);
        }
}

// Paints both screens from the files now on drive C:; 0, or the fatal error's status.
bool printerSaved;

int PaintBoth(sim::Machine& m, bool check) {
    Reset();
    printerSaved = false;
    return sim::Run([&] {
        InitVideo();
        ClearScreen();
        if (CreateMissingSpoolFiles()) LoadMainConfig();
        else SetDefaultMainConfig();
        PaintMainScreen();
        if (check) CheckScreen(m, mainScreen);
        else for (int r = 0; r < 25; ++r) for (int c = 0; c < 80; ++c) allowed.insert(m.CellChar(r, c));
        if (OpenPrinterConfig("FUZZ") != kConfigOpenFailed) {
            FormatStyleTexts();
            PaintPrinterConfigScreen();
            if (check) CheckScreen(m, printerConfigScreen);
            else for (int r = 0; r < 25; ++r) for (int c = 0; c < 80; ++c) allowed.insert(m.CellChar(r, c));
            ShowStylePage(1);
            if (check) CheckScreen(m, printerConfigScreen);
            if (check) {
                SavePrinterConfig();
                printerSaved = true;
            }
        }
        if (check) SaveMainConfig();
        return 0;
    });
}

testing_support::TempDir* drive;

void Prepare(sim::Machine& m) {
    m.MapDrive('C', drive->path());
    m.SetCurrentDrive('C');
    for (const std::string& name : drive->List()) std::remove((*drive / name).c_str());
    drive->Write("QV.EXE", "MZ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!drive) {
        drive = new testing_support::TempDir;
        // What the screens show for a new configuration and the default record.
        sim::Machine m;
        Prepare(m);
        PaintBoth(m, false);
    }
    fuzzing::Input in(data, size);
    uint8_t flags = in.Byte();
    size_t configLength = in.Word() % 400;
    std::string config = in.Bytes(configLength);
    std::string printer = in.Rest();

    sim::Machine m;
    Prepare(m);
    monochromeMode = flags & 1 ? 255 : 0;
    ledgerlyNotation = flags & 2 ? 1 : 0;
    if (flags & 4) drive->Write("OTHER.DRV", std::string(1613, '\x01'));
    if (!(flags & 8)) drive->Write("QUORVEX.CFG", config);
    drive->Write("FUZZ.DRV", printer);

    std::set<uint8_t> saved = allowed;
    for (char ch : config) allowed.insert(uint8_t(ch));
    for (char ch : printer) allowed.insert(uint8_t(ch));
    int status = PaintBoth(m, true);
    allowed = saved;

    bool shortConfig = !(flags & 8) && config.size() < kMainConfigSize;
    if (status != (shortConfig ? 1 : 0)) Fail("unexpected end of the run", -1, -1, status);
    if (shortConfig && m.console.find("Opening/reading Quorvex.Cfg.") == std::string::npos)
        Fail("a short QUORVEX.CFG without fatal error 8");
    if (!shortConfig) {
        // Both saves: the records as they are in memory, the printer
        // configuration followed by what its file held beyond 1613 bytes,
        // and nothing left beside them.
        std::string saved(reinterpret_cast<const char*>(printerConfig.bytes), kPrinterConfigSize);
        if (printer.size() > kPrinterConfigSize) saved += printer.substr(kPrinterConfigSize);
        if (printerSaved && drive->Read("FUZZ.DRV") != saved) Fail("FUZZ.DRV does not hold the record and its tail");
        std::string record(reinterpret_cast<const char*>(mainConfig.bytes), kMainConfigSize);
        if (drive->Read("QUORVEX.CFG") != record) Fail("QUORVEX.CFG does not hold the record");
        for (const std::string& name : drive->List())
            if (name.find('$') != std::string::npos) Fail("a file of a save was left behind");
    }
    monochromeMode = 0;
    ledgerlyNotation = 0;
    return 0;
}
