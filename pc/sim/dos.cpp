// The simulated PC's DOS: the drive letters, the memory arena, the program's
// PSP and environment, console output, vectors, the injected faults, the
// power cut and what only hardware would notice (handles left open, port
// writes).  The drives' files, paths and searches: pc/sim/dos_drive.h.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "pc/heap_stack.h"
#include "pc/sim/dos_drive.h"
#include "pc/sim/dos_names.h"
#include "pc/sim/machine_state.h"

namespace sim {

// Keeps the DOS side of a simulated PC in two places: the arena, PSP and environment as bytes in
// the machine's memory, and the open files, heap blocks, faults and port log in host-side state.
// InitDos sets this up and FreeDos releases the host resources; the pc functions work on whichever
// Machine is current. Allocating, freeing and resizing first ask TakeFault whether to fail, then
// walk or edit the arena headers. The power cut and a program's exit are exceptions, thrown by
// CountDosCall and DosExit, and EndOfRun settles what is still open.
void InitDos(Machine& m) {
    auto& state = Inside(m);
    state.impl = new DosState;
    // The arena: a system block, then the program's environment and its PSP
    // block, which owns everything up to the top of conventional memory.
    m.SetFirstMcb(0x0700);
    m.Write16(0x0070, 0x0024, 0x0700);
    m.SetListOfLists(0x0070, 0x0026);
    auto mcb = [&](uint16_t seg, char sig, uint16_t owner, uint16_t size) {
        m.Write8(seg, 0, uint8_t(sig));
        m.Write16(seg, 1, owner);
        m.Write16(seg, 3, size);
    };
    mcb(0x0700, 'M', 0x0008, 0x00FF);        // system data
    mcb(0x0800, 'M', 0x0812, 0x0010);        // the program's environment, owned by its PSP
    uint16_t top = uint16_t(m.Read16(0x40, 0x13) * 64);
    // Each header plus its size plus 1 gives the next: 0700h + 00FFh + 1 = 0800h, then 0811h. This
    // last size makes the chain end at top; with 640 KiB, top is A000h and the size 97EEh.
    mcb(0x0811, 'Z', 0x0812, uint16_t(top - 0x0812));  // the program
    state.psp_ = 0x0812;
    state.programParagraphs_ = 0x1000;
    m.Write8(state.psp_, 0, 0xCD);
    m.Write8(state.psp_, 1, 0x20);
    m.Write16(state.psp_, 2, top);
    m.Write16(state.psp_, 0x2C, 0x0801);
    // SetProgram finds the environment through the PSP's word at 002Ch and the block's size in its
    // header, so both must be written by now.
    m.SetProgram("C:\\PROGRAM.EXE");
    state.args_ = {"PROGRAM"};
    InitBreaks(m);
}

void FreeDos(Machine& m) {
    auto& state = Inside(m);
    if (!state.impl) return;
    FreeFarCopy(m);
    for (auto& f : state.impl->files) close(f.second.fd);
    for (auto& block : state.impl->heap) std::free(block.first);
    delete state.impl;
    state.impl = nullptr;
}

void Machine::SetProgram(const std::string& dosPath, const std::vector<std::string>& environment) {
    uint16_t env = Read16(state_->psp_, 0x2C);
    uint16_t size = Read16(uint16_t(env - 1), 3);
    std::vector<uint8_t> block;
    for (const auto& s : environment) {
        block.insert(block.end(), s.begin(), s.end());
        block.push_back(0);
    }
    if (environment.empty()) block.push_back(0);
    block.push_back(0);
    block.push_back(1);
    block.push_back(0);
    block.insert(block.end(), dosPath.begin(), dosPath.end());
    block.push_back(0);
    // Checked before the first write, so a text that is too long leaves the old environment whole.
    if (block.size() > size * 16u) throw std::length_error("environment too large");
    for (size_t i = 0; i < size * 16u; ++i) Write8(env, uint16_t(i), i < block.size() ? block[i] : 0);
}

void Machine::SetArguments(const std::vector<std::string>& args) {
    // Entry 0 is the program's name and outlives the change; only the arguments after it are
    // replaced.
    state_->args_.assign(1, state_->args_.empty() ? std::string("PROGRAM") : state_->args_[0]);
    state_->args_.insert(state_->args_.end(), args.begin(), args.end());
}

// ---- drives

void Machine::MapDrive(char letter, const std::string& hostDirectory) {
    letter = char(std::toupper(uint8_t(letter)));
    state_->driveRoots_[letter] = hostDirectory;
    state_->driveCwd_[letter] = "";
}
void Machine::UnmapDrive(char letter) {
    letter = char(std::toupper(uint8_t(letter)));
    state_->driveRoots_.erase(letter);
    state_->driveCwd_.erase(letter);
}
bool Machine::DriveMapped(char letter) const { return state_->driveRoots_.count(char(std::toupper(uint8_t(letter)))) != 0; }
std::string Machine::DriveRoot(char letter) const {
    auto it = state_->driveRoots_.find(char(std::toupper(uint8_t(letter))));
    return it == state_->driveRoots_.end() ? std::string() : it->second;
}
void Machine::SetCurrentDrive(char letter) { state_->currentDrive_ = std::toupper(uint8_t(letter)) - 'A'; }
void Machine::SetCurrentDirectory(char letter, const std::string& path) {
    state_->driveCwd_[char(std::toupper(uint8_t(letter)))] = path;
}
std::string Machine::CurrentDirectory(char letter) const {
    auto it = state_->driveCwd_.find(char(std::toupper(uint8_t(letter))));
    return it == state_->driveCwd_.end() ? std::string() : it->second;
}
void Machine::SetDiskSpace(char letter, pc::DiskSpace space) { state_->diskSpace_[char(std::toupper(uint8_t(letter)))] = space; }

// ---- faults

const Fault* TakeFault(Machine& m, FileOp op, const std::string& name) {
    auto& state = Inside(m);
    for (auto it = state.faults_.begin(); it != state.faults_.end(); ++it) {
        if (it->op != op) continue;
        if (!it->name.empty() && UpperCase(name).find(UpperCase(it->name)) == std::string::npos) continue;
        // Faults are tried in list order. One that matches but still has calls to skip counts this
        // call and lets the later ones be tried, so one call can count for several faults. With
        // skip 2 the third matching call fails.
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        // Copied before the erase, which would leave a pointer into the list dangling. The
        // caller's pointer holds good until the next fault taken overwrites lastFault_.
        state.lastFault_ = *it;
        if (it->once) state.faults_.erase(it);
        return &state.lastFault_;
    }
    return nullptr;
}

void Machine::FailNext(FileOp op, const std::string& name, uint16_t error, int skip) {
    InjectFault({op, skip, name, error, -1, true});
}
void Machine::ShortWrite(const std::string& name, long bytesFewer, int skip) {
    InjectFault({FileOp::Write, skip, name, 0, bytesFewer, true});
}
// HeapAllocate counts this down: 0 refuses the next request, 3 lets three succeed first, and a
// negative number sets no limit.
void Machine::FailHeapAfter(int allocations) { state_->heapAllowance_ = allocations; }

// Both 1 and 0 cut the power at the next call that counts; a negative n disarms the cut. With
// kinds empty, every FileOp counts.
void Machine::KillAfterDosCalls(int n, std::vector<FileOp> kinds) {
    state_->impl->callsBeforeCut = n;
    state_->impl->cutKinds = std::move(kinds);
}

// Called when a file service has done its work: cuts the power after the
// armed number of calls.
void CountDosCall(Machine& m, FileOp op) {
    BreakAtDosCall(m);
    DosState& d = *Inside(m).impl;
    if (d.callsBeforeCut < 0) return;
    if (!d.cutKinds.empty() && std::find(d.cutKinds.begin(), d.cutKinds.end(), op) == d.cutKinds.end()) return;
    if (--d.callsBeforeCut > 0) return;
    // Disarmed before the throw, so that file calls made after the restart are not cut again.
    d.callsBeforeCut = -1;
    throw PowerCut{};
}

// ---- console

void Machine::Teletype(uint8_t c) { Teletype(&c, 1); }

void Machine::Teletype(const uint8_t* text, size_t n) {
    if (n == 0) return;
    uint8_t page = Read8(0x40, 0x62);
    uint16_t pos = Read16(0x40, uint16_t(0x50 + 2 * page));
    int row = pos >> 8, col = pos & 0xFF;
    uint16_t seg = VideoSegment();
    auto scroll = [&] {
        // The blank line takes the attribute found on the bottom row at the current column, as it
        // was before the scroll.
        uint8_t attr = uint8_t(Read16(seg, uint16_t(24 * 160 + col * 2)) >> 8);
        pc::BiosScrollUp(1, attr, 0, 0, 24, 79);
        row = 24;
    };
    for (size_t i = 0; i < n; ++i) switch (uint8_t c = text[i]) {
    case 7:
        // The bell: the BIOS sounds the speaker (896 Hz, about half a second)
        // and writes nothing on the screen.
        state_->tones_.push_back({0x533, state_->ticks_, state_->ticks_ + 9});
        if (host) {
            host->Speaker(0x533, true);
            host->Speaker(0, false);
        }
        break;
    case 8:
        if (col > 0) --col;
        break;
    case 10:
        if (++row > 24) scroll();
        break;
    case 13: col = 0; break;
    default:
        Write8(seg, uint16_t(row * 160 + col * 2), c);
        // The wrap comes with the character in column 79, not with the one after it, so a
        // character in the bottom right corner scrolls the screen at once.
        if (++col >= 80) {
            col = 0;
            if (++row > 24) scroll();
        }
    }
    // The cursor where the text ends (nothing looks at it in between).
    pc::BiosSetCursorPosition(page, uint8_t(row), uint8_t(col));
}

void Machine::InstallEms(uint16_t segment) { InstallEmsDriver(*this, segment); }

// ---- what only hardware would notice

static Machine::HandlesLeftCheck& HandlesLeft() {
    static Machine::HandlesLeftCheck check;
    return check;
}
Machine::HandlesLeftCheck Machine::SetHandlesLeftCheck(HandlesLeftCheck check) {
    std::swap(HandlesLeft(), check);
    return check;
}

std::vector<std::string> Machine::OpenFiles() const {
    std::vector<std::string> open;
    for (const auto& f : state_->impl->files) open.push_back(f.second.dosPath);
    return open;
}

// The end of a program run (sim::Run).  A program that ends with 4Ch has its
// files closed by DOS; one that returns (a part of a program run alone, or a
// host program's main) with handles open has leaked them, which is reported.
// After a power cut (or a fault that ends the program) the PC restarts: the
// files are closed without the program's help.  A run that ran out of keys
// stopped in the middle and keeps its files.
void EndOfRun(Machine& m, RunEnd how) {
    EndBreaks(m);
    DosState& d = *Inside(m).impl;
    if (how == RunEnd::OutOfKeys || d.files.empty()) return;
    if (how == RunEnd::Returned) {
        // The files stay in the table after the report and keep their host descriptors; FreeDos
        // closes those still held.
        if (HandlesLeft()) HandlesLeft()(m.OpenFiles());
        return;
    }
    for (auto& f : d.files) close(f.second.fd);
    d.files.clear();
}

void RecordPortWrite(Machine& m, uint16_t port, uint8_t v) {
    auto& log = Inside(m).impl->portWrites;
    // Drops the older half in one go when 65536 entries are reached: the log stays bounded, and
    // the costly move to the front is rare.
    if (log.size() >= 65536) log.erase(log.begin(), log.begin() + 32768);
    log.push_back({port, v});
}
const std::vector<PortWrite>& Machine::portWrites() const { return state_->impl->portWrites; }
void Machine::ClearPortWrites() { state_->impl->portWrites.clear(); }

}  // namespace sim

