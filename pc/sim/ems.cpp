// The simulated PC's expanded memory driver: a device header whose name field
// says "EMMXXXX0", vector 67h pointing into it, and the INT 67h functions the
// memory map utility calls, answered from Machine::ems.
#include <cstring>

#include "pc/sim/machine_state.h"

namespace sim {

// The driver's device header: no next driver, a character device with IOCTL,
// its strategy and interrupt entries, and the name the programs look for.
void InstallEmsDriver(Machine& m, uint16_t segment) {
    m.ems.installed = true;
    m.ems.driverSegment = segment;
    m.Write16(segment, 0x00, 0xFFFF);
    m.Write16(segment, 0x02, 0xFFFF);
    m.Write16(segment, 0x04, 0xC000);
    m.Write16(segment, 0x06, 0x0040);
    m.Write16(segment, 0x08, 0x0050);
    m.WriteString(segment, 0x0A, "EMMXXXX0");
    m.Write8(segment, 0x0100, 0xEB);  // the INT 67h entry: anything but IRET
    // Written into this machine's vector table, whichever machine is current.
    m.Write16(0, 0x67 * 4, 0x0100);
    m.Write16(0, 0x67 * 4 + 2, segment);
}

}  // namespace sim

namespace pc {
using sim::Machine;

// The status of function ah: the driver's, or what an INT 67h without a driver
// leaves in AH (the function number itself).
static uint8_t EmsStatus(uint8_t ah) {
    Machine& m = Machine::Current();
    if (!m.ems.installed) return ah;
    auto it = m.ems.failStatus.find(ah);
    return it == m.ems.failStatus.end() ? 0 : it->second;
}

uint8_t EmsGetPageFrame(uint16_t* segment) {
    if (uint8_t s = EmsStatus(0x41)) return s;
    *segment = Machine::Current().ems.pageFrame;
    return 0;
}

uint8_t EmsGetPageCounts(uint16_t* unallocated, uint16_t* total) {
    if (uint8_t s = EmsStatus(0x42)) return s;
    *unallocated = Machine::Current().ems.freePages;
    *total = Machine::Current().ems.totalPages;
    return 0;
}

uint8_t EmsGetVersion(uint8_t* version) {
    if (uint8_t s = EmsStatus(0x46)) return s;
    *version = Machine::Current().ems.version;
    return 0;
}

uint8_t EmsGetHandleCount(uint16_t* handles) {
    if (uint8_t s = EmsStatus(0x4B)) return s;
    *handles = Machine::Current().ems.openHandles;
    return 0;
}

uint8_t EmsGetAllHandlePages(void* table1024, uint16_t* activeHandles) {
    if (uint8_t s = EmsStatus(0x4D)) return s;
    auto& e = Machine::Current().ems;
    uint8_t* t = static_cast<uint8_t*>(table1024);
    size_t n = e.handles.size() < 256 ? e.handles.size() : 256;
    for (size_t i = 0; i < n; ++i) {
        t[i * 4] = uint8_t(e.handles[i].first);
        t[i * 4 + 1] = uint8_t(e.handles[i].first >> 8);
        t[i * 4 + 2] = uint8_t(e.handles[i].second);
        t[i * 4 + 3] = uint8_t(e.handles[i].second >> 8);
    }
    *activeHandles = e.reportedActiveHandles >= 0 ? uint16_t(e.reportedActiveHandles) : uint16_t(e.handles.size());
    return 0;
}

}  // namespace pc
