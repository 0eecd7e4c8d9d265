// The machine layer on a real PC: BIOS and DOS through INT calls, ports with
// IN/OUT, far memory through FS.  GCC assumes ES = DS and never uses FS or GS;
// every asm that changes DS or ES puts it back before it ends.
#include "pc/heap_stack.h"
#include "pc/pc.h"

extern "C" {
extern uint16_t pspSegment;
extern uint16_t dataSegment;  // in the code segment
extern uint32_t interruptBody;
void interruptThunk();
void breakReturn();
extern uint16_t breaksSeen;  // in the code segment
extern char __stack_top[];
}

uint16_t pspSegment;

namespace pc {
namespace {

struct Regs {
    uint32_t ax, bx, cx, dx, si, di;
};

// An INT 21h call: the registers of its answer, and whether it succeeded
// (carry clear).  The registers are values, never an object in memory, so
// that the compiler keeps only those the caller reads.
struct Answer {
    Regs r;
    bool ok;
};

inline Answer Int21(Regs in) {
    bool carry;
    uint32_t ax = in.ax, bx = in.bx, cx = in.cx, dx = in.dx, si = in.si, di = in.di;
    asm volatile("int $0x21"
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di)
                 :
                 : "memory");
    return {{ax, bx, cx, dx, si, di}, !carry};
}

inline DosResult Result(bool ok, uint32_t ax) { return {ok, uint16_t(ax)}; }

// An INT 21h call whose answer is the carry flag and AX.
inline DosResult Call21(Regs r) {
    Answer a = Int21(r);
    return Result(a.ok, a.r.ax);
}

inline uint32_t Near(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// A segment:offset with the offset made small, so that a word at offset FFFFh
// reads its second byte from the next paragraph up, not from offset 0 (a 386
// refuses a word that crosses the end of a segment).
inline void Normalise(uint16_t* seg, uint16_t* off) {
    uint32_t linear = uint32_t(*seg) * 16 + *off;
    if (linear < 0xFFFF0) {
        *seg = uint16_t(linear >> 4);
        *off = uint16_t(linear & 15);
    } else {
        *seg = 0xFFFF;
        *off = uint16_t(linear - 0xFFFF0);
    }
}

}  // namespace

// ---- memory: a byte at any segment:offset is one access; only a word at
// offset FFFFh needs the segment moved up first.

uint8_t PeekByte(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(seg), "r"(uint32_t(off)) : "memory");
    return v;
}

uint16_t PeekWord(uint16_t seg, uint16_t off) {
    if (off == 0xFFFF) Normalise(&seg, &off);
    if (off == 0xFFFF) return PeekByte(seg, off);  // FFFF:FFFF, the last byte there is
    uint16_t v;
    asm volatile("mov %w1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(seg), "r"(uint32_t(off)) : "memory");
    return v;
}

void PokeByte(uint16_t seg, uint16_t off, uint8_t v) {
    asm volatile("mov %w0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(seg), "r"(uint32_t(off)), "q"(v) : "memory");
}

void PokeWord(uint16_t seg, uint16_t off, uint16_t v) {
    if (off == 0xFFFF) Normalise(&seg, &off);
    if (off == 0xFFFF) return PokeByte(seg, off, uint8_t(v));
    asm volatile("mov %w0, %%fs\n\tmovw %w2, %%fs:(%1)" : : "r"(seg), "r"(uint32_t(off)), "r"(v) : "memory");
}

void CopyFromFar(void* destination, uint16_t seg, uint16_t off, uint16_t bytes) {
    uint32_t si = off, di = Near(destination), cx = bytes;
    asm volatile("pushw %%ds\n\tmov %w3, %%ds\n\trep movsb\n\tpopw %%ds"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(seg)
                 : "memory");
}

void CopyToFar(uint16_t seg, uint16_t off, const void* source, uint16_t bytes) {
    uint32_t si = Near(source), di = off, cx = bytes;
    asm volatile("pushw %%es\n\tmov %w3, %%es\n\trep movsb\n\tpopw %%es"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(seg)
                 : "memory");
}

// ---- ports and interrupts

uint8_t InPort(uint16_t port) {
    uint8_t v;
    asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port) : "memory");
    return v;
}

