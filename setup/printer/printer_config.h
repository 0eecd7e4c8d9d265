// The printer configuration record (one NAME.DRV file of 1613 bytes) and its
// in-memory companions: the style texts, the file name and whether the file
// was created by the current visit of the printer configuration screen.
#pragma once

#include <stdint.h>

enum : uint16_t {
    kPrinterConfigSize = 1613,
    kPresetBytesOffset = 0,  // 12 bytes owned by the spooler
    kPresetBytesCount = 12,
    kPortOffset = 12,         // 16-bit, little-endian: an index into kPortNames
    kPortSettingOffset = 14,  // location (parallel) or serial settings index
    kTranslationOffset = 15,  // 256 bytes
    kStyleNamesOffset = 271,  // 20 slots of 11 bytes
    kStyleNameSize = 11,
    kEndMarkerOffset = 491,   // name slot 20: a space when all twenty styles are used
    kReservedOffset = 492,
    kStyleCodesOffset = 493,  // 20 sequences of 56 bytes: count, then the codes
    kStyleCodesSize = 56,
};

// The output ports, in `port` order: the parallel ports (the names that
// begin "Lpt") first, then the serial ports.  Everything known about ports
// follows this table and the functions below: the port editor's list, the
// printer screen, the repair of a loaded record and qvdrv's texts, so that a
// port is added by one name here.  (A build for testing may add names with
// QUORVEX_EXTRA_PORTS, e.g. -DQUORVEX_EXTRA_PORTS='"Com3"'.)
inline constexpr const char* const kPortNames[] = {
    "Lpt1", "Lpt2", "Lpt3", "Com1", "Com2",
#ifdef QUORVEX_EXTRA_PORTS
    QUORVEX_EXTRA_PORTS,
#endif
};

constexpr int16_t LeadingParallelPorts() {
    int16_t n = 0;
    for (const char* name : kPortNames) {
        if (!(name[0] == 'L' && name[1] == 'p' && name[2] == 't')) break;
        ++n;
    }
    return n;
}

enum : int16_t {
    kPortCount = int16_t(sizeof kPortNames / sizeof kPortNames[0]),
    kParallelPortCount = LeadingParallelPorts(),
    kStyleCount = 20,
    kStyleNameLength = 10,
    kMaxStyleCodes = 55,
    kStyleTextLength = 55,
    kLocationCount = 2,
    kSerialSettingCount = 10,
    kConfigNameLength = 8,
};

// A parallel port's setting is its printer location (kLocationNames), a
// serial port's its line settings (kSerialSettings).
inline bool IsParallelPort(uint16_t port) { return port < uint16_t(kParallelPortCount); }
inline bool IsPort(uint16_t port) { return port < uint16_t(kPortCount); }

// The setting a port starts with when it is chosen, and what a setting out of
// its range is read as: Local for a parallel port, "1200 N 8 1" for a serial
// one.
enum : uint8_t { kDefaultLocation = 0, kDefaultSerialSetting = 2 };
inline uint8_t DefaultPortSetting(uint16_t port) {
    return IsParallelPort(port) ? uint8_t(kDefaultLocation) : uint8_t(kDefaultSerialSetting);
}
// How many settings the port has (locations or serial settings).
inline int16_t PortSettingCount(uint16_t port) {
    return IsParallelPort(port) ? int16_t(kLocationCount) : int16_t(kSerialSettingCount);
}

// The record with the file's layout.
struct PrinterConfig {
    uint8_t bytes[kPrinterConfigSize];

    uint16_t port() const { return uint16_t(bytes[kPortOffset] | bytes[kPortOffset + 1] << 8); }
    void setPort(uint16_t value) {
        bytes[kPortOffset] = uint8_t(value);
        bytes[kPortOffset + 1] = uint8_t(value >> 8);
    }
    // The byte the port editor changes.
    uint8_t* portLow() { return bytes + kPortOffset; }
    uint8_t& portSetting() { return bytes[kPortSettingOffset]; }
    uint8_t* translation() { return bytes + kTranslationOffset; }
    // Name slot i (0-19); slot 20 is the end marker byte.
    char* styleName(int16_t i) { return reinterpret_cast<char*>(bytes + kStyleNamesOffset + kStyleNameSize * i); }
    // Sequence i: byte 0 the number of codes, bytes 1-55 the codes.
    uint8_t* styleCodes(int16_t i) { return bytes + kStyleCodesOffset + kStyleCodesSize * i; }
};
static_assert(sizeof(PrinterConfig) == 1613, "PrinterConfig is the 1613-byte file record");
static_assert(kStyleNamesOffset + kStyleNameSize * kStyleCount == kEndMarkerOffset, "name slot 20 is the end marker");
static_assert(kStyleCodesOffset + kStyleCodesSize * kStyleCount == kPrinterConfigSize, "sequences end the record");

extern PrinterConfig printerConfig;
extern char styleTexts[kStyleCount][kStyleTextLength + 1];
extern char configPath[13];  // NAME.DRV
extern bool createdHere;

extern const char* const kLocationNames[kLocationCount];
extern const char* const kSerialSettings[kSerialSettingCount];

enum PrinterConfigOpen : int16_t {
    kConfigOpenFailed = 0,
    kConfigOpened = 1,   // an existing file
    kConfigCreated = 2,  // a new, empty file
};

// True when name (1-8 characters as typed) can be the base of a NAME.DRV in
// the current directory: no path, drive, wildcard, extension or blank, and not the
// name of a DOS device.
bool IsConfigName(const char* name);
PrinterConfigOpen OpenPrinterConfig(const char* name);
void InitPrinterConfig();
// Brings values a file may hold but the editor cannot show into range.
void RepairPrinterConfig();
// Returns only when the whole record has been written; otherwise FatalError 10.
void SavePrinterConfig();
void DiscardNewPrinterConfig();
