// Code page 437 glyphs in UTF-8 for showing the screen on a host.
#include <cstdint>

#include "pc/cp437.h"
#include "pc/sim/machine.h"

namespace sim {

// NUL shows as a space.
uint32_t Cp437ToUnicode(uint8_t c) { return c ? pc::kCodePage437[c] : 0x20; }

const char* Cp437ToUtf8(uint8_t c) {
    static char utf8[256][4];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < 256; ++i) {
            uint32_t u = Cp437ToUnicode(uint8_t(i));
            char* p = utf8[i];
            if (u < 0x80) {
                p[0] = char(u);
            } else if (u < 0x800) {
                p[0] = char(0xC0 | u >> 6);
                p[1] = char(0x80 | (u & 0x3F));
            } else {
                p[0] = char(0xE0 | u >> 12);
                p[1] = char(0x80 | ((u >> 6) & 0x3F));
                p[2] = char(0x80 | (u & 0x3F));
            }
        }
        ready = true;
    }
    return utf8[c];
}

}  // namespace sim
