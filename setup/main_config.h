// The spooler's main configuration record ("Quorvex.CFG") and the spooler's
// two working files.
#pragma once

#include <stdint.h>

enum : uint16_t {
    kMainConfigSize = 186,
    kHotKeysOffset = 9,          // two combinations of shiftKey, secondKey
    kCurrentPrinterOffset = 100, // 9 bytes
    kActivePrintersOffset = 141, // five slots of 9 bytes
    kActiveSlotSize = 9,
    kActiveSlots = 5,
};

// The record with the file's layout; all zero at program start.
struct MainConfig {
    uint8_t bytes[kMainConfigSize];

    uint8_t& shiftKey(int combination) { return bytes[kHotKeysOffset + 2 * combination]; }
    uint8_t& secondKey(int combination) { return bytes[kHotKeysOffset + 2 * combination + 1]; }
    char* currentPrinter() { return reinterpret_cast<char*>(bytes + kCurrentPrinterOffset); }
    char* activeSlot(int k) { return reinterpret_cast<char*>(bytes + kActivePrintersOffset + kActiveSlotSize * k); }
};
static_assert(sizeof(MainConfig) == 186, "MainConfig is the 186-byte file record");

extern MainConfig mainConfig;

extern const char kMainConfigName[];  // "Quorvex.CFG"
extern const char kSpoolFileName[];   // "PrntScrn.Spl"
extern const char kQueueFileName[];   // "Qv.Que"

// The hot-key editor's rules, which every combination it stores keeps: the
// shift key is Ctrl, Alt, LeftShift or RghtShift; the second key is a key
// with a name (1 to 83) other than the shift key itself; and the two
// combinations differ.
bool IsHotKeyShift(uint8_t code);
bool IsHotKeySecond(uint8_t code);

// True when DOS finds the file (get attributes succeeds).
bool FileExists(const char* name);
bool CreateMissingSpoolFiles();
void LoadMainConfig();
void SetDefaultMainConfig();
void SaveMainConfig();
