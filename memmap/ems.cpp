// The expanded memory report, from the EMS driver's INT 67h answers.
#include "memmap/kelvan.h"
#include "memmap/output.h"
#include "pc/pc.h"

// Recognises an expanded memory driver, gathers its figures and prints them as a table.
// ReadEmsStatistics fills the shared globals that PrintEmsReport reads, so it must run first, and
// its success decides whether the table or an error line appears. EmsPresent belongs before both,
// as the INT 67h calls need a driver to answer them.
HandlePageEntry HandlePageTable[256];
int16_t activeHandles;
EmsStatisticsRecord EmsStatistics;

namespace {

const char kDriverName[] = "EMMXXXX0";  // the name field of the driver's device header
enum : uint16_t { kDriverNameOffset = 0x000A, kHandleEntries = 256 };

void PrintRule(uint16_t length) {
    char line[32];
    uint16_t n = 0;
    // Stopping at 31 keeps the last byte for the terminator; a longer rule would be cut short.
    for (; n < length && n < 31; ++n) line[n] = char(0xC4);
    line[n] = 0;
    Print("%s", line);
}

}  // namespace

bool EmsPresent() {
    // Only the vector's segment is used: the driver's header lies at its start, so the name is
    // compared at offsets 000Ah to 0011h.
    uint16_t segment = pc::DosGetVector(0x67).segment;
    for (uint16_t i = 0; i < 8; ++i)
        if (pc::PeekByte(segment, uint16_t(kDriverNameOffset + i)) != uint8_t(kDriverName[i])) return false;
    return true;
}

uint8_t ReadEmsStatistics() {
    uint16_t active = 0;
    // Any failing call returns at once, so the fields read after it keep their earlier values.
    if (uint8_t s = pc::EmsGetAllHandlePages(HandlePageTable, &active)) return s;
    activeHandles = int16_t(active);
    uint8_t version = 0;
    if (uint8_t s = pc::EmsGetVersion(&version)) return s;
    // The version comes as one digit per nibble: 40h gives 4 and 0.
    EmsStatistics.versionMajor = uint8_t(version >> 4);
    EmsStatistics.versionMinor = uint8_t(version & 0x0F);
    if (uint8_t s = pc::EmsGetPageFrame(&EmsStatistics.pageFrame)) return s;
    uint16_t unallocated = 0, total = 0;
    if (uint8_t s = pc::EmsGetPageCounts(&unallocated, &total)) return s;
    EmsStatistics.totalPages = total;
    EmsStatistics.freePages = unallocated;
    EmsStatistics.usedPages = uint16_t(total - unallocated);
    if (uint8_t s = pc::EmsGetHandleCount(&EmsStatistics.handleCount)) return s;
    return 0;
}

void PrintEmsReport(bool statisticsRead) {
    if (!statisticsRead) {
        Print("\nError reading statistics from EMS memory manager.\n");
        return;
    }
    const EmsStatisticsRecord& s = EmsStatistics;
    Print("\n* Expanded Memory Usage *   (EMS Version - %d.%d / Page Frame Segment - %Xh)", s.versionMajor,
          s.versionMinor, s.pageFrame);
    Print("\nHandle #  # Pages  # Bytes");
    Print("\n");
    PrintRule(8);
    Print("  ");
    PrintRule(7);
    Print("  ");
    PrintRule(7);
    if (activeHandles <= 0) {
        Print("\n* No EMS memory allocated");
    } else {
        // The table has room for 256 handles, whatever the driver reports.
        int16_t rows = activeHandles > int16_t(kHandleEntries) ? int16_t(kHandleEntries) : activeHandles;
        for (int16_t i = 0; i < rows; ++i) {
            uint16_t pages = HandlePageTable[i].pages;
            // A page is 16K, so 4 pages print as 64k.
            Print("\n   %2d       %3d    %5dk", i, pages, uint32_t(pages) * 16u);
        }
    }
    Print("\n");
    PrintRule(26);
    Print("\nUsed      - %3d    %5dk", s.usedPages, uint32_t(s.usedPages) * 16u);
    Print("\nAvailable - %3d    %5dk", s.freePages, uint32_t(s.freePages) * 16u);
    Print("\n< Total > - %3d    %5dk\n", s.totalPages, uint32_t(s.totalPages) * 16u);
}
