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
    kScanF1 = 59,
    kScanF10 = 68,
    kScanUp = 72,
    kScanDown = 80,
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

void CaptureHandlerBody() {
    pc::EnableInterrupts();
    uint8_t byte = pc::InPort(kKeyboardData);
    if (!captureDone) {
        capturedByte = byte;
        captureDone = 255;
    }
    KeyboardAcknowledge();
    pc::OutPort(kInterruptController, kEndOfInterrupt);
}

uint8_t CaptureScanCode() {
    captureDone = 0;
    KeyboardAcknowledge();
    previousKeyboardVector = pc::DosGetVector(kKeyboardVector);
    pc::DosSetVector(kKeyboardVector, pc::InterruptEntry(&CaptureHandlerBody));
    while (!captureDone) pc::WaitPass();
    pc::DosSetVector(kKeyboardVector, previousKeyboardVector);
    return capturedByte;
}

// The next make code with a name (1 to 83): releases and prefix bytes are
// skipped, and 0 and 84 to 128 are refused with the error beep.
static uint8_t NextMakeCode() {
    for (;;) {
        uint8_t code = CaptureScanCode();
        if (code > 128) continue;
        if (code == 0 || code > kLastNamedScan) {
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

static bool IsShiftKey(uint8_t code) {
    return code == kScanCtrl || code == kScanAlt || code == kScanLeftShift || code == kScanRightShift;
}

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
            if (IsShiftKey(code)) {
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
