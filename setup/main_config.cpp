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

// The name a working file is first written under: its base with ".$C" and
// the digit.
static void WorkingName(const char* name, int16_t digit, char* out13) {
    int16_t n = 0;
    for (; name[n] && name[n] != '.' && n < 8; ++n) out13[n] = name[n];
    const char extension[] = {'.', '$', 'C', char('0' + digit), 0};
    for (int16_t k = 0; k < 5; ++k) out13[n + k] = extension[k];
}

// A file of a working name that a run stopped part-way left: no longer than
// the working file, all zero bytes.
static bool LeftByAStoppedRun(const char* name, uint16_t size) {
    uint8_t bytes[64];
    pc::DosResult opened = pc::DosOpen(name, 0);
    if (!opened.ok) return false;
    uint16_t total = 0;
    bool ours = true;
    for (;;) {
        pc::DosResult read = pc::DosRead(opened.value, bytes, sizeof bytes);
        if (!read.ok) ours = false;
        if (!read.ok || read.value == 0) break;
        total = uint16_t(total + read.value);
        for (uint16_t k = 0; k < read.value; ++k)
            if (bytes[k]) ours = false;
        if (!ours || total > size) break;
    }
    pc::DosClose(opened.value);
    return ours && total <= size;
}

// Creates a working file of zero bytes; raises createError or writeError.
// It is written under a working name, committed, then renamed, so that a
// run stopped or failing part-way never leaves the file itself short: a
// file of that name is never made again once it exists.  A run that fails
// removes what it wrote; what a stopped one left goes at the next creation.
static void CreateZeroFile(const char* name, uint16_t size, int16_t createError, int16_t writeError) {
    static uint8_t zeros[2304];  // never written: uninitialised data is zero
    bool createNew = (pc::DosVersion() & 0xFF) >= 3;
    char working[13];
    pc::DosResult created = {false, 0};
    for (int16_t digit = 0; digit < 10 && !created.ok; ++digit) {
        WorkingName(name, digit, working);
        if (FileExists(working) && !(LeftByAStoppedRun(working, size) && pc::DosDelete(working).ok)) continue;
        created = createNew ? pc::DosCreateNew(working, 0) : pc::DosCreate(working, 0);
        // Only a name taken meanwhile sends it on to the next.
        if (!created.ok && created.value != pc::kDosFileExists) break;
    }
    if (!created.ok) FatalError(createError);
    pc::DosResult written = pc::DosWrite(created.value, zeros, size);
    bool whole = written.ok && written.value == size;
    if (!pc::DosCommit(created.value).ok) whole = false;
    if (!pc::DosClose(created.value).ok) whole = false;
    if (!whole) {
        pc::DosDelete(working);
        FatalError(writeError);
    }
    if (!pc::DosRename(working, name).ok) {
        pc::DosDelete(working);
        FatalError(createError);
    }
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
