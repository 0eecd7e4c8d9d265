// The printer configuration record and its file: new records, loading with
// repairs, saving, discarding and the names that cannot be configurations.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "setup/printer/printer_config.h"
#include "tests/printer/printer_fixture.h"

using printer_testing::NewRecordBytes;
using printer_testing::PrinterFixture;

namespace {

using Config = PrinterFixture;

TEST_F(Config, NewConfigurationSavedWithoutEditingIsTheNewRecord) {
    EXPECT_EQ(OpenPrinterConfig("EPSON"), kConfigCreated);
    EXPECT_TRUE(createdHere);
    EXPECT_STREQ(configPath, "EPSON.DRV");
    // The new file stays empty until it is saved.
    ASSERT_TRUE(dir.Exists("EPSON.DRV"));
    EXPECT_EQ(dir.Read("EPSON.DRV").size(), 0u);
    EXPECT_EQ(sim::Run([] { SavePrinterConfig(); return 0; }), 0);
    EXPECT_EQ(dir.Read("EPSON.DRV"), NewRecordBytes());
}

TEST_F(Config, ExistingConfigurationSavedUnchangedKeepsItsBytes) {
    std::string bytes(1613, '\0');
    for (int k = 0; k < 1613; ++k) bytes[k] = char((k * 7 + 3) & 0xFF);
    bytes[12] = 3;  // Com1
    bytes[13] = 0;
    bytes[14] = 9;  // 9600 E 7 1
    for (int i = 0; i < 20; ++i) {
        bytes[271 + 11 * i + 10] = 0;          // names end within their slots
        bytes[493 + 56 * i] = char(i * 2);     // counts 0 to 38
    }
    bytes += "TAIL";  // bytes beyond the record stay as they are
    dir.Write("KEEP.DRV", bytes);
    EXPECT_EQ(OpenPrinterConfig("KEEP"), kConfigOpened);
    EXPECT_FALSE(createdHere);
    EXPECT_EQ(Record(), bytes.substr(0, 1613));
    EXPECT_EQ(sim::Run([] { SavePrinterConfig(); return 0; }), 0);
    EXPECT_EQ(dir.Read("KEEP.DRV"), bytes);
}

TEST_F(Config, OutOfRangeValuesAreRepairedOnLoadOnly) {
    struct Case {
        uint8_t portLow, portHigh, setting;
        uint16_t port;
        uint8_t expectedSetting;
    } cases[] = {
        {1, 0, 5, 1, 0},    // parallel: Local
        {2, 0, 1, 2, 1},    // Network stays
        {0, 0, 2, 0, 0},
        {3, 0, 12, 3, 2},   // serial: 1200 N 8 1
        {4, 0, 10, 4, 2},
        {4, 0, 9, 4, 9},
        {5, 0, 1, 0, 1},    // no such port: Lpt1
        {7, 0, 9, 0, 0},
        {1, 1, 1, 0, 1},    // a high byte makes an unknown port too
        {0, 0xFF, 3, 0, 0},
    };
    for (const Case& c : cases) {
        std::string bytes = NewRecordBytes();
        bytes[12] = char(c.portLow);
        bytes[13] = char(c.portHigh);
        bytes[14] = char(c.setting);
        dir.Write("REPAIR.DRV", bytes);
        ASSERT_EQ(OpenPrinterConfig("REPAIR"), kConfigOpened);
        EXPECT_EQ(printerConfig.port(), c.port) << int(c.portLow) << "/" << int(c.portHigh);
        EXPECT_EQ(printerConfig.portSetting(), c.expectedSetting) << int(c.portLow) << "/" << int(c.setting);
        // The file itself changes only when the configuration is saved.
        EXPECT_EQ(dir.Read("REPAIR.DRV"), bytes);
    }
}

TEST_F(Config, OverlongCountsAndNamesAreCutToTheRecordLimits) {
    std::string bytes = NewRecordBytes();
    bytes[493] = char(56);                     // style 1: one past the limit
    bytes[493 + 56] = char(55);                // style 2: the limit itself
    bytes[493 + 56 * 19] = char(255);          // style 20: would read past the record
    for (int k = 0; k < 11; ++k) bytes[271 + 11 * 19 + k] = 'N';  // no terminator
    dir.Write("LONG.DRV", bytes);
    ASSERT_EQ(OpenPrinterConfig("LONG"), kConfigOpened);
    EXPECT_EQ(printerConfig.styleCodes(0)[0], 55);
    EXPECT_EQ(printerConfig.styleCodes(1)[0], 55);
    EXPECT_EQ(printerConfig.styleCodes(19)[0], 55);
    EXPECT_STREQ(printerConfig.styleName(19), "NNNNNNNNNN");
}

TEST_F(Config, ShortFilesOpenWithNewValuesAsExistingFiles) {
    for (size_t size : {size_t(0), size_t(1), size_t(1612)}) {
        dir.Write("SHORT.DRV", size, 0xAA);
        EXPECT_EQ(OpenPrinterConfig("SHORT"), kConfigOpened) << size;
        EXPECT_FALSE(createdHere);
        EXPECT_EQ(Record(), NewRecordBytes()) << size;
    }
    EXPECT_EQ(sim::Run([] { SavePrinterConfig(); return 0; }), 0);
    EXPECT_EQ(dir.Read("SHORT.DRV"), NewRecordBytes());
}

TEST_F(Config, DiscardDeletesTheFile) {
    ASSERT_EQ(OpenPrinterConfig("gone"), kConfigCreated);
    EXPECT_STREQ(configPath, "gone.DRV");
    DiscardNewPrinterConfig();
    EXPECT_TRUE(dir.List().empty());
}

TEST_F(Config, NamesNoFileCanHaveFailWithoutTouchingAnyFile) {
    dir.MakeDirectory("SUB");
    dir.Write("SUB/X.DRV", NewRecordBytes());
    dir.Write("A.DRV", NewRecordBytes());
    std::strcpy(configPath, "OLD.DRV");
    for (const char* name : {"SUB\\X", "SUB/X", "C:A", "..\\A", "*", "A?", "A*", "A.B", "..", ".", "",
                             "TOOLONGNA", "A B", "AB ", " AB", "PRN", "con", "LPT1", "NUL", "COM2", "AUX", "CLOCK$",
                             "COM1", "COM4", "lpt3"}) {
        EXPECT_EQ(OpenPrinterConfig(name), kConfigOpenFailed) << name;
        EXPECT_STREQ(configPath, "OLD.DRV") << name;
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.DRV", "SUB"}));
    EXPECT_EQ(dir.Read("A.DRV"), NewRecordBytes());
    // Names that merely look like devices are ordinary.
    EXPECT_EQ(OpenPrinterConfig("LPT"), kConfigCreated);
    EXPECT_EQ(OpenPrinterConfig("CONSOLE"), kConfigCreated);
    EXPECT_EQ(OpenPrinterConfig("COM5X"), kConfigCreated);
    EXPECT_EQ(OpenPrinterConfig("COM5"), kConfigCreated);  // past the last serial port device, COM4
    EXPECT_EQ(OpenPrinterConfig("LPT4"), kConfigCreated);  // past the last printer device, LPT3
    // Eight characters are the most a name has ("TOOLONGNA" above is nine),
    // one the fewest ("" above is none).
    EXPECT_EQ(OpenPrinterConfig("ABCDEFGH"), kConfigCreated);
    EXPECT_EQ(OpenPrinterConfig("Q"), kConfigCreated);
}

TEST(ConfigName, EachEndOfTheRule) {
    // The rule itself (the drive below refuses the devices too, so the
    // opening alone would not show a device missing from it).
    struct Case {
        const char* name;
        bool taken;
    } cases[] = {
        {"Q", true},     {"ABCDEFGH", true}, {"", false},      {"ABCDEFGHI", false},
        {"COM1", false}, {"COM4", false},    {"com4", false},  {"COM5", true},  {"COM0", true},
        {"LPT1", false}, {"LPT3", false},    {"Lpt3", false},  {"LPT4", true},  {"LPT0", true},
        {"COM2", false}, {"com3", false},    {"LPT2", false},
        {"CON", false},  {"PRN", false},     {"AUX", false},   {"NUL", false},  {"CLOCK$", false},
        {"CLOCK", true}, {"NULL", true},     {"A.B", false},   {"A:", false},   {"A\\B", false},
    };
    for (const auto& k : cases) EXPECT_EQ(IsConfigName(k.name), k.taken) << k.name;
}

TEST_F(Config, AFileThatCannotBeOpenedIsNeverTruncated) {
    dir.Write("BUSY.DRV", NewRecordBytes());
    m.FailNext(sim::FileOp::Open, "BUSY.DRV");
    EXPECT_EQ(OpenPrinterConfig("BUSY"), kConfigOpenFailed);
    EXPECT_EQ(dir.Read("BUSY.DRV"), NewRecordBytes());
    // A read error leaves the file alone too.
    m.FailNext(sim::FileOp::Read, "BUSY.DRV");
    EXPECT_EQ(OpenPrinterConfig("BUSY"), kConfigOpenFailed);
    EXPECT_EQ(dir.Read("BUSY.DRV"), NewRecordBytes());
    m.FailNext(sim::FileOp::Create, "NEW.DRV");
    EXPECT_EQ(OpenPrinterConfig("NEW"), kConfigOpenFailed);
    EXPECT_FALSE(dir.Exists("NEW.DRV"));
}

// A read-only file is refused by its attribute, also on a DOS that would
// grant its opening for update (DOSBox does; the save at Exit would then
// fail with fatal error 10 and lose the session's work); nothing is loaded
// and the file is not touched.  Made writable again, it opens.
TEST_F(Config, AReadOnlyFileIsRefusedWhateverDosGrants) {
    for (bool lenient : {false, true}) {
        m.grantsUpdateOfReadOnly = lenient;
        dir.Write("LOCKED.DRV", NewRecordBytes());
        ASSERT_TRUE(pc::DosSetAttributes("LOCKED.DRV", 0x01).ok);
        std::memset(&printerConfig, 0xAA, sizeof printerConfig);
        std::memset(configPath, 0, sizeof configPath);
        EXPECT_EQ(OpenPrinterConfig("LOCKED"), kConfigOpenFailed) << (lenient ? "a DOS that grants mode 2" : "DOS");
        EXPECT_EQ(printerConfig.bytes[0], 0xAA) << "nothing was loaded";
        EXPECT_EQ(configPath[0], 0);
        EXPECT_EQ(dir.Read("LOCKED.DRV"), NewRecordBytes());
        EXPECT_TRUE(m.OpenFiles().empty());
        ASSERT_TRUE(pc::DosSetAttributes("LOCKED.DRV", 0x20).ok);
        EXPECT_EQ(OpenPrinterConfig("LOCKED"), kConfigOpened) << "writable again";
    }
}

TEST_F(Config, FailingSaveIsFatalError10) {
    const std::string message = "\n\aError: Opening/writing current printer configuration (*.Drv) file.";
    struct Case {
        sim::FileOp op;
        bool shortWrite;
    } cases[] = {{sim::FileOp::Open, false}, {sim::FileOp::Write, false}, {sim::FileOp::Write, true},
                 {sim::FileOp::Close, false}};
    for (const Case& c : cases) {
        dir.Write("SAVE.DRV", "");
        ASSERT_EQ(OpenPrinterConfig("SAVE"), kConfigOpened);
        m.console.clear();
        // The file itself: its journal, "SAVE.$J0", may be made or not.
        // (The file is opened once, read for the journal and written
        // through the same handle: its one close ends the writing.)
        if (c.shortWrite)
            m.ShortWrite("SAVE.DRV", 1);
        else if (c.op == sim::FileOp::Close)
            m.InjectFault({c.op, 0, "SAVE.DRV", pc::kDosAccessDenied, -1, true});
        else
            m.FailNext(c.op, "SAVE.DRV");
        EXPECT_EQ(sim::Run([] { SavePrinterConfig(); return 0; }), 1) << int(c.op);
        EXPECT_EQ(m.console, message);
    }
}

}  // namespace
