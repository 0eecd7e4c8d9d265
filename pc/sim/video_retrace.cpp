// The simulated PC's video memory accesses inside horizontal retraces: the
// status port is read on every pass of each wait, as on a PC, so that a test
// sees the waits and the machine's clock moves.
#include "pc/pc.h"
#include "pc/sim/machine_state.h"

namespace {

void WaitForRetrace(sim::Machine& m, uint16_t statusPort) {
    while (sim::PortIn(m, statusPort) & 1) {
    }
    sim::Inside(m).interruptsEnabled_ = false;
    while (!(sim::PortIn(m, statusPort) & 1)) {
    }
}

}  // namespace

namespace pc {

void RetraceWrite(uint16_t statusPort, uint16_t segment, uint16_t offset, uint16_t stride, const void* source,
                  uint16_t sourceStep, uint8_t unitBytes, uint16_t count) {
    sim::Machine& m = sim::Machine::Current();
    const uint8_t* p = static_cast<const uint8_t*>(source);
    for (; count; --count, offset = uint16_t(offset + stride), p += sourceStep) {
        WaitForRetrace(m, statusPort);
        if (unitBytes == 2) m.Write16(segment, offset, uint16_t(p[0] | p[1] << 8));
        else m.Write8(segment, offset, p[0]);
        sim::Inside(m).interruptsEnabled_ = true;
    }
}

void RetraceRead(uint16_t statusPort, void* destination, uint16_t segment, uint16_t offset, uint8_t unitBytes,
                 uint16_t count) {
    sim::Machine& m = sim::Machine::Current();
    uint8_t* p = static_cast<uint8_t*>(destination);
    for (; count; --count, offset = uint16_t(offset + unitBytes), p += unitBytes) {
        WaitForRetrace(m, statusPort);
        p[0] = m.Read8(segment, offset);
        if (unitBytes == 2) p[1] = m.Read8(segment, uint16_t(offset + 1));
        sim::Inside(m).interruptsEnabled_ = true;
    }
}

}  // namespace pc