void OutPort(uint16_t port, uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory"); }
void DisableInterrupts() { asm volatile("cli" ::: "memory"); }
void EnableInterrupts() { asm volatile("sti" ::: "memory"); }
void WaitPass() { asm volatile("" ::: "memory"); }

// ---- video memory in horizontal retraces: FS holds the video segment, and
// the whole loop is one asm, a dozen instructions a unit besides the waits,
// so that even a slow processor reaches each unit in the next retrace.

#define WAIT_FOR_RETRACE "1:\n\tinb %%dx, %%al\n\ttestb $1, %%al\n\tjnz 1b\n\tcli\n" \
                         "2:\n\tinb %%dx, %%al\n\ttestb $1, %%al\n\tjz 2b\n\t"

void RetraceWrite(uint16_t statusPort, uint16_t seg, uint16_t off, uint16_t stride, const void* source,
                  uint16_t sourceStep, uint8_t unitBytes, uint16_t count) {
    if (!count) return;
    asm volatile("mov %w0, %%fs" : : "r"(seg) : "memory");
    uint32_t si = Near(source), di = off, cx = count, bx = sourceStep, strideBytes = stride;
    if (unitBytes == 2) {
        // Words: the cell in the top half of EAX, AL for the status port.
        asm volatile("0:\n\tmovzwl (%%esi), %%eax\n\tshll $16, %%eax\n\t" WAIT_FOR_RETRACE
                     "shrl $16, %%eax\n\tmovw %%ax, %%fs:(%%edi)\n\tsti\n\taddl %%ebx, %%esi\n\taddl %4, %%edi\n\t"
                     "decw %%cx\n\tjnz 0b"
                     : "+S"(si), "+D"(di), "+c"(cx)
                     : "d"(statusPort), "m"(strideBytes), "b"(bx)
                     : "eax", "memory");
    } else {
        // Bytes: the byte in AH, AL for the status port.
        asm volatile("0:\n\tmovb (%%esi), %%ah\n\t" WAIT_FOR_RETRACE
                     "movb %%ah, %%fs:(%%edi)\n\tsti\n\taddl %%ebx, %%esi\n\taddl %4, %%edi\n\t"
                     "decw %%cx\n\tjnz 0b"
                     : "+S"(si), "+D"(di), "+c"(cx)
                     : "d"(statusPort), "m"(strideBytes), "b"(bx)
                     : "eax", "memory");
    }
}

void RetraceRead(uint16_t statusPort, void* destination, uint16_t seg, uint16_t off, uint8_t unitBytes,
                 uint16_t count) {
    if (!count) return;
    asm volatile("mov %w0, %%fs" : : "r"(seg) : "memory");
    uint32_t si = off, di = Near(destination), cx = uint32_t(count) * unitBytes;
    if (unitBytes == 2) {
        // One word: both bytes in the same retrace.
        asm volatile(WAIT_FOR_RETRACE "movw %%fs:(%%esi), %%ax\n\tsti\n\tmovw %%ax, (%%edi)"
                     : "+S"(si), "+D"(di)
                     : "d"(statusPort)
                     : "eax", "memory");
        if (count > 1) RetraceRead(statusPort, static_cast<uint8_t*>(destination) + 2, seg, uint16_t(off + 2), 2,
                                   uint16_t(count - 1));
        (void)cx;
    } else {
        asm volatile("0:\n\t" WAIT_FOR_RETRACE
                     "movb %%fs:(%%esi), %%ah\n\tsti\n\tmovb %%ah, (%%edi)\n\tincl %%esi\n\tincl %%edi\n\t"
                     "decw %%cx\n\tjnz 0b"
                     : "+S"(si), "+D"(di), "+c"(cx)
                     : "d"(statusPort)
                     : "eax", "memory");
    }
}

#undef WAIT_FOR_RETRACE

// ---- BIOS

void BiosSetCursorShape(uint8_t startLine, uint8_t endLine) {
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
                 :
                 : "a"(0x0100), "c"(uint16_t(startLine << 8 | endLine))
                 : "memory");
}

void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
                 :
                 : "a"(0x0200), "b"(uint16_t(page << 8)), "d"(uint16_t(row << 8 | column))
                 : "memory");
}

void BiosGetCursorPosition(uint8_t page, uint8_t* row, uint8_t* column) {
    uint32_t ax = 0x0300, bx = uint32_t(page) << 8, cx, dx;
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp" : "+a"(ax), "+b"(bx), "=c"(cx), "=d"(dx) : : "memory");
    *row = uint8_t(dx >> 8);
    *column = uint8_t(dx);
}

