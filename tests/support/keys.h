// PC keys by name for the tests, and key scripts: named keys and runs of
// typed characters, queued on the simulated PC in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/sim/machine.h"

namespace testing_support {

// A key as the BIOS reports it: scan code and character.
struct Key {
    uint8_t scan;
    uint8_t character;
};

namespace keys {
constexpr Key kBackspace{14, 8};
constexpr Key kTab{15, 9};
constexpr Key kShiftTab{15, 0};
constexpr Key kCtrlEnter{28, 10};
constexpr Key kEnter{28, 13};
constexpr Key kEsc{1, 27};
constexpr Key kSpace{57, 32};
constexpr Key kCtrlC{46, 3};
constexpr Key kF1{59, 0};
constexpr Key kF2{60, 0};
constexpr Key kF10{68, 0};
constexpr Key kHome{71, 0};
constexpr Key kUp{72, 0};
constexpr Key kPgUp{73, 0};
constexpr Key kLeft{75, 0};
constexpr Key kRight{77, 0};
constexpr Key kEnd{79, 0};
constexpr Key kDown{80, 0};
constexpr Key kPgDn{81, 0};
constexpr Key kIns{82, 0};
constexpr Key kDel{83, 0};
constexpr Key kCtrlLeft{115, 0};
constexpr Key kCtrlRight{116, 0};
constexpr Key kCtrlEnd{117, 0};
constexpr Key kCtrlPgDn{118, 0};
constexpr Key kCtrlHome{119, 0};
constexpr Key kCtrlPgUp{132, 0};
}  // namespace keys

// A step of a key script: a named key or a run of typed characters.
struct Step {
    Step(Key k) : key(k), isKey(true) {}
    Step(const char* t) : text(t), isKey(false) {}
    Key key{};
    std::string text;
    bool isKey;
};
using Script = std::vector<Step>;

inline void QueueScript(sim::Machine& m, const Script& script) {
    for (const Step& s : script) {
        if (s.isKey)
            m.QueueKey(s.key.scan, s.key.character);
        else
            m.QueueKeys(s.text);
    }
}

}  // namespace testing_support
