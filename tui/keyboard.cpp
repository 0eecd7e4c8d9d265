#include "tui/keyboard.h"

#include "pc/pc.h"
#include "tui/help.h"

namespace {
const uint8_t kScanF1 = 59;
const uint16_t kSpeakerGatePort = 0x61;
const uint16_t kTimerControlPort = 0x43;
const uint16_t kTimerChannel2Port = 0x42;
const uint32_t kTimerClock = 1193180;  // Hz, the programmable interval timer's input

// The characters GetKey hands on: Backspace, white space (Tab to Enter), Esc
// and the printable characters (letters, digits, punctuation, space).
bool AcceptedCharacter(int16_t c) { return c == 8 || (c >= 9 && c <= 13) || c == 27 || (c >= 32 && c <= 126); }
}  // namespace

int16_t KeyWaiting() { return pc::BiosKeyReady(nullptr) ? 1 : 0; }

int16_t ReadRawKey(int16_t* value) {
    uint16_t key = pc::BiosReadKey();
    uint8_t character = uint8_t(key);
    uint8_t scan = uint8_t(key >> 8);
    if (character != 0) {
        *value = character;
        return character == 3 ? 1 : 0;  // Ctrl-C counts as extended
    }
    *value = scan == 0 ? 3 : scan;  // scan code 0 is Ctrl-Break
    return 1;
}

KeyCode GetKey() {
    while (KeyWaiting() == 0) {
    }
    int16_t value;
    if (ReadRawKey(&value)) {
        KeyCode key = KeyCode(-value);
        if (value == kScanF1) ShowHelp(&key);
        return key;
    }
    if (AcceptedCharacter(value)) return value;
    RefuseBeep();
    return 0;
}

void SpeakerTone(uint16_t divisor) {
    pc::OutPort(kSpeakerGatePort, uint8_t(pc::InPort(kSpeakerGatePort) & 0xFC));
    pc::OutPort(kTimerControlPort, 0xB6);  // channel 2, low then high byte, square wave, binary
    if (divisor != 0) {
        pc::OutPort(kTimerChannel2Port, uint8_t(divisor));
        pc::OutPort(kTimerChannel2Port, uint8_t(divisor >> 8));
        pc::OutPort(kSpeakerGatePort, uint8_t(pc::InPort(kSpeakerGatePort) | 0x03));
    }
}

void Sound(uint16_t frequency, uint16_t ticks) {
    if (frequency != 0) SpeakerTone(uint16_t(kTimerClock / frequency));
    if (ticks != 0) {
        // The first tick is partial: the sound lasts between ticks - 1 and ticks.
        uint32_t expected = pc::BiosTicks();
        for (uint16_t i = 0; i < ticks; ++i) {
            while (pc::BiosTicks() == expected) {
            }
            ++expected;
        }
    }
    SpeakerTone(0);
}

void RefuseBeep() { Sound(500, 4); }
void ErrorBeep() { Sound(500, 2); }
