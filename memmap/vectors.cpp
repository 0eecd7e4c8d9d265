// Interrupt vectors attributed to the rows of the program table.
#include "memmap/kelvan.h"
#include "memmap/output.h"
#include "pc/pc.h"

uint32_t VectorAddressTable[256];

namespace {
const uint8_t kIret = 0xCF;  // a handler that does nothing
}

void BuildVectorTable() {
    for (uint16_t v = 0; v < 256; ++v) {
        uint16_t offset = pc::PeekWord(0, uint16_t(v * 4));
        uint16_t segment = pc::PeekWord(0, uint16_t(v * 4 + 2));
        if (pc::PeekByte(segment, offset) == kIret) {
            VectorAddressTable[v] = 0;
            continue;
        }
        VectorAddressTable[v] = uint32_t(segment) * 16u + offset;
    }
}

void PrintVectorColumn(uint32_t start, uint32_t length) {
    uint32_t end = start + length;
    uint16_t listed = 0;
    for (uint16_t v = 0; v < 256; ++v) {
        uint32_t address = VectorAddressTable[v];
        if (address < start || address > end) continue;
        // Fifteen numbers to a line; the next line starts under the first.
        if (listed != 0 && listed % 15 == 0) {
            Print("\n");
            PrintRepeated(' ', kVectorColumn);
        }
        ++listed;
        char digits[3];
        uint8_t high = uint8_t(v >> 4), low = uint8_t(v & 15);
        digits[0] = char(high < 10 ? '0' + high : 'A' + high - 10);
        digits[1] = char(low < 10 ? '0' + low : 'A' + low - 10);
        digits[2] = 0;
        Print("%s ", digits);
    }
}
