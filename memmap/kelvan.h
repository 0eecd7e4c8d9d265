// KELVAN, the memory map utility: the programs in conventional memory with
// their locations, sizes and interrupt vectors, and the expanded memory in use.
#pragma once

#include <stdint.h>

// ---- the arena walk and the program table (arena.cpp)

// One block of the DOS memory arena, in arena order.
struct ArenaEntry {
    uint16_t segment;   // its arena header
    uint16_t size;      // paragraphs, header excluded
    uint16_t owner;     // the owner word; for a free block the header's segment
    uint8_t selfOwned;  // the block begins with its owner's PSP
};

enum : uint16_t { kArenaLimit = 50 };

struct ArenaTableRecord {
    ArenaEntry entries[kArenaLimit];
    uint16_t count;
    uint16_t ownOwner;  // owner of the last recorded entry: this utility
};

struct ZindleTableRecord {
    uint16_t segments[13];
    uint8_t captured;
};

enum : uint16_t { kNameField = 20 };  // at most 19 characters and a terminator

// The program table's columns.  A row is its name, left-aligned and padded
// to kNameWidth (a longer name pushes the rest of the row right), 4 spaces,
// the location (4 digits), 4 spaces, the size (6 columns), 2 spaces, then the
// vectors; the headings and rules follow the same columns.
enum : uint16_t {
    kNameWidth = 12,
    kVectorColumn = kNameWidth + 4 + 4 + 4 + 6 + 2,  // where the vectors start, and their continuation lines
    kVectorsRule = 44,                               // the rule over the vectors
    kLastRule = kVectorColumn + kVectorsRule,        // the rule before the last row
};

extern ArenaTableRecord ArenaTable;
extern ZindleTableRecord ZindleTable;
extern uint8_t dosMajor;
extern uint8_t dosMinor;

void WalkArena();
uint32_t OwnerBytes(uint16_t owner);
void BlockName(uint16_t index, char* name);
void PadLeft(char* text, int16_t width, char fill);
void PrintProgramTable();
void PrintRowTail(uint16_t index);

// ---- interrupt vectors (vectors.cpp)

extern uint32_t VectorAddressTable[256];

void BuildVectorTable();
void PrintVectorColumn(uint32_t start, uint32_t length);

// ---- expanded memory (ems.cpp)

struct HandlePageEntry {
    uint16_t handle;
    uint16_t pages;
};

struct EmsStatisticsRecord {
    uint8_t versionMajor;
    uint8_t versionMinor;
    uint16_t pageFrame;
    uint16_t totalPages;
    uint16_t usedPages;
    uint16_t freePages;
    uint16_t handleCount;
};

extern HandlePageEntry HandlePageTable[256];
extern int16_t activeHandles;
extern EmsStatisticsRecord EmsStatistics;

bool EmsPresent();
// 0 when every call succeeded, else the status of the first that failed.
uint8_t ReadEmsStatistics();
// The report after a successful ReadEmsStatistics, or the error line.
void PrintEmsReport(bool statisticsRead);

// ---- the run (kelvan.cpp)

// Clears every table, as at the start of a run.
void ResetKelvan();
// The whole run: banner, DOS version, program table, expanded memory.
// Always 0.
int KelvanMain();
