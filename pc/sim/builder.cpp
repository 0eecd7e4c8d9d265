// The machine builder: simulated PCs for the memory map utility.
#include "pc/sim/builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sim {

// Lays out a DOS memory arena in a Machine's memory, block by block from low to high addresses.
// next_ holds the segment for the following header; Block and End write a header there and move
// next_ past the block, so the order of calls is the order in memory. The program calls combine
// Block with an environment text and a PSP. Block writes only the header and leaves clearing to
// the constructor. End writes the closing 'Z' header, so it comes after the other blocks. Marks,
// vectors and EMS figures leave next_ alone.
MachineBuilder::MachineBuilder(Machine& m, uint16_t firstMcb, uint16_t topKiB) : m_(m), next_(firstMcb) {
    // top_ counts paragraphs in 16 bits: 1023 * 64 is FFC0h, while 1024 * 64 would wrap to 0.
    if (topKiB < 64 || topKiB > 1023) throw std::invalid_argument("memory size out of range");
    if (firstMcb <= kListOfListsSegment + 3) throw std::invalid_argument("first arena header too low");
    top_ = uint16_t(topKiB * 64u);
    // Conventional memory from the end of the BIOS data area up is the
    // builder's; what the machine's own start-up put there goes.  Pages that
    // hold nothing are left as they are (never written, the host has not
    // given them memory).
    uint8_t* memory = m_.memory();
    const uint32_t end = uint32_t(top_) * 16u;
    // Steps to each 4 KiB boundary: the first piece is 0500h to 1000h, the later ones are pages,
    // and the last stops at end.
    for (uint32_t a = 0x500; a < end;) {
        uint32_t next = std::min(end, (a / 4096 + 1) * 4096);
        bool blank = true;
        for (uint32_t i = a; blank && i < next; ++i) blank = memory[i] == 0;
        if (!blank) std::memset(memory + a, 0, next - a);
        a = next;
    }
    m_.Write16(0x40, 0x13, topKiB);
    // One shared IRET serves all 256 vectors, so an interrupt nobody has hooked returns at once.
    m_.memory()[uint32_t(Machine::kBiosSegment) * 16 + Machine::kIretOffset] = 0xCF;
    for (int v = 0; v < 256; ++v) Vector(uint8_t(v), Machine::kBiosSegment, Machine::kIretOffset);
    m_.ems = Machine::Ems();
    m_.SetDosVersion(5, 0);
    m_.SetFirstMcb(firstMcb);
    m_.SetListOfLists(kListOfListsSegment, kListOfListsOffset);
    // DOS keeps the first header's segment in the word just before the list of lists. It lies at
    // linear 0724h, inside the range cleared above, so it has to be written after the clearing.
    m_.Write16(kListOfListsSegment, kListOfListsOffset - 2, firstMcb);
}

MachineBuilder& MachineBuilder::Dos(uint8_t major, uint8_t minor) {
    m_.SetDosVersion(major, minor);
    return *this;
}

void MachineBuilder::Header(uint16_t segment, char signature, uint16_t owner, uint16_t paragraphs) {
    m_.Write8(segment, 0, uint8_t(signature));
    m_.Write16(segment, 1, owner);
    m_.Write16(segment, 3, paragraphs);
}

uint16_t MachineBuilder::Block(uint16_t owner, uint16_t paragraphs) {
    uint16_t header = next_;
    Header(header, 'M', owner, paragraphs);
    lastHeader_ = header;
    // The extra 1 is the header's own paragraph: a block of 0200h at 0253h puts the next header at
    // 0454h.
    next_ = uint16_t(header + paragraphs + 1);
    return header;
}

std::string MachineBuilder::EnvironmentText(const std::vector<std::string>& strings, const std::string& path) {
    std::string text;
    for (const auto& s : strings) text += s + '\0';
    // An empty list still gives two zero bytes before the count word, as a list with strings does
    // with its last terminator and the empty string.
    if (strings.empty()) text += '\0';
    text += '\0';
    text += '\1';
    text += '\0';
    text += path + '\0';
    return text;
}

uint16_t MachineBuilder::EnvironmentBytes(uint16_t owner, const std::string& bytes, uint16_t paragraphs) {
    if (paragraphs == 0) paragraphs = uint16_t((bytes.size() + 15) / 16);
    // Checked before Block, so a text that does not fit leaves the chain and next_ as they were.
    if (bytes.size() > paragraphs * 16u) throw std::length_error("environment larger than its block");
    uint16_t header = Block(owner, paragraphs);
    uint16_t env = uint16_t(header + 1);
    m_.WriteBytes(env, 0, bytes.data(), bytes.size());
    return env;
}

uint16_t MachineBuilder::Environment(uint16_t owner, const std::vector<std::string>& strings, const std::string& path,
                                     uint16_t paragraphs) {
    return EnvironmentBytes(owner, EnvironmentText(strings, path), paragraphs);
}

void MachineBuilder::Psp(uint16_t psp, uint16_t environment) {
    m_.Write8(psp, 0x00, 0xCD);  // INT 20h
    m_.Write8(psp, 0x01, 0x20);
    m_.Write16(psp, 0x02, top_);
    m_.Write16(psp, 0x16, psp);  // parent: itself, as a shell's
    m_.Write16(psp, 0x2C, environment);
    m_.Write8(psp, 0x50, 0xCD);  // INT 21h, RETF
    m_.Write8(psp, 0x51, 0x21);
    m_.Write8(psp, 0x52, 0xCB);
    m_.Write8(psp, 0x80, 0);
    m_.Write8(psp, 0x81, 0x0D);
}

