// A builder of simulated PCs for the memory map utility: the DOS memory arena
// with its programs, environments and resident marks, the interrupt vectors
// and an EMS driver, each in a line or two.
//
//     sim::Machine m;
//     sim::MachineBuilder b(m);                 // arena from 0253h, 640 KiB, DOS 5.0
//     b.Block(0x0008, 0x0200);                  // the system's block
//     auto shell = b.Program("C:\\COMMAND.COM", 0x00A0);
//     auto qv = b.Resident(0x0180);             // environment released
//     b.SpoolerMark(qv.psp);
//     b.Hook(0x08, qv.psp, 0x0400);
//     b.End();                                  // a free 'Z' block up to the top
//
// Blocks follow each other in arena order.  Host code only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/sim/machine.h"

namespace sim {

// A program put in the arena: its environment (0 when it has none) and its
// main block, which begins with its PSP.
struct BuiltProgram {
    uint16_t environmentMcb = 0;
    uint16_t environment = 0;
    uint16_t mcb = 0;
    uint16_t psp = 0;
};

// Writes the first bytes of m's memory to a host file (a memory dump as
// `kelvan --image` reads it); false when it cannot be written.
bool WriteMemoryImage(Machine& m, const std::string& hostPath, size_t bytes = Machine::kMemorySize);

class MachineBuilder {
public:
    static constexpr uint16_t kListOfListsSegment = 0x0070;
    static constexpr uint16_t kListOfListsOffset = 0x0026;

    // Starts over on m: conventional memory above the BIOS data area cleared,
    // the memory size set to topKiB, every vector at the BIOS IRET, no EMS
    // driver, DOS 5.0, and the list of lists giving firstMcb as the first
    // arena header (which must lie above the list of lists; it may lie above
    // the top of memory, for arenas that make no sense).
    explicit MachineBuilder(Machine& m, uint16_t firstMcb = 0x0253, uint16_t topKiB = 640);

    Machine& machine() { return m_; }
    MachineBuilder& Dos(uint8_t major, uint8_t minor);

    // ---- the arena, block after block
    // Where the next block's header goes; its memory starts one paragraph on.
    uint16_t Next() const { return next_; }
    // The top of conventional memory, in paragraphs.
    uint16_t Top() const { return top_; }
    // A block with that owner word (0: free) and size in paragraphs, its
    // memory zero; returns its header's segment.
    uint16_t Block(uint16_t owner, uint16_t paragraphs);
    uint16_t Free(uint16_t paragraphs) { return Block(0, paragraphs); }
    // An environment block owned by owner: the strings, the empty string, the
    // count word 1 and the program path.  paragraphs 0: just big enough.
    // Returns the environment's segment (header + 1).
    uint16_t Environment(uint16_t owner, const std::vector<std::string>& strings, const std::string& path,
                         uint16_t paragraphs = 0);
    // An environment block holding exactly these bytes (the rest zero).
    uint16_t EnvironmentBytes(uint16_t owner, const std::string& bytes, uint16_t paragraphs = 0);
    // A program's main block: it owns itself and begins with a PSP whose
    // environment word (002Ch) is environment.  Returns the PSP's segment.
    uint16_t MainBlock(uint16_t paragraphs, uint16_t environment);
    // A program as DOS loads it: its own environment, then its main block.
    BuiltProgram Program(const std::string& path, uint16_t paragraphs,
                         const std::vector<std::string>& strings = {});
    // A program as DOS loads it, whose main block comes first and its
    // environment after it (the shell).
    BuiltProgram ProgramEnvironmentAfter(const std::string& path, uint16_t paragraphs,
                                         const std::vector<std::string>& strings = {});
    // A resident program that released its environment: a free block where
    // the environment was (the PSP still points at it), then its main block.
    BuiltProgram Resident(uint16_t paragraphs, uint16_t releasedParagraphs = 4);
    // Ends the chain with a 'Z' block from Next() to the top of conventional
    // memory (or of the size given), with that owner.  Returns its header.
    uint16_t End(uint16_t owner = 0, int paragraphs = -1);

    // ---- marks of resident programs
    // "Quorvex" at offset 0103h of the spooler's PSP.
    void SpoolerMark(uint16_t psp);
    // "Zindle" at offset 0094h and its table of 13 segments at 0074h (the
    // missing ones 0).
    void ZindleMark(uint16_t psp, const std::vector<uint16_t>& segments);

    // ---- interrupt vectors
    // The vector points at segment:offset; memory there is left alone.
    void Vector(uint8_t vector, uint16_t segment, uint16_t offset);
    // The vector points at a handler at segment:offset: an IRET found there
    // is replaced by an STI, so that the handler is a real one.
    void Hook(uint8_t vector, uint16_t segment, uint16_t offset);
    // The vector points at an IRET placed at segment:offset.
    void Iret(uint8_t vector, uint16_t segment, uint16_t offset);

    // ---- expanded memory
    // An EMS driver whose device header is at segment:0, vector 67h into it,
    // answering with these figures; handles are (handle, pages) pairs.
    void Ems(uint16_t segment, uint8_t version, uint16_t pageFrame, uint16_t totalPages, uint16_t freePages,
             const std::vector<std::pair<uint16_t, uint16_t>>& handles);

    // ---- the image
    // The first bytes of memory (all of it by default: 1 MiB + 64 KiB).
    std::vector<uint8_t> Image(size_t bytes = Machine::kMemorySize) const;
    // Writes Image(bytes) to a host file; false when it cannot be written.
    bool WriteImage(const std::string& hostPath, size_t bytes = Machine::kMemorySize) const;

private:
    void Header(uint16_t segment, char signature, uint16_t owner, uint16_t paragraphs);
    void Psp(uint16_t psp, uint16_t environment);
    static std::string EnvironmentText(const std::vector<std::string>& strings, const std::string& path);

    Machine& m_;
    uint16_t next_;
    uint16_t top_;
    uint16_t lastHeader_ = 0;
};

}  // namespace sim
