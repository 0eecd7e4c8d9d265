// The hot key editor: the two combinations are entered by pressing the keys
// themselves, read as raw scan codes through a temporary keyboard interrupt
// handler so that Ctrl, Alt and the Shift keys count when pressed alone.
#include "pc/pc.h"
#include "setup/main_config.h"
#include "setup/main_screen.h"
#include "tui/cells.h"
#include "tui/help.h"
#include "tui/keyboard.h"
#include "tui/text.h"
#include "tui/video.h"

enum : uint8_t {
    kScanEscape = 1,
    kScanTab = 15,
    kScanEnter = 28,
    kScanCtrl = 29,
    kScanLeftShift = 42,
    kScanRightShift = 54,
    kScanAlt = 56,
    kScanCapsLock = 58,
    kScanF1 = 59,
    kScanF10 = 68,
    kScanNumLock = 69,
    kScanScrollLock = 70,
    kScanUp = 72,
    kScanDown = 80,
    kScanInsert = 82,
    kScanSysReq = 84,  // Alt with Print Screen
    kLastNamedScan = 83,
};

enum : uint16_t { kKeyboardData = 0x60, kKeyboardControl = 0x61, kInterruptController = 0x20 };
enum : uint8_t { kKeyboardVector = 9, kEndOfInterrupt = 0x20 };

// Shared with the interrupt handler: the handler stores the byte, then sets
// the flag; the waiting loop reads the flag from memory on every pass.
static volatile uint8_t captureDone;
static volatile uint8_t capturedByte;
static pc::FarPtr previousKeyboardVector;

void KeyboardAcknowledge() {
    uint8_t value = pc::InPort(kKeyboardControl);
    pc::OutPort(kKeyboardControl, uint8_t(value | 0x80));
    pc::OutPort(kKeyboardControl, value);
}

// The BIOS keyboard flags the BIOS handler keeps for the shift keys: at
// 0040:0017 one bit per key whichever side (Right Shift 0, Left Shift 1, Ctrl
// 2, Alt 3), at 0040:0018 the left Ctrl (0) and Alt (1), at 0040:0096 the
// right Ctrl (2) and Alt (3), which come with the E0 prefix.  0040:0018 also
// says which lock key is held down (Scroll Lock 4, Num Lock 5, Caps Lock 6,
// Insert 7) and whether System Request is (2): while its bit is set the BIOS
// takes a press of that key for the keyboard's repeat and does not toggle its
// state or report it.
enum : uint16_t { kBiosData = 0x40, kShiftFlags = 0x17, kLeftShiftFlags = 0x18, kRightShiftFlags = 0x96 };

static void SetFlagBit(uint16_t offset, uint8_t bit, bool down) {
    uint8_t flags = pc::PeekByte(kBiosData, offset);
    pc::PokeByte(kBiosData, offset, down ? uint8_t(flags | bit) : uint8_t(flags & ~bit));
}

// While the capture owns the keyboard interrupt the BIOS sees no byte, so the
// handler keeps the shift flags as the BIOS would: a shift key pressed before
// the capture and released during it is not left "held" when the BIOS gets
// the keyboard back.
//
// A key may be more than one byte: E0 and the key's code for the gray keys
// of an enhanced keyboard (E0 2A and E0 AA, E0 36 and E0 B6 around them are
// the keyboard's own "fake shifts", no key), E1 1D 45 for Pause (E1 9D C5
// when it is let go; its 1D is no Ctrl and its 45 no Num Lock).  The handler
// takes a key's bytes together: the capture ends on a key's last byte, never
// on a prefix, so that no part of a sequence reaches the BIOS alone.  The
// prefix state is the BIOS's own (0040:0096 bit 1 "last byte was E0", bit 0
// "last byte was E1"), so that a sequence whose first bytes one of them took
// and whose last the other took is read as the same key by both: the BIOS's
// handler runs between captures (during the error beep and the help pop-up),
// when a held key's repeats keep coming.
enum : uint8_t { kLastByteWasE1 = 0x01, kLastByteWasE0 = 0x02 };
enum : uint8_t { kNoPrefix = 0, kPrefixE0 = 0xE0, kPrefixE1 = 0xE1, kSequenceGoesOn = 0xFF };

