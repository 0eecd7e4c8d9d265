// Fuzz target: KELVAN on arbitrary memory images.
//
// The input builds the machine: the DOS version, where the list of lists and
// the first arena header lie, a chain of arena headers with any signatures,
// owners and sizes (so chains that loop, overlap, run into video memory or
// wrap past the top of memory), program segment prefixes with wild
// environment words, environments of any bytes, resident marks, patches of
// raw bytes anywhere, interrupt vectors pointing anywhere, and an EMS driver
// giving any answers and failing any call.  The run must end, read only
// simulated memory (the sanitizers see the host side) and exit with 0, and
// its report must be finished by a newline.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "memmap/kelvan.h"
#include "pc/sim/builder.h"
#include "pc/sim/machine.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "kelvan fuzz: %s\n", what);
    std::abort();
}

void Build(sim::Machine& m, fuzzing::Input& in) {
    uint16_t first = uint16_t(0x0080 + in.Below(0x2000));
    sim::MachineBuilder b(m, first, uint16_t(64 + in.Below(640 - 64 + 1)));
    b.Dos(uint8_t(in.Below(8)), in.Byte());
    if (in.Flag()) m.SetListOfLists(in.Word(), in.Word());  // anywhere, even the top of memory

    // The chain: each header where the one before says, or somewhere else.
    uint16_t segment = first;
    unsigned blocks = in.Below(70);
    for (unsigned k = 0; k < blocks && !in.empty(); ++k) {
        uint8_t kind = in.Byte();
        uint8_t signature = kind & 0x80 ? uint8_t(kind & 0x7F) : (kind & 0x40 ? 'Z' : 'M');
        uint16_t owner, size;
        switch (kind & 3) {
            case 0: owner = 0; break;                           // free
            case 1: owner = uint16_t(segment + 1); break;       // a program's main block
            case 2: owner = uint16_t(0x0008); break;            // the system
            default: owner = in.Word(); break;                  // anything
        }
        size = kind & 4 ? in.Word() : uint16_t(in.Below(0x400));
        m.Write8(segment, 0, signature);
        m.Write16(segment, 1, owner);
        m.Write16(segment, 3, size);
        if (owner == uint16_t(segment + 1)) {
            // A PSP: its environment word, maybe a mark.
            uint16_t psp = owner;
            uint8_t how = in.Byte();
            uint16_t env = how & 1 ? in.Word() : uint16_t(segment + size + 2);
            m.Write16(psp, 0x2C, env);
            if (how & 2) m.WriteString(psp, 0x103, "Quorvex");
            if (how & 4) {
                m.WriteString(psp, 0x94, "Zindle");
                for (int i = 0; i < 13; ++i) m.Write16(psp, uint16_t(0x74 + 2 * i), in.Flag() ? psp : in.Word());
            }
            if (how & 8) {
                // An environment block of its own right after it.
                uint16_t envHeader = uint16_t(env - 1);
                m.Write8(envHeader, 0, 'M');
                m.Write16(envHeader, 1, psp);
                m.Write16(envHeader, 3, in.Flag() ? in.Word() : uint16_t(in.Below(64)));
                std::string bytes = in.Bytes(in.Below(300));
                for (size_t i = 0; i < bytes.size(); ++i) m.Write8(env, uint16_t(i), uint8_t(bytes[i]));
            }
        }
        segment = in.Flag() ? in.Word() : uint16_t(segment + size + 1);  // wraps at 64 K paragraphs
    }

    // Raw bytes anywhere.
    unsigned patches = in.Below(8);
    for (unsigned k = 0; k < patches; ++k) {
        uint16_t seg = in.Word(), off = in.Word();
        std::string bytes = in.Bytes(in.Below(64));
        for (size_t i = 0; i < bytes.size(); ++i) m.Write8(seg, uint16_t(off + i), uint8_t(bytes[i]));
    }

    // Vectors.
    unsigned vectors = in.Below(40);
    for (unsigned k = 0; k < vectors; ++k) {
        uint8_t v = in.Byte();
        uint16_t seg = in.Word(), off = in.Word();
        if (in.Flag()) b.Hook(v, seg, off);
        else b.Vector(v, seg, off);
    }

    // An EMS driver with any answers.
    if (in.Flag()) {
        uint16_t driver = in.Word();
        std::vector<std::pair<uint16_t, uint16_t>> handles;
        unsigned n = in.Below(300);
        for (unsigned k = 0; k < n; ++k) handles.push_back({in.Word(), in.Word()});
        b.Ems(driver, in.Byte(), in.Word(), in.Word(), in.Word(), handles);
        m.ems.openHandles = in.Word();
        if (in.Flag()) m.ems.reportedActiveHandles = in.Word();
        static const uint8_t kFunctions[] = {0x41, 0x42, 0x46, 0x4B, 0x4D};
        for (uint8_t f : kFunctions)
            if (in.Byte() < 16) m.ems.failStatus[f] = uint8_t(0x80 | in.Byte());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Input in(data, size);
    // One machine for every input (making one takes longer than the run),
    // its memory put back as it was made.
    static sim::Machine& m = *new sim::Machine;
    static const std::vector<uint8_t> fresh(m.memory(), m.memory() + sim::Machine::kMemorySize);
    std::copy(fresh.begin(), fresh.end(), m.memory());
    Build(m, in);
    ResetKelvan();
    m.console.clear();
    int status = sim::Run([] { return KelvanMain(); });
    if (status != 0) Fail("exit status not 0");
    if (m.console.empty() || m.console.back() != '\n') Fail("the report does not end with a newline");
    return 0;
}