void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
                 :
                 : "a"(uint16_t(0x0600 | lines)), "b"(uint16_t(attribute << 8)), "c"(uint16_t(top << 8 | left)),
                   "d"(uint16_t(bottom << 8 | right))
                 : "memory");
}

VideoMode BiosGetVideoMode() {
    uint32_t ax = 0x0F00, bx = 0;
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp" : "+a"(ax), "+b"(bx) : : "memory");
    return {uint8_t(ax), uint8_t(ax >> 8), uint8_t(bx >> 8)};
}

// Mode sets and font loads go through the whole BIOS video code, which on
// some adapters changes registers it does not answer in: keep them all.
// ES (which the compiler takes to equal DS), DS and the high halves of the
// 32-bit registers as well.
static void VideoBiosKeepingAll(uint32_t ax) {
    uint32_t bx = 0, cx = 0, dx = 0;
    asm volatile("pushl %%ebp\n\tpushl %%esi\n\tpushl %%edi\n\tpushw %%ds\n\tpushw %%es\n\tint $0x10\n\t"
                 "popw %%es\n\tpopw %%ds\n\tpopl %%edi\n\tpopl %%esi\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "memory");
}

void BiosSetVideoMode(uint8_t mode) { VideoBiosKeepingAll(mode); }

void BiosSelectPage(uint8_t page) {
    uint32_t ax = 0x0500u | page;
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp" : "+a"(ax) : : "memory");
}

void BiosLoad8x8Font() { VideoBiosKeepingAll(0x1112); }

void BiosLoad8x14Font() { VideoBiosKeepingAll(0x1111); }

uint16_t BiosEquipment() {
    uint32_t ax;
    asm volatile("int $0x11" : "=a"(ax) : : "memory");
    return uint16_t(ax);
}

uint16_t BiosReadKey() {
    uint32_t ax = 0;
    asm volatile("int $0x16" : "+a"(ax) : : "memory");
    return uint16_t(ax);
}

bool BiosKeyReady(uint16_t* key) {
    uint32_t ax = 0x0100;
    bool none;
    asm volatile("int $0x16" : "=@ccz"(none), "+a"(ax) : : "memory");
    if (!none && key) *key = uint16_t(ax);
    return !none;
}

uint32_t BiosTicks() {
    DisableInterrupts();
    uint32_t t = PeekWord(0x40, 0x6C) | uint32_t(PeekWord(0x40, 0x6E)) << 16;
    EnableInterrupts();
    return t;
}

// ---- DOS

uint16_t DosVersion() {
    return uint16_t(Int21({0x3000, 0, 0, 0, 0, 0}).r.ax);
}

FarPtr DosListOfLists() {
    uint32_t bx = 0, es;
    asm volatile("pushw %%es\n\tmov $0x52, %%ah\n\tint $0x21\n\tmov %%es, %%ax\n\tpopw %%es"
                 : "=a"(es), "+b"(bx)
                 :
                 : "memory");
    return {uint16_t(bx), uint16_t(es)};
}

DosResult DosGetAttributes(const char* path) {
    Answer a = Int21({0x4300, 0, 0, Near(path), 0, 0});
    return Result(a.ok, a.ok ? a.r.cx : a.r.ax);
}

DosResult DosCreate(const char* path, uint16_t attributes) {
    return Call21({0x3C00, 0, attributes, Near(path), 0, 0});
}

DosResult DosSetAttributes(const char* path, uint16_t attributes) {
    return Call21({0x4301, 0, attributes, Near(path), 0, 0});
}

DosResult DosCreateNew(const char* path, uint16_t attributes) {
    return Call21({0x5B00, 0, attributes, Near(path), 0, 0});
}

// DS:DX is the directory ending in '\'; DOS writes the name it chose after it.
DosResult DosCreateTemporary(char* path, uint16_t attributes) {
    return Call21({0x5A00, 0, attributes, Near(path), 0, 0});
}

DosResult DosOpen(const char* path, uint8_t mode) {
    return Call21({uint32_t(0x3D00 | mode), 0, 0, Near(path), 0, 0});
}

DosResult DosRead(uint16_t handle, void* buffer, uint16_t bytes) {
    return Call21({0x3F00, handle, bytes, Near(buffer), 0, 0});
}

DosResult DosWrite(uint16_t handle, const void* buffer, uint16_t bytes) {
    return Call21({0x4000, handle, bytes, Near(buffer), 0, 0});
}

DosResult DosWriteText(uint16_t handle, const void* buffer, uint16_t bytes) {
    static const char kNewLine[2] = {'\r', '\n'};
    const char* text = static_cast<const char*>(buffer);
    uint16_t done = 0;
    while (done < bytes) {
        uint16_t end = done;
        while (end < bytes && text[end] != '\n') ++end;
        if (end > done) {
            DosResult r = DosWrite(handle, text + done, uint16_t(end - done));
            if (!r.ok) return r;
            done = uint16_t(done + r.value);
            if (done < end) return {true, done};  // the disk is full
        }
        if (end < bytes) {
            DosResult r = DosWrite(handle, kNewLine, 2);
            if (!r.ok) return r;
            if (r.value < 2) return {true, done};
            ++done;
        }
    }
    return {true, done};
}

// Read or write with DS:DX pointing outside the program's data.
static DosResult FarTransfer(uint16_t function, uint16_t handle, uint16_t seg, uint16_t off, uint16_t bytes) {
    uint32_t ax = uint32_t(function) << 8, bx = handle, cx = bytes, dx = off, si = seg;
    bool carry;
    asm volatile("pushw %%ds\n\tmov %%si, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si)
                 :
                 : "memory");
    return Result(!carry, ax);
}

DosResult DosReadFar(uint16_t handle, uint16_t seg, uint16_t off, uint16_t bytes) {
    return FarTransfer(0x3F, handle, seg, off, bytes);
}

DosResult DosWriteFar(uint16_t handle, uint16_t seg, uint16_t off, uint16_t bytes) {
    return FarTransfer(0x40, handle, seg, off, bytes);
}

DosResult DosClose(uint16_t handle) {
    return Call21({0x3E00, handle, 0, 0, 0, 0});
}

DosResult DosDelete(const char* path) {
    return Call21({0x4100, 0, 0, Near(path), 0, 0});
}

DosResult DosRename(const char* from, const char* to) {
    return Call21({0x5600, 0, 0, Near(from), 0, Near(to)});  // ES:DI = new name (ES = DS)
}

DosResult DosSeek(uint16_t handle, uint8_t origin, int32_t distance, uint32_t* position) {
    uint32_t d = uint32_t(distance);
    Answer a = Int21({uint32_t(0x4200 | origin), handle, d >> 16, d & 0xFFFF, 0, 0});
    if (a.ok && position) *position = (a.r.dx & 0xFFFF) << 16 | (a.r.ax & 0xFFFF);
    return Result(a.ok, a.r.ax);
}

DosResult DosCommit(uint16_t handle) {
    uint16_t version = DosVersion();
    uint8_t major = uint8_t(version), minor = uint8_t(version >> 8);
    if (major > 3 || (major == 3 && minor >= 30)) return Call21({0x6800, handle, 0, 0, 0, 0});
    DosResult duplicate = Call21({0x4500, handle, 0, 0, 0, 0});
    if (!duplicate.ok) return duplicate;
    return Call21({0x3E00, duplicate.value, 0, 0, 0, 0});
}

void SetFileToRemoveOnSignal(const char*) {}

uint8_t DosGetCurrentDrive() {
    return uint8_t(Int21({0x1900, 0, 0, 0, 0, 0}).r.ax);
}

DosResult DosGetCurrentDirectory(uint8_t drive, char* buffer64) {
    return Call21({0x4700, 0, 0, drive, Near(buffer64), 0});
}

DosResult DosMakeDirectory(const char* path) {
    return Call21({0x3900, 0, 0, Near(path), 0, 0});
}

DosResult DosRemoveDirectory(const char* path) {
    return Call21({0x3A00, 0, 0, Near(path), 0, 0});
}

DosResult DosChangeDirectory(const char* path) {
    return Call21({0x3B00, 0, 0, Near(path), 0, 0});
}

void DosSetFindData(void* area43) {
    Int21({0x1A00, 0, 0, Near(area43), 0, 0});
}

DosResult DosFindFirst(const char* pattern, uint16_t attributes) {
    return Call21({0x4E00, 0, attributes, Near(pattern), 0, 0});
}

DosResult DosFindNext() {
    return Call21({0x4F00, 0, 0, 0, 0, 0});
}

DiskSpace DosGetFreeSpace(uint8_t drive) {
    Regs r = Int21({0x3600, 0, 0, drive, 0, 0}).r;
    return {uint16_t(r.ax), uint16_t(r.bx), uint16_t(r.cx), uint16_t(r.dx)};
}

DosResult DosAllocate(uint16_t paragraphs, uint16_t* largest) {
    Answer a = Int21({0x4800, paragraphs, 0, 0, 0, 0});
    if (!a.ok && largest) *largest = uint16_t(a.r.bx);
    return Result(a.ok, a.r.ax);
}

DosResult DosAllocate(uint16_t paragraphs) { return DosAllocate(paragraphs, nullptr); }

// 49h and 4Ah take the block in ES.
static DosResult BlockCall(uint16_t function, uint16_t segment, uint16_t paragraphs) {
    uint32_t ax = uint32_t(function) << 8, bx = paragraphs, si = segment;
    bool carry;
    asm volatile("pushw %%es\n\tmov %%si, %%es\n\tint $0x21\n\tpopw %%es"
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+S"(si)
                 :
                 : "memory");
    return Result(!carry, ax);
}

DosResult DosFree(uint16_t segment) { return BlockCall(0x49, segment, 0); }
DosResult DosResize(uint16_t segment, uint16_t paragraphs) { return BlockCall(0x4A, segment, paragraphs); }

FarPtr DosGetVector(uint8_t vector) {
    uint32_t ax = 0x3500u | vector, bx = 0;
    asm volatile("pushw %%es\n\tint $0x21\n\tmov %%es, %%ax\n\tpopw %%es" : "+a"(ax), "+b"(bx) : : "memory");
    return {uint16_t(bx), uint16_t(ax)};
}

void DosSetVector(uint8_t vector, FarPtr handler) {
    uint32_t ax = 0x2500u | vector, dx = handler.offset, si = handler.segment;
    asm volatile("pushw %%ds\n\tmov %%si, %%ds\n\tint $0x21\n\tpopw %%ds" : "+a"(ax), "+d"(dx), "+S"(si) : : "memory");
}

void DosDirectConsoleOutput(uint8_t character) {
    Int21({0x0600, 0, 0, character, 0, 0});
}

// ---- Ctrl-Break and Ctrl-C

namespace {
enum : uint8_t { kBreakVector = 0x23, kBiosBreakVector = 0x1B };
bool breaksHeld = false;
uint8_t userBreakChecking = 0;
FarPtr userBreakVector = {0, 0};
FarPtr userBiosBreakVector = {0, 0};

uint8_t GetBreakChecking() {
    return uint8_t(Int21({0x3300, 0, 0, 0, 0, 0}).r.dx);
}

void SetBreakChecking(uint8_t on) {
    Int21({0x3301, 0, 0, on, 0, 0});
}
}  // namespace

void HoldBreaks(bool everyCall) {
    if (!breaksHeld) {
        userBreakChecking = GetBreakChecking();
        userBreakVector = DosGetVector(kBreakVector);
        userBiosBreakVector = DosGetVector(kBiosBreakVector);
        uint16_t cs;
        asm volatile("mov %%cs, %0" : "=r"(cs));
        FarPtr handler = {uint16_t(Near(reinterpret_cast<const void*>(&breakReturn))), cs};
        DosSetVector(kBreakVector, handler);
        DosSetVector(kBiosBreakVector, handler);
        breaksHeld = true;
    }
    SetBreakChecking(everyCall ? 1 : 0);
}

uint16_t TakeBreaks() {
    uint16_t n = 0;
    asm volatile("xchgw %0, %%cs:breaksSeen" : "+r"(n) : : "memory");  // one instruction: no break is lost
    return n;
}

// The user's setting goes back while the program's handler is still in
// place: a break DOS notices at that call is counted, not an end.
void ReleaseBreaks() {
    if (!breaksHeld) return;
    SetBreakChecking(userBreakChecking);
    DosSetVector(kBiosBreakVector, userBiosBreakVector);
    DosSetVector(kBreakVector, userBreakVector);
    breaksHeld = false;
}

// The setting and INT 1Bh (DOS does not keep that one); INT 23h stays the
// program's up to the end, where DOS puts back the one it recorded in the
// PSP, so that a break found at the 4Ch itself does not end the program
// with another status.
void DosExit(uint8_t code) {
    if (breaksHeld) {
        SetBreakChecking(userBreakChecking);
        DosSetVector(kBiosBreakVector, userBiosBreakVector);
    }
    asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}

uint16_t ProgramPsp() { return pspSegment; }

uint16_t ProgramParagraphs() {
    uint16_t ds;
    asm volatile("mov %%ds, %0" : "=r"(ds));
    return uint16_t(ds - pspSegment + (Near(__stack_top) + 2 + 15) / 16);
}

// ---- the near heap: a stack of blocks in the program's .bss (pc/heap_stack.h)

namespace {
alignas(kHeapGrain) char heapArea[kHeapBytes];
HeapStack heapStack;
}  // namespace

void* HeapAllocate(uint16_t bytes) {
    int32_t offset = heapStack.Allocate(bytes);
    if (offset < 0) return nullptr;
    char* block = heapArea + offset;
    __builtin_memset(block, 0, bytes);
    return block;
}

void HeapFree(void* block) {
    char* p = static_cast<char*>(block);
    if (p < heapArea || p >= heapArea + kHeapBytes) return;  // null, or not the heap's
    heapStack.Free(uint16_t(p - heapArea));
}

// ---- interrupt entry

FarPtr InterruptEntry(InterruptBody body) {
    uint32_t address = Near(reinterpret_cast<const void*>(body));
    asm volatile("movl %0, %%cs:interruptBody" : : "r"(address) : "memory");
    uint16_t cs;
    asm volatile("mov %%cs, %0" : "=r"(cs));
    return {uint16_t(Near(reinterpret_cast<const void*>(&interruptThunk))), cs};
}

// ---- EMS

namespace {

// INT 67h with the function in AH (and DI for 4Dh); gives the status in AH
// and leaves AX, BX and DX of the answer in r.
uint8_t Int67(Regs& r) {
    asm volatile("int $0x67" : "+a"(r.ax), "+b"(r.bx), "+d"(r.dx), "+D"(r.di) : : "memory");
    return uint8_t(r.ax >> 8);
}

}  // namespace

uint8_t EmsGetPageFrame(uint16_t* segment) {
    Regs r = {0x4100, 0, 0, 0, 0, 0};
    uint8_t status = Int67(r);
    if (!status) *segment = uint16_t(r.bx);
    return status;
}

uint8_t EmsGetPageCounts(uint16_t* unallocated, uint16_t* total) {
    Regs r = {0x4200, 0, 0, 0, 0, 0};
    uint8_t status = Int67(r);
    if (!status) {
        *unallocated = uint16_t(r.bx);
        *total = uint16_t(r.dx);
    }
    return status;
}

uint8_t EmsGetVersion(uint8_t* version) {
    Regs r = {0x4600, 0, 0, 0, 0, 0};
    uint8_t status = Int67(r);
    if (!status) *version = uint8_t(r.ax);
    return status;
}

uint8_t EmsGetHandleCount(uint16_t* handles) {
    Regs r = {0x4B00, 0, 0, 0, 0, 0};
    uint8_t status = Int67(r);
    if (!status) *handles = uint16_t(r.bx);
    return status;
}

uint8_t EmsGetAllHandlePages(void* table1024, uint16_t* activeHandles) {
    Regs r = {0x4D00, 0, 0, 0, 0, Near(table1024)};  // ES:DI = the table (ES = DS)
    uint8_t status = Int67(r);
    if (!status) *activeHandles = uint16_t(r.bx);
    return status;
}

// ---- the command line, from the PSP's command tail

static char tail[128];
static const char* arguments[40];
static int argumentCount = 0;

static void ReadCommandTail() {
    uint8_t length = PeekByte(pspSegment, 0x80);
    if (length > 126) length = 126;
    CopyFromFar(tail, pspSegment, 0x81, length);
    tail[length] = 0;
    arguments[0] = "PROGRAM";
    argumentCount = 1;
    for (char* p = tail; *p && argumentCount < 40;) {
        while (*p == ' ' || *p == '\t' || *p == '\r') *p++ = 0;
        if (!*p) break;
        arguments[argumentCount++] = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r') ++p;
    }
}

int ArgumentCount() { return argumentCount; }
const char* Argument(int index) { return index >= 0 && index < argumentCount ? arguments[index] : nullptr; }

}  // namespace pc

// The program's own entry, one per executable.
int ProgramMain(int argc, const char* const* argv);

extern "C" {
typedef void (*Constructor)();
extern Constructor __init_array_start[], __init_array_end[];

void DosStart() {
    for (Constructor* c = __init_array_start; c < __init_array_end; ++c) (*c)();
    pc::ReadCommandTail();
    int status = ProgramMain(pc::ArgumentCount(), reinterpret_cast<const char* const*>(pc::arguments));
    pc::DosExit(uint8_t(status));
}
}
