// The run of KELVAN, the memory map utility.
#include "memmap/kelvan.h"

#include "memmap/output.h"
#include "pc/pc.h"

namespace {

// Runs the utility from a cleared state, sending each part of the report through the shared output
// buffer. The arena walk and vector table come before the program table is printed, and the EMS
// part is left out when no driver is found.
void ZeroBytes(void* area, uint16_t bytes) {
    uint8_t* p = static_cast<uint8_t*>(area);
    for (uint16_t i = 0; i < bytes; ++i) p[i] = 0;
}

}  // namespace

void ResetKelvan() {
    ZeroBytes(&ArenaTable, sizeof ArenaTable);
    ZeroBytes(&ZindleTable, sizeof ZindleTable);
    ZeroBytes(VectorAddressTable, sizeof VectorAddressTable);
    ZeroBytes(HandlePageTable, sizeof HandlePageTable);
    ZeroBytes(&EmsStatistics, sizeof EmsStatistics);
    activeHandles = 0;
    dosMajor = 0;
    dosMinor = 0;
    DiscardOutput();
}

int KelvanMain() {
    ResetKelvan();
    Print("\nKELVAN Memory Map Utility  Version 1.00");
    Print("\nCopyright (C) 1993 Quorvex Software");
    uint16_t version = pc::DosVersion();
    // DOS answers with the major number in the low byte: 1606h is 6.22.
    dosMajor = uint8_t(version);
    dosMinor = uint8_t(version >> 8);
    Print("\nDos Version - %u.%u\n", dosMajor, dosMinor);
    WalkArena();
    BuildVectorTable();
    PrintProgramTable();
    if (EmsPresent()) PrintEmsReport(ReadEmsStatistics() == 0);
    // Text short of a full buffer reaches standard output only here.
    FlushOutput();
    return 0;
}