// ---------------------------------------------------------------------------

namespace pc {
using sim::Fail;
using sim::FileOp;
using sim::DosState;
using sim::Machine;
using sim::Ok;
static Machine& M() { return Machine::Current(); }

// Major in the low byte, minor in the high one, as INT 21h function 30h gives them in AL and AH:
// 3.30 is 1E03h.
uint16_t DosVersion() { return uint16_t(Inside(M()).dosMajor_ | Inside(M()).dosMinor_ << 8); }
FarPtr DosListOfLists() { return {Inside(M()).lolOff_, Inside(M()).lolSeg_}; }

// ---- memory arena

static bool IsMcb(Machine& m, uint16_t seg) {
    uint8_t s = m.Read8(seg, 0);
    return s == 'M' || s == 'Z';
}

// Joins each free block with the free blocks that follow it.
static void Coalesce(Machine& m) {
    uint16_t seg = m.firstMcb();
    // The guard ends the walk of a chain that leads back to itself, as a size of FFFFh does: seg +
    // FFFFh + 1 is seg again.
    for (int guard = 0; guard < 4096 && IsMcb(m, seg); ++guard) {
        if (m.Read8(seg, 0) == 'Z') return;
        uint16_t next = uint16_t(seg + m.Read16(seg, 3) + 1);
        if (m.Read16(seg, 1) == 0 && IsMcb(m, next) && m.Read16(next, 1) == 0) {
            // The joined block takes the follower's letter, so a swallowed 'Z' still ends the
            // chain, and gains its header paragraph: 10h and 20h make 31h.
            m.Write8(seg, 0, m.Read8(next, 0));
            m.Write16(seg, 3, uint16_t(m.Read16(seg, 3) + m.Read16(next, 3) + 1));
            // Stays on the same block, so a run of three or more free blocks becomes one.
            continue;
        }
        seg = next;
    }
}

// Cuts a block down to paragraphs and makes the rest a free block that inherits its letter, read
// before the 'M' is written. A block of 0100h cut to 40h leaves BFh, since the new header takes a
// paragraph. With just one paragraph over, the rest is a free block of size 0.
static void Split(Machine& m, uint16_t seg, uint16_t paragraphs) {
    uint16_t size = m.Read16(seg, 3);
    if (size <= paragraphs) return;
    uint16_t rest = uint16_t(seg + paragraphs + 1);
    m.Write8(rest, 0, m.Read8(seg, 0));
    m.Write16(rest, 1, 0);
    m.Write16(rest, 3, uint16_t(size - paragraphs - 1));
    m.Write8(seg, 0, 'M');
    m.Write16(seg, 3, paragraphs);
}

// Takes the first free block that is large enough, after joining neighbours, and gives it to the
// current PSP. *largest is written only on failure, so an oversized request such as FFFFh is the
// way to ask for the largest free block.
DosResult DosAllocate(uint16_t paragraphs, uint16_t* largest) {
    Machine& m = M();
    if (auto f = TakeFault(m, FileOp::Allocate, "")) {
        if (largest) *largest = 0;
        return Fail(f->error ? f->error : uint16_t(kDosNoMemory));
    }
    Coalesce(m);
    uint16_t best = 0;
    uint16_t seg = m.firstMcb();
    for (int guard = 0; guard < 4096 && IsMcb(m, seg); ++guard) {
        uint16_t size = m.Read16(seg, 3);
        if (m.Read16(seg, 1) == 0) {
            if (size >= paragraphs) {
                Split(m, seg, paragraphs);
                m.Write16(seg, 1, m.psp());
                return Ok(uint16_t(seg + 1));
            }
            best = std::max(best, size);
        }
        if (m.Read8(seg, 0) == 'Z') break;
        seg = uint16_t(seg + size + 1);
    }
    if (largest) *largest = best;
    return Fail(kDosNoMemory);
}

DosResult DosAllocate(uint16_t paragraphs) { return DosAllocate(paragraphs, nullptr); }

// Frees by setting the owner to 0. Neighbours are joined by the next DosAllocate or DosResize, so
// adjacent free blocks may stand until then.
DosResult DosFree(uint16_t segment) {
    Machine& m = M();
    if (auto f = TakeFault(m, FileOp::Free, "")) return Fail(f->error ? f->error : uint16_t(kDosInvalidBlock));
    uint16_t mcb = uint16_t(segment - 1);
    if (!IsMcb(m, mcb)) return Fail(kDosInvalidBlock);
    m.Write16(mcb, 1, 0);
    return Ok(0);
}

DosResult DosResize(uint16_t segment, uint16_t paragraphs) {
    Machine& m = M();
    if (auto f = TakeFault(m, FileOp::Resize, "")) return Fail(f->error ? f->error : uint16_t(kDosNoMemory));
    uint16_t mcb = uint16_t(segment - 1);
    if (!IsMcb(m, mcb)) return Fail(kDosInvalidBlock);
    Coalesce(m);
    uint16_t size = m.Read16(mcb, 3);
    if (paragraphs > size) {
        uint16_t next = uint16_t(mcb + size + 1);
        if (m.Read8(mcb, 0) == 'Z' || !IsMcb(m, next) || m.Read16(next, 1) != 0 ||
            uint32_t(size) + m.Read16(next, 3) + 1 < paragraphs)
            return Fail(kDosNoMemory);
        // Takes in the whole follower and lets Split give back the surplus: 10h growing to 18h
        // before a free 20h becomes 31h, then 18h with 18h left free.
        m.Write8(mcb, 0, m.Read8(next, 0));
        m.Write16(mcb, 3, uint16_t(size + m.Read16(next, 3) + 1));
    }
    uint16_t owner = m.Read16(mcb, 1);
    Split(m, mcb, paragraphs);
    m.Write16(mcb, 1, owner);
    Coalesce(m);
    return Ok(0);
}

FarPtr DosGetVector(uint8_t v) { return {M().Read16(0, uint16_t(v * 4)), M().Read16(0, uint16_t(v * 4 + 2))}; }
void DosSetVector(uint8_t v, FarPtr h) {
    M().Write16(0, uint16_t(v * 4), h.offset);
    M().Write16(0, uint16_t(v * 4 + 2), h.segment);
}

void DosDirectConsoleOutput(uint8_t c) {
    Machine& m = M();
    m.console.push_back(char(c));
    if (m.consoleToScreen) m.Teletype(c);
}

void DosExit(uint8_t code) {
    auto& s = sim::Inside(M());
    if (s.breaksHeld_) s.breakChecking_ = s.userBreakChecking_;
    throw sim::ProgramExit{code};
}

uint16_t ProgramPsp() { return M().psp(); }
uint16_t ProgramParagraphs() { return M().programParagraphs(); }
int ArgumentCount() { return int(Inside(M()).args_.size()); }
const char* Argument(int i) {
    auto& a = Inside(M()).args_;
    return i >= 0 && size_t(i) < a.size() ? a[size_t(i)].c_str() : nullptr;
}

void* HeapAllocate(uint16_t bytes) {
    Machine& m = M();
    auto& state = Inside(m);
    if (TakeFault(m, FileOp::Heap, "")) return nullptr;
    if (state.heapAllowance_ == 0) return nullptr;
    int32_t offset = state.impl->heapStack.Allocate(bytes);
    if (offset < 0) return nullptr;
    // Counted only after the heap has granted the request, so refused requests use up none of the
    // allowance.
    if (state.heapAllowance_ > 0) --state.heapAllowance_;
    // A request of 0 bytes still gets a host byte, so it has an address of its own to serve as the
    // key in heap.
    void* p = std::calloc(1, bytes ? bytes : 1);
    state.impl->heap[p] = uint16_t(offset);
    return p;
}

void HeapFree(void* block) {
    if (!block) return;
    DosState& impl = *Inside(M()).impl;
    auto held = impl.heap.find(block);
    // Catches a double free, as the first call erased the entry, provided the address has not been
    // handed out again.
    if (held == impl.heap.end()) throw std::logic_error("HeapFree of a block that is not held");
    impl.heapStack.Free(held->second);
    // The host memory goes at once, so that a later use of the block shows.
    std::free(block);
    impl.heap.erase(held);
}

}  // namespace pc