static void TrackShiftKey(uint8_t make, bool down, bool prefixed) {
    // The lock keys' states (0040:0017 bits 4-7) and their lamps stay as they
    // are: a press the capture takes is a hot key, not a toggle.
    // E0 46 is Ctrl+Break, not Scroll Lock.
    uint8_t heldBit = make == kScanScrollLock ? (prefixed ? 0 : 0x10)
                      : make == kScanNumLock  ? 0x20
                      : make == kScanCapsLock ? 0x40
                      : make == kScanInsert   ? 0x80
                      : make == kScanSysReq   ? 0x04
                                              : 0;
    if (heldBit) {
        SetFlagBit(kLeftShiftFlags, heldBit, down);
        return;
    }
    if (make == kScanLeftShift || make == kScanRightShift) {
        if (!prefixed) SetFlagBit(kShiftFlags, make == kScanLeftShift ? 0x02 : 0x01, down);
        return;
    }
    if (make != kScanCtrl && make != kScanAlt) return;
    uint8_t leftBit = make == kScanCtrl ? 0x01 : 0x02;
    uint8_t rightBit = make == kScanCtrl ? 0x04 : 0x08;
    if (prefixed) SetFlagBit(kRightShiftFlags, rightBit, down);
    else SetFlagBit(kLeftShiftFlags, leftBit, down);
    bool either = (pc::PeekByte(kBiosData, kLeftShiftFlags) & leftBit) != 0 ||
                  (pc::PeekByte(kBiosData, kRightShiftFlags) & rightBit) != 0;
    SetFlagBit(kShiftFlags, make == kScanCtrl ? 0x04 : 0x08, either);
}

// Follows one byte from the keyboard: kSequenceGoesOn while it starts or
// continues a sequence, else the prefix of the key it ends (kNoPrefix,
// kPrefixE0 or kPrefixE1).
static uint8_t TrackKeyboardByte(uint8_t byte) {
    uint8_t state = pc::PeekByte(kBiosData, kRightShiftFlags);
    bool afterE0 = (state & kLastByteWasE0) != 0;
    bool inPause = (state & kLastByteWasE1) != 0;
    if (byte == kPrefixE0 || byte == kPrefixE1) {
        SetFlagBit(kRightShiftFlags, kLastByteWasE0, byte == kPrefixE0);
        SetFlagBit(kRightShiftFlags, kLastByteWasE1, byte == kPrefixE1);
        return kSequenceGoesOn;
    }
    SetFlagBit(kRightShiftFlags, kLastByteWasE0, false);
    if (inPause) {
        if ((byte & 0x7F) == kScanCtrl) return kSequenceGoesOn;
        SetFlagBit(kRightShiftFlags, kLastByteWasE1, false);
        return kPrefixE1;  // Pause changes no shift state
    }
    TrackShiftKey(uint8_t(byte & 0x7F), byte < 0x80, afterE0);
    return afterE0 ? kPrefixE0 : kNoPrefix;
}

// Shared with the interrupt handler, which stores the key before it sets the
// flag: the key's last byte (its code, bit 7 set for a release) and its
// prefix.
static volatile uint8_t capturedPrefix;

void CaptureHandlerBody() {
    pc::EnableInterrupts();
    uint8_t byte = pc::InPort(kKeyboardData);
    uint8_t prefix = TrackKeyboardByte(byte);
    if (!captureDone && prefix != kSequenceGoesOn) {
        capturedByte = byte;
        capturedPrefix = prefix;
        captureDone = 255;
    }
    KeyboardAcknowledge();
    pc::OutPort(kInterruptController, kEndOfInterrupt);
}

uint8_t CaptureScanCode(uint8_t* prefix) {
    captureDone = 0;
    KeyboardAcknowledge();
    previousKeyboardVector = pc::DosGetVector(kKeyboardVector);
    pc::DosSetVector(kKeyboardVector, pc::InterruptEntry(&CaptureHandlerBody));
    while (!captureDone) pc::WaitPass();
    pc::DosSetVector(kKeyboardVector, previousKeyboardVector);
    if (prefix) *prefix = capturedPrefix;
    return capturedByte;
}

