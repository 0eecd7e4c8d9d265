#include "setup/main_config.h"

#include "pc/pc.h"
#include "setup/safe_save.h"
#include "setup/startup.h"
#include "tui/text.h"

MainConfig mainConfig;

const char kMainConfigName[] = "Quorvex.CFG";
const char kSpoolFileName[] = "PrntScrn.Spl";
const char kQueueFileName[] = "Qv.Que";

bool FileExists(const char* name) { return pc::DosGetAttributes(name).ok; }

// Creates a working file of zero bytes; raises createError or writeError.
static void CreateZeroFile(const char* name, uint16_t size, int16_t createError, int16_t writeError) {
    static uint8_t zeros[2304];  // never written: uninitialised data is zero
    pc::DosResult created = pc::DosCreate(name, 0);
    if (!created.ok) FatalError(createError);
    pc::DosResult written = pc::DosWrite(created.value, zeros, size);
    if (!written.ok || written.value != size) FatalError(writeError);
    pc::DosClose(created.value);
}

bool CreateMissingSpoolFiles() {
    if (!FileExists(kSpoolFileName)) CreateZeroFile(kSpoolFileName, 256, 4, 5);
    if (!FileExists(kQueueFileName)) CreateZeroFile(kQueueFileName, 2304, 6, 7);
    return FileExists(kMainConfigName);
}

void LoadMainConfig() {
    pc::DosResult opened = pc::DosOpen(kMainConfigName, 0);
    if (!opened.ok) FatalError(8);
    pc::DosResult read = pc::DosRead(opened.value, mainConfig.bytes, kMainConfigSize);
    if (!read.ok || read.value < kMainConfigSize) FatalError(8);
    pc::DosClose(opened.value);
}

static void PutWord(uint16_t offset, uint16_t value) {
    mainConfig.bytes[offset] = uint8_t(value);
    mainConfig.bytes[offset + 1] = uint8_t(value >> 8);
}

void SetDefaultMainConfig() {
    uint8_t* b = mainConfig.bytes;
    b[6] = 1;
    b[9] = 56;   // Alt
    b[10] = 14;  // BackSpace
    b[11] = 29;  // Ctrl
    b[12] = 14;  // BackSpace
    b[85] = 1;
    b[87] = 5;
    PutWord(88, 1);
    b[90] = 66;
    for (int i = 109; i <= 120; ++i) b[i] = 20;
    PutWord(131, 1);
    PutWord(133, 1);
    CopyText(mainConfig.activeSlot(0), "EPS_RMFX");
}

// The record is rewritten in place through a journal (setup/safe_save.h): a
// save stopped at any point leaves the old record or the new one once the
// program has started again, and on a full disk the file is still rewritten.
// The file then holds exactly the 186 bytes.
void SaveMainConfig() {
    if (!ReplaceRecordFile(kMainConfigName, mainConfig.bytes, kMainConfigSize, false)) FatalError(9);
}
