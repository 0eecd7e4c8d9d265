// The simulated BIOS's keyboard interrupt handler (INT 9), as much of it as
// the programs meet: the shift flags, the prefixes of multi-byte keys,
// Ctrl-Break, and the make codes of ordinary keys into the key buffer.
//
// The flags live where a PC's BIOS keeps them: 0040:0017 (Right Shift 0,
// Left Shift 1, Ctrl 2, Alt 3, the lock states 4-7), 0040:0018 (left Ctrl 0,
// left Alt 1, System Request held 2, the lock keys held 4-7), 0040:0096
// (last byte E1 0, last byte E0 1, right Ctrl 2, right Alt 3).  Insert's
// state is not followed.
#include "pc/sim/machine_state.h"
#include "pc/sim/us_keyboard.h"

namespace sim {

namespace {
enum : uint16_t { kShift = 0x17, kLeft = 0x18, kRight = 0x96 };
enum : uint8_t {
    kCtrl = 0x1D, kLeftShift = 0x2A, kRightShift = 0x36, kAlt = 0x38, kCapsLock = 0x3A, kNumLock = 0x45,
    kScrollLock = 0x46, kSysReq = 0x54,
};

void SetBit(Machine& m, uint16_t offset, uint8_t bit, bool on) {
    uint8_t v = m.Read8(0x40, offset);
    m.Write8(0x40, offset, on ? uint8_t(v | bit) : uint8_t(v & ~bit));
}
bool Bit(const Machine& m, uint16_t offset, uint8_t bit) { return (m.Read8(0x40, offset) & bit) != 0; }

// A lock key: its "held" bit in 0018, and its state in 0017 toggled by a
// press that is not the key's repeat.
void LockKey(Machine& m, uint8_t heldBit, bool down) {
    if (down && !Bit(m, kLeft, heldBit)) m.Write8(0x40, kShift, uint8_t(m.Read8(0x40, kShift) ^ heldBit));
    SetBit(m, kLeft, heldBit, down);
}
}  // namespace

void BiosKeyboardInterrupt(Machine& m, uint8_t code) {
    auto& state = Inside(m);
    bool afterE0 = Bit(m, kRight, 0x02), inPause = Bit(m, kRight, 0x01);
    if (code == 0xE0 || code == 0xE1) {
        SetBit(m, kRight, 0x02, code == 0xE0);
        SetBit(m, kRight, 0x01, code == 0xE1);
        return;
    }
    SetBit(m, kRight, 0x02, false);
    bool down = code < 0x80;
    uint8_t make = uint8_t(code & 0x7F);
    bool ctrl = Bit(m, kShift, 0x04);
    if (inPause) {
        if (make == kCtrl) return;  // E1 1D 45: the 1D is no Ctrl
        SetBit(m, kRight, 0x01, false);
        if (make == kNumLock && down && ctrl) NoteCtrlBreak(m);  // Ctrl with Pause
        return;  // Pause itself: the BIOS's wait for a key is not modelled
    }
    switch (make) {
    case kCtrl:
    case kAlt: {
        uint8_t leftBit = make == kCtrl ? 0x01 : 0x02, rightBit = make == kCtrl ? 0x04 : 0x08;
        if (afterE0) SetBit(m, kRight, rightBit, down);
        else SetBit(m, kLeft, leftBit, down);
        SetBit(m, kShift, make == kCtrl ? 0x04 : 0x08, Bit(m, kLeft, leftBit) || Bit(m, kRight, rightBit));
        return;
    }
    case kLeftShift:
    case kRightShift:
        if (!afterE0) SetBit(m, kShift, make == kLeftShift ? 0x02 : 0x01, down);  // E0 2A: a fake shift
        return;
    case kScrollLock:
        if (ctrl) {  // Ctrl+Break (E0 46), or Ctrl+Scroll Lock on an older keyboard
            if (down) NoteCtrlBreak(m);
            return;
        }
        if (!afterE0) LockKey(m, 0x10, down);
        return;
    case kNumLock: LockKey(m, 0x20, down); return;
    case kCapsLock: LockKey(m, 0x40, down); return;
    case kSysReq: SetBit(m, kLeft, 0x04, down); return;
    default: break;
    }
    if (!down) return;
    // Make codes of ordinary keys go to the key buffer.
    if (make < kUsKeyCount && make != 0 && kUsNormal[make]) state.biosBuffer_.push_back(uint16_t(make << 8 | uint8_t(kUsNormal[make])));
    else if (make >= 59) state.biosBuffer_.push_back(uint16_t(make << 8));
}

}  // namespace sim
