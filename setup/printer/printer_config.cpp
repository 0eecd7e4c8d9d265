#include "setup/printer/printer_config.h"

#include "pc/pc.h"
#include "setup/safe_save.h"
#include "setup/startup.h"

PrinterConfig printerConfig;
char styleTexts[kStyleCount][kStyleTextLength + 1];
char configPath[13];
bool createdHere = false;

const char* const kLocationNames[kLocationCount] = {"Local  ", "Network"};
const char* const kSerialSettings[kSerialSettingCount] = {
    "300 N 8 1",  "300 E 7 1",  "1200 N 8 1", "1200 E 7 1", "2400 N 8 1",
    "2400 E 7 1", "4800 N 8 1", "4800 E 7 1", "9600 N 8 1", "9600 E 7 1",
};

// DOS takes these names for its devices whatever extension follows them:
// "PRN.DRV" is the printer, "CON.DRV" the console.
static const char* const kDeviceNames[] = {
    "CON", "PRN", "AUX", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3",
};

enum : uint16_t { kReadOnlyAttribute = 0x01 };

static char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

static bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (Upper(*a) != Upper(*b)) return false;
    return *a == *b;
}

bool IsConfigName(const char* name) {
    int16_t n = 0;
    for (; name[n]; ++n) {
        char c = name[n];
        // A path separator or a drive would reach a file elsewhere, a wildcard
        // would match several, a dot would give a second extension, and the
        // main screen cuts a listed name at its first blank.
        if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '.' || c == ' ') return false;
        if (n >= kConfigNameLength) return false;
    }
    if (n == 0) return false;
    for (const char* device : kDeviceNames)
        if (SameName(name, device)) return false;
    return true;
}

void InitPrinterConfig() {
    uint8_t* b = printerConfig.bytes;
    for (uint16_t k = 0; k < kPrinterConfigSize; ++k) b[k] = 0;
    b[0] = b[1] = b[2] = 20;
    b[6] = b[7] = b[8] = 20;
    uint8_t* t = printerConfig.translation();
    for (int16_t c = 0; c < 256; ++c) t[c] = uint8_t(c);
    b[kEndMarkerOffset] = 32;
}

void RepairPrinterConfig() {
    // The screen names the port by its number: an unknown port becomes Lpt1.
    if (!IsPort(printerConfig.port())) printerConfig.setPort(0);
    uint16_t port = printerConfig.port();
    uint8_t& setting = printerConfig.portSetting();
    if (setting >= PortSettingCount(port)) setting = DefaultPortSetting(port);
    for (int16_t i = 0; i < kStyleCount; ++i) {
        // A sequence holds at most 55 codes; a name at most 10 characters.
        uint8_t* codes = printerConfig.styleCodes(i);
        if (codes[0] > kMaxStyleCodes) codes[0] = kMaxStyleCodes;
        printerConfig.styleName(i)[kStyleNameLength] = 0;
    }
}

PrinterConfigOpen OpenPrinterConfig(const char* name) {
    if (!IsConfigName(name)) return kConfigOpenFailed;
    // A save stopped part-way is finished (or dropped) before the file is read.
    RepairInterruptedSaves();
    char path[13];
    int16_t n = 0;
    for (; name[n]; ++n) path[n] = name[n];
    const char* extension = ".DRV";
    for (int16_t k = 0; k < 5; ++k) path[n + k] = extension[k];

    // A read-only file is refused as DOS refuses its opening for update; the
    // attribute is read first, since not every DOS refuses it (some grant
    // mode 2 on it, and the save at "Exit" would then fail, losing the
    // session's work).
    pc::DosResult attributes = pc::DosGetAttributes(path);
    if (attributes.ok && (attributes.value & kReadOnlyAttribute)) return kConfigOpenFailed;
    pc::DosResult opened = pc::DosOpen(path, 2);
    if (opened.ok) {
        pc::DosResult read = pc::DosRead(opened.value, printerConfig.bytes, kPrinterConfigSize);
        pc::DosClose(opened.value);
        // A file that cannot be read is left alone rather than overwritten
        // later with new values.
        if (!read.ok) return kConfigOpenFailed;
        if (read.value < kPrinterConfigSize)
            InitPrinterConfig();
        else
            RepairPrinterConfig();
        createdHere = false;
    } else {
        // Only a file that is not there is created: one that exists but cannot
        // be opened for update (read-only, in use) is never truncated.
        if (pc::DosGetAttributes(path).ok) return kConfigOpenFailed;
        pc::DosResult created = pc::DosCreate(path, 0);
        if (!created.ok) return kConfigOpenFailed;
        pc::DosClose(created.value);
        InitPrinterConfig();
        createdHere = true;
        // Empty until its first save: a fatal error or a signal removes it.
        SetUnfinishedFile(path);
    }
    for (int16_t k = 0; k <= n + 4; ++k) configPath[k] = path[k];
    return createdHere ? kConfigCreated : kConfigOpened;
}

// The record is written at the start of the file, in place, through a
// journal (setup/safe_save.h); whatever the file holds beyond its 1613 bytes
// stays as it was.  A save that fails leaves the file as it was: a new one,
// still empty, goes with the fatal error.
void SavePrinterConfig() {
    if (!ReplaceRecordFile(configPath, printerConfig.bytes, kPrinterConfigSize, true)) FatalError(10);
    SetUnfinishedFile(nullptr);
}

void DiscardNewPrinterConfig() {
    SetUnfinishedFile(nullptr);
    pc::DosDelete(configPath);
}
