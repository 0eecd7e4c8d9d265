// The walk of the DOS memory arena and the program table.
#include "memmap/kelvan.h"
#include "memmap/output.h"
#include "pc/pc.h"

ArenaTableRecord ArenaTable;
ZindleTableRecord ZindleTable;
uint8_t dosMajor;
uint8_t dosMinor;

namespace {

const char kSpoolerMark[] = "Quorvex";  // at offset 0103h of the spooler's PSP
const char kZindleMark[] = "Zindle";    // at offset 0094h of Zindle's PSP
enum : uint16_t { kSpoolerMarkOffset = 0x0103, kZindleMarkOffset = 0x0094, kZindleTableOffset = 0x0074 };

// The bytes at segment:offset equal the characters of mark (no terminator).
bool MarkAt(uint16_t segment, uint16_t offset, const char* mark) {
    for (uint16_t i = 0; mark[i]; ++i)
        if (pc::PeekByte(segment, uint16_t(offset + i)) != uint8_t(mark[i])) return false;
    return true;
}

void CopyName(char* name, const char* text) {
    uint16_t i = 0;
    for (; text[i] && i < kNameField - 1; ++i) name[i] = text[i];
    name[i] = 0;
}

// value in hexadecimal without leading zeros, small letters.
void HexText(uint16_t value, char* text) {
    char reversed[5];
    uint16_t n = 0;
    do {
        uint8_t d = uint8_t(value & 15);
        value = uint16_t(value >> 4);
        reversed[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
    } while (value != 0);
    for (uint16_t i = 0; i < n; ++i) text[i] = reversed[n - 1 - i];
    text[n] = 0;
}

void UpperCase(char* text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
}

// The name of a program whose environment is not its own: the spooler, a
// program of Zindle's table, or nothing known.
void ResidentName(uint16_t owner, char* name) {
    if (MarkAt(owner, kSpoolerMarkOffset, kSpoolerMark)) {
        CopyName(name, "QV.EXE");
        return;
    }
    if (!ZindleTable.captured && MarkAt(owner, kZindleMarkOffset, kZindleMark)) {
        for (uint16_t i = 0; i < 13; ++i)
            ZindleTable.segments[i] = pc::PeekWord(owner, uint16_t(kZindleTableOffset + 2 * i));
        ZindleTable.captured = 1;
    }
    if (ZindleTable.captured) {
        for (uint16_t i = 0; i < 13; ++i) {
            if (ZindleTable.segments[i] != owner) continue;
            CopyName(name, "Zindle # ");
            uint16_t position = uint16_t(i + 1);
            uint16_t n = 9;
            if (position >= 10) name[n++] = char('0' + position / 10);
            name[n++] = char('0' + position % 10);
            name[n] = 0;
            return;
        }
    }
    CopyName(name, "Not avail.");
}

// The file name of the program path stored after the environment strings.
void EnvironmentName(uint16_t env, char* name) {
    uint16_t length = uint16_t(pc::PeekWord(uint16_t(env - 1), 3) * 16u);
    uint16_t i = 0;
    bool found = false;
    for (; i < length; ++i) {
        if (pc::PeekByte(env, i) == 0 && pc::PeekByte(env, uint16_t(i + 1)) == 0) {
            found = true;
            break;
        }
    }
    if (!found || pc::PeekByte(env, uint16_t(i + 2)) == 0) {
        CopyName(name, "N/A");
        return;
    }
    // The path runs to its NUL; the name starts after its last backslash.
    uint16_t path = uint16_t(i + 4);
    uint16_t start = path;
    for (uint16_t k = 0; k < 0xFFFF; ++k) {
        uint8_t c = pc::PeekByte(env, uint16_t(path + k));
        if (c == 0) break;
        if (c == '\\') start = uint16_t(path + k + 1);
    }
    // Longer names are cut to what the field holds.
    uint16_t n = 0;
    for (; n < kNameField - 1; ++n) {
        uint8_t c = pc::PeekByte(env, uint16_t(start + n));
        if (c == 0) break;
        name[n] = char(c);
    }
    name[n] = 0;
    UpperCase(name);
}

const uint8_t kRule = 0xC4;  // the single horizontal line of code page 437

void PrintRule(uint16_t length) { PrintRepeated(char(kRule), length); }

// text in the name column: left-aligned, padded to its width.
void PrintName(const char* text) {
    uint16_t n = 0;
    while (text[n]) ++n;
    Print("%s", text);
    if (n < kNameWidth) PrintRepeated(' ', uint16_t(kNameWidth - n));
}

}  // namespace

void WalkArena() {
    pc::FarPtr lists = pc::DosListOfLists();
    uint16_t segment = pc::PeekWord(lists.segment, uint16_t(lists.offset - 2));
    ArenaTable.count = 0;
    for (;;) {
        if (pc::PeekByte(segment, 0) == 'Z') break;
        if (ArenaTable.count == kArenaLimit) break;
        ArenaEntry& e = ArenaTable.entries[ArenaTable.count];
        uint16_t owner = pc::PeekWord(segment, 1);
        e.segment = segment;
        e.size = pc::PeekWord(segment, 3);
        e.owner = owner == 0 ? segment : owner;
        e.selfOwned = owner == uint16_t(segment + 1) ? 1 : 0;
        segment = uint16_t(segment + e.size + 1);
        ++ArenaTable.count;
    }
    // The block the walk stopped at joins the last recorded entry.  With no
    // entry recorded there is nothing to join it to.
    if (ArenaTable.count == 0) {
        ArenaTable.ownOwner = 0;
        return;
    }
    ArenaEntry& last = ArenaTable.entries[ArenaTable.count - 1];
    last.size = uint16_t(last.size + pc::PeekWord(segment, 3) + 1);
    ArenaTable.ownOwner = last.owner;
}

uint32_t OwnerBytes(uint16_t owner) {
    uint16_t paragraphs = 0;
    for (uint16_t i = 0; i < ArenaTable.count; ++i) {
        const ArenaEntry& e = ArenaTable.entries[i];
        if (e.owner != owner) continue;
        if (owner == ArenaTable.ownOwner && !e.selfOwned) continue;
        paragraphs = uint16_t(paragraphs + e.size);
    }
    return uint32_t(paragraphs) * 16u;
}

void BlockName(uint16_t index, char* name) {
    if (dosMajor < 3) {
        CopyName(name, "Not avail.");
        return;
    }
    if (index + 1 >= ArenaTable.count) {
        CopyName(name, "Free memory");
        return;
    }
    uint16_t owner = ArenaTable.entries[index].owner;
    uint16_t env = pc::PeekWord(owner, 0x2C);
    if (pc::PeekWord(uint16_t(env - 1), 1) != owner)
        ResidentName(owner, name);
    else
        EnvironmentName(env, name);
}

void PadLeft(char* text, int16_t width, char fill) {
    int16_t n = 0;
    while (text[n]) ++n;
    if (n >= width) return;
    int16_t shift = int16_t(width - n);
    for (int16_t i = n; i >= 0; --i) text[i + shift] = text[i];
    for (int16_t i = 0; i < shift; ++i) text[i] = fill;
}

void PrintRowTail(uint16_t index) {
    const ArenaEntry& e = ArenaTable.entries[index];
    char location[8];
    HexText(e.owner, location);
    PadLeft(location, 4, '0');
    UpperCase(location);
    Print("    %s    %6lu  ", location, OwnerBytes(e.owner));
    PrintVectorColumn(uint32_t(e.owner) * 16u, uint32_t(e.size) * 16u);
}

void PrintProgramTable() {
    Print("\n");
    PrintName("Program Name");
    Print("  Location   Size             Interrupt Vectors Used");
    Print("\n");
    PrintRule(kNameWidth);
    Print("  ");
    PrintRule(8);
    Print("  ");
    PrintRule(6);
    Print("  ");
    PrintRule(kVectorsRule);
    Print("\n");
    // The first two blocks are always the system's and the shell's.  An
    // arena shorter than that shows the rows it has.
    if (ArenaTable.count > 0) {
        PrintName("CONFIG.SYS");
        PrintRowTail(0);
    }
    if (ArenaTable.count > 1) {
        Print("\n");
        PrintName("COMMAND.COM");
        PrintRowTail(1);
    }
    for (uint16_t i = 2; i < ArenaTable.count; ++i) {
        if (!ArenaTable.entries[i].selfOwned) continue;
        if (i == ArenaTable.count - 1) {
            Print("\n");
            PrintRule(kLastRule);
        }
        char name[kNameField];
        BlockName(i, name);
        Print("\n");
        PrintName(name);
        PrintRowTail(i);
    }
    Print("\n");
}
