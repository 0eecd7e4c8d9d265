// Keyboard input, key codes and the speaker sounds.
#pragma once

#include <stdint.h>

// A key value: the character of an ordinary key, minus the scan code of an
// extended key, -3 for Ctrl-C and Ctrl-Break, 0 for nothing to act on.
typedef int16_t KeyCode;

enum : KeyCode {
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyCtrlEnter = 10,
    kKeyEnter = 13,
    kKeyEsc = 27,
    kKeySpace = 32,
    kKeyCtrlC = -3,
    kKeyShiftTab = -15,
    kKeyF1 = -59,
    kKeyF10 = -68,
    kKeyHome = -71,
    kKeyUp = -72,
    kKeyPgUp = -73,
    kKeyLeft = -75,
    kKeyRight = -77,
    kKeyEnd = -79,
    kKeyDown = -80,
    kKeyPgDn = -81,
    kKeyIns = -82,
    kKeyDel = -83,
    kKeyCtrlLeft = -115,
    kKeyCtrlRight = -116,
    kKeyCtrlEnd = -117,
    kKeyCtrlPgDn = -118,
    kKeyCtrlHome = -119,
    kKeyCtrlPgUp = -132,
};

KeyCode GetKey();
int16_t ReadRawKey(int16_t* value);
int16_t KeyWaiting();
void Sound(uint16_t frequency, uint16_t ticks);
void SpeakerTone(uint16_t divisor);
void RefuseBeep();
void ErrorBeep();