uint16_t MachineBuilder::MainBlock(uint16_t paragraphs, uint16_t environment) {
    // Block puts the header at next_, so the PSP's segment is known before the block exists, and
    // the block can name it as owner.
    uint16_t psp = uint16_t(next_ + 1);
    Block(psp, paragraphs);
    Psp(psp, environment);
    return psp;
}

BuiltProgram MachineBuilder::Program(const std::string& path, uint16_t paragraphs,
                                     const std::vector<std::string>& strings) {
    std::string text = EnvironmentText(strings, path);
    uint16_t envParagraphs = uint16_t((text.size() + 15) / 16);
    BuiltProgram p;
    // The environment's header must name a PSP that is not there yet, so the addresses are worked
    // out first. From 0454h, a 19-byte text takes 2 paragraphs: the main block's header goes to
    // 0457h and the PSP to 0458h.
    p.environmentMcb = next_;
    p.mcb = uint16_t(next_ + envParagraphs + 1);
    p.psp = uint16_t(p.mcb + 1);
    p.environment = EnvironmentBytes(p.psp, text, envParagraphs);
    MainBlock(paragraphs, p.environment);
    return p;
}

BuiltProgram MachineBuilder::ProgramEnvironmentAfter(const std::string& path, uint16_t paragraphs,
                                                     const std::vector<std::string>& strings) {
    BuiltProgram p;
    p.mcb = next_;
    p.psp = uint16_t(next_ + 1);
    p.environmentMcb = uint16_t(p.mcb + paragraphs + 1);
    p.environment = uint16_t(p.environmentMcb + 1);
    MainBlock(paragraphs, p.environment);
    Environment(p.psp, strings, path);
    return p;
}

BuiltProgram MachineBuilder::Resident(uint16_t paragraphs, uint16_t releasedParagraphs) {
    BuiltProgram p;
    p.environmentMcb = Free(releasedParagraphs);
    p.environment = uint16_t(p.environmentMcb + 1);
    p.mcb = next_;
    p.psp = MainBlock(paragraphs, p.environment);
    return p;
}

uint16_t MachineBuilder::End(uint16_t owner, int paragraphs) {
    if (paragraphs < 0) {
        // At next_ == top_ there is no paragraph left for the header itself; one paragraph lower,
        // the block has size 0.
        if (next_ >= top_) throw std::logic_error("no room for the last block below the top of memory");
        paragraphs = top_ - next_ - 1;
    }
    uint16_t header = next_;
    Header(header, 'Z', owner, uint16_t(paragraphs));
    lastHeader_ = header;
    next_ = uint16_t(header + paragraphs + 1);
    return header;
}

void MachineBuilder::SpoolerMark(uint16_t psp) { m_.WriteString(psp, 0x0103, "Quorvex"); }

void MachineBuilder::ZindleMark(uint16_t psp, const std::vector<uint16_t>& segments) {
    if (segments.size() > 13) throw std::invalid_argument("Zindle's table holds 13 segments");
    m_.WriteString(psp, 0x0094, "Zindle");
    for (size_t i = 0; i < 13; ++i)
        m_.Write16(psp, uint16_t(0x0074 + 2 * i), i < segments.size() ? segments[i] : 0);
}

void MachineBuilder::Vector(uint8_t vector, uint16_t segment, uint16_t offset) {
    m_.Write16(0, uint16_t(vector * 4), offset);
    m_.Write16(0, uint16_t(vector * 4 + 2), segment);
}

void MachineBuilder::Hook(uint8_t vector, uint16_t segment, uint16_t offset) {
    if (m_.Read8(segment, offset) == 0xCF) m_.Write8(segment, offset, 0xFB);
    Vector(vector, segment, offset);
}

void MachineBuilder::Iret(uint8_t vector, uint16_t segment, uint16_t offset) {
    m_.Write8(segment, offset, 0xCF);
    Vector(vector, segment, offset);
}

void MachineBuilder::Ems(uint16_t segment, uint8_t version, uint16_t pageFrame, uint16_t totalPages,
                         uint16_t freePages, const std::vector<std::pair<uint16_t, uint16_t>>& handles) {
    // Starts from a fresh record so that nothing of an earlier driver's figures remains.
    m_.ems = Machine::Ems();
    m_.ems.version = version;
    m_.ems.pageFrame = pageFrame;
    m_.ems.totalPages = totalPages;
    m_.ems.freePages = freePages;
    m_.ems.handles = handles;
    m_.ems.openHandles = uint16_t(handles.size());
    m_.InstallEms(segment);
}

std::vector<uint8_t> MachineBuilder::Image(size_t bytes) const {
    if (bytes > Machine::kMemorySize) bytes = Machine::kMemorySize;
    return std::vector<uint8_t>(m_.memory(), m_.memory() + bytes);
}

bool MachineBuilder::WriteImage(const std::string& hostPath, size_t bytes) const {
    return WriteMemoryImage(m_, hostPath, bytes);
}

bool WriteMemoryImage(Machine& m, const std::string& hostPath, size_t bytes) {
    if (bytes > Machine::kMemorySize) bytes = Machine::kMemorySize;
    std::vector<uint8_t> image(m.memory(), m.memory() + bytes);
    FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    // fclose writes out what is still buffered, so its result counts too; it comes first in the
    // expression so that the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace sim