// The next make code with a name (1 to 83): releases and fake shifts are
// skipped; a gray key counts by its code without the E0 (the gray Up arrow
// is UpArrow, Print Screen's E0 37 PrtScr); 0, 84 to 128 and Pause, which
// has no code of its own, are refused with the error beep.
static uint8_t NextMakeCode() {
    for (;;) {
        uint8_t prefix;
        uint8_t code = CaptureScanCode(&prefix);
        if (code > 128) continue;
        if (prefix == kPrefixE0 && (code == kScanLeftShift || code == kScanRightShift)) continue;
        if (prefix == kPrefixE1 || !IsHotKeySecond(code)) {
            ErrorBeep();
            continue;
        }
        return code;
    }
}

enum : int16_t { kFieldWidth = 10 };

static void MarkField(int16_t row, int16_t col) {
    PutCharAt(row, int16_t(col - 1), '[', kWhite, kRed);
    PutCharAt(row, int16_t(col + kFieldWidth), ']', kWhite, kRed);
    ColourArea(row, col, row, int16_t(col + kFieldWidth - 1), kBlack, kLightGrey);
    SetCursor(row, col);
}

static void UnmarkField(int16_t row, int16_t col, uint8_t code) {
    BlankCells(row, int16_t(col - 1), kFieldWidth + 2);
    ColourArea(row, col, row, int16_t(col + kFieldWidth - 1), kWhite, kRed);
    const char* name = ScanCodeName(code);
    PrintAt(row, CenterColumn(name, col, kFieldWidth), name, kWhite, kRed);
}

bool IsHotKeyShift(uint8_t code) {
    return code == kScanCtrl || code == kScanAlt || code == kScanLeftShift || code == kScanRightShift;
}

bool IsHotKeySecond(uint8_t code) { return code != 0 && code <= kLastNamedScan; }

enum ShiftFieldOutcome { kGoToSecondKey, kOtherCombination, kStopEditing };

int16_t EditHotKeys() {
    helpTopic = kHelpHotKeys;
    uint8_t saved[4];
    for (int16_t i = 0; i < 4; ++i) saved[i] = mainConfig.bytes[kHotKeysOffset + i];
    int16_t combination = 0;
    BlockCursor();
    for (;;) {
        int16_t row = int16_t(9 + combination);
        int16_t other = int16_t(1 - combination);
        MarkField(row, 53);
        ShiftFieldOutcome outcome;
        for (;;) {
            uint8_t code = NextMakeCode();
            if (IsHotKeyShift(code)) {
                mainConfig.shiftKey(combination) = code;
                outcome = kGoToSecondKey;
                break;
            }
            if (code == kScanTab || code == kScanEnter || code == kScanUp || code == kScanDown) {
                outcome = kOtherCombination;
                break;
            }
            if (code == kScanF10) {
                outcome = kStopEditing;
                break;
            }
            if (code == kScanEscape) {
                for (int16_t i = 0; i < 4; ++i) mainConfig.bytes[kHotKeysOffset + i] = saved[i];
                outcome = kStopEditing;
                break;
            }
            if (code == kScanF1) {
                KeyCode ignored = 0;
                ShowHelp(&ignored);
                continue;
            }
            ErrorBeep();
        }
        UnmarkField(row, 53, mainConfig.shiftKey(combination));
        if (outcome == kStopEditing) break;
        if (outcome == kOtherCombination) {
            combination = other;
            continue;
        }
        MarkField(row, 66);
        for (;;) {
            uint8_t code = NextMakeCode();
            uint8_t shift = mainConfig.shiftKey(combination);
            bool sameAsOther = mainConfig.shiftKey(other) == shift && mainConfig.secondKey(other) == code;
            if (code == shift || sameAsOther) {
                ErrorBeep();
                continue;
            }
            mainConfig.secondKey(combination) = code;
            break;
        }
        UnmarkField(row, 66, mainConfig.secondKey(combination));
    }
    ShowHotKeys();
    return 32;
}
