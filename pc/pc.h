// The machine layer: every BIOS, DOS, EMS, port and memory service the three
// programs use, one typed function per service.  Program code (tui/, setup/,
// memmap/, install/) reaches the machine only through these functions.
//
// Two backends implement them: pc/sim (a simulated PC on Linux, used by the
// tests and the host programs) and pc/dos (the real BIOS and DOS, real mode).
//
// Everything here is freestanding C++: no exceptions, no library beyond
// <stdint.h> and <stddef.h>.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace pc {

// A real-mode far address.
struct FarPtr {
    uint16_t offset;
    uint16_t segment;
};

// Result of a DOS call: ok is the inverted carry flag, value is AX (the result
// on success, the DOS error code on failure).
struct DosResult {
    bool ok;
    uint16_t value;
};

// DOS error codes the programs look at.
enum : uint16_t {
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyFiles = 4,
    kDosAccessDenied = 5,
    kDosInvalidHandle = 6,
    kDosNoMemory = 8,
    kDosInvalidBlock = 9,
    kDosInvalidDrive = 15,
    kDosNoMoreFiles = 18,
    kDosFileExists = 80,
};

// ---------------------------------------------------------------------------
// Memory: segment:offset reads and writes anywhere in the first megabyte and
// the 64 KiB above it (FFFF:FFFF is the highest address; no wrap at 1 MiB).

uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);  // little-endian
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);
// Block moves between program data (near) and far memory.
void CopyFromFar(void* destination, uint16_t segment, uint16_t offset, uint16_t bytes);
void CopyToFar(uint16_t segment, uint16_t offset, const void* source, uint16_t bytes);

// ---------------------------------------------------------------------------
// Ports and the interrupt flag.  Reads of ports that change by themselves (the
// CRT status port 3BAh/3DAh, the keyboard data port 60h) let the simulated PC
// advance: every busy-wait loop calls one of these on each pass.

uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);
void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI
// One pass of a loop that waits for an interrupt handler to change memory (the
// hot-key capture flag).  On a PC this does nothing; the simulated PC delivers
// a pending keyboard interrupt here.
void WaitPass();

// Video memory inside horizontal retraces, for an adapter that shows snow
// when its memory is reached while the screen is drawn (the CGA).  For each
// unit (a byte or a 16-bit word) the CRT status port is read until bit 0 is
// clear, interrupts are disabled, the port is read until bit 0 is set, the
// unit is moved, and interrupts are enabled: one unit in each retrace.  One
// call moves all the units, so that a slow processor loses no retrace between
// one unit and the next.
//
// RetraceWrite: count units of unitBytes (1 or 2) from source to
// segment:offset onwards; the source advances sourceStep bytes a unit (0: the
// same unit each time), video memory stride bytes (2 for the characters or the
// attributes of consecutive cells).
void RetraceWrite(uint16_t statusPort, uint16_t segment, uint16_t offset, uint16_t stride, const void* source,
                  uint16_t sourceStep, uint8_t unitBytes, uint16_t count);
// RetraceRead: count units of unitBytes from segment:offset onwards into
// destination, both advancing unitBytes a unit.
void RetraceRead(uint16_t statusPort, void* destination, uint16_t segment, uint16_t offset, uint8_t unitBytes,
                 uint16_t count);

// ---------------------------------------------------------------------------
// BIOS.

void BiosSetCursorShape(uint8_t startLine, uint8_t endLine);               // INT 10h/01h (CH, CL)
void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column);    // INT 10h/02h
void BiosGetCursorPosition(uint8_t page, uint8_t* row, uint8_t* column);  // INT 10h/03h
// INT 10h/06h: scroll the window up by lines (0 clears it), filling with attribute.
void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right);
// Display modes.  Each leaves the BIOS data area as the BIOS keeps it: mode
// 0040:0049, columns 004A, page size 004C and offset 004E, the cursors 0050,
// the active page 0062 and, on an EGA or VGA, the rows less one at 0084.
struct VideoMode {
    uint8_t mode;     // AL
    uint8_t columns;  // AH
    uint8_t page;     // BH, the active display page
};
VideoMode BiosGetVideoMode();         // INT 10h/0Fh
void BiosSetVideoMode(uint8_t mode);  // INT 10h/00h: clears the screen, page 0, 25 rows
void BiosSelectPage(uint8_t page);    // INT 10h/05h
// INT 10h/1112h with BL = 0: the ROM's 8x8 characters into block 0, which
// makes a text mode 43 rows on an EGA and 50 on a VGA.
void BiosLoad8x8Font();
// INT 10h/1111h with BL = 0: the ROM's 8x14 characters, 25 rows on an EGA and
// 28 on a VGA.
void BiosLoad8x14Font();

uint16_t BiosEquipment();  // INT 11h
uint16_t BiosReadKey();    // INT 16h/00h: scan code in the high byte, character in the low byte
// INT 16h/01h: true when a key is waiting (the key stays in the buffer); when
// key is not null it receives the waiting key.
bool BiosKeyReady(uint16_t* key);
uint32_t BiosTicks();  // timer tick count at 0040:006C, 18.2 a second

// ---------------------------------------------------------------------------
// DOS (INT 21h).

uint16_t DosVersion();  // 30h: AX, major version in the low byte, minor in the high byte
FarPtr DosListOfLists();  // 52h: ES:BX; the first arena header's segment is the word at ES:BX-2

DosResult DosGetAttributes(const char* path);  // 4300h: CX on success
DosResult DosCreate(const char* path, uint16_t attributes);  // 3Ch: handle
DosResult DosSetAttributes(const char* path, uint16_t attributes);  // 4301h
// 5Bh: creates a new file; fails with kDosFileExists when the name exists, so
// that nothing of an existing file is truncated.
DosResult DosCreateNew(const char* path, uint16_t attributes);
// 5Ah (DOS 3 or later): creates a file of a name DOS chooses in the directory
// written in path (ending with '\'); DOS appends the name to path, which needs
// 13 bytes of room beyond the directory.
DosResult DosCreateTemporary(char* path, uint16_t attributes);
DosResult DosOpen(const char* path, uint8_t mode);           // 3Dh: handle (mode 0 read, 1 write, 2 both)
DosResult DosRead(uint16_t handle, void* buffer, uint16_t bytes);         // 3Fh: bytes read
DosResult DosWrite(uint16_t handle, const void* buffer, uint16_t bytes);  // 40h: bytes written
// 40h as a C program's text-mode stream writes: on DOS each line feed goes out
// as CR LF; on the simulated PC, whose console is a Unix terminal or file, the
// bytes go out unchanged.  The value is the number of the given bytes written.
DosResult DosWriteText(uint16_t handle, const void* buffer, uint16_t bytes);
DosResult DosReadFar(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t bytes);
DosResult DosWriteFar(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t bytes);
DosResult DosClose(uint16_t handle);  // 3Eh
DosResult DosDelete(const char* path);                          // 41h
DosResult DosRename(const char* from, const char* to);          // 56h
DosResult DosSeek(uint16_t handle, uint8_t origin, int32_t distance, uint32_t* position);  // 42h
// Puts what was written through the handle on the disk now, with the file's
// directory entry: 68h on DOS 3.30 and later; on an earlier DOS, closing a
// duplicate of the handle (45h, then 3Eh), which flushes the same.  On the
// simulated PC the host file's data and the directory that holds it are
// synced (fdatasync, fsync).
DosResult DosCommit(uint16_t handle);
// A file the program has created and not finished (path, or nullptr for
// none), which an end of the program by a host signal (a closed terminal,
// a kill) removes while it is still empty.  Only the simulated PC keeps it:
// nothing ends a DOS program that way.
void SetFileToRemoveOnSignal(const char* path);

// Standard handles.
enum : uint16_t { kStdIn = 0, kStdOut = 1, kStdErr = 2 };

uint8_t DosGetCurrentDrive();  // 19h: 0 = A
// 47h: the current directory of drive (0 = current, 1 = A), without drive and
// leading '\', into a 64-byte buffer.
DosResult DosGetCurrentDirectory(uint8_t drive, char* buffer64);
DosResult DosMakeDirectory(const char* path);    // 39h
// 3Ah: removes an empty directory; the root, the current directory of its
// drive and a directory that holds anything are refused.
DosResult DosRemoveDirectory(const char* path);
DosResult DosChangeDirectory(const char* path);  // 3Bh

// Find files.  The find data area is the program's own 43-byte area, in DOS's
// layout: attribute at 21, time 22, date 24, size (32-bit) at 26, name (13
// bytes, NUL-terminated) at 30; bytes 0-20 belong to the search.
enum : uint8_t { kFindAttribute = 21, kFindTime = 22, kFindDate = 24, kFindSize = 26, kFindName = 30 };
enum : uint16_t { kFindDataSize = 43 };
void DosSetFindData(void* area43);                                // 1Ah
DosResult DosFindFirst(const char* pattern, uint16_t attributes);  // 4Eh
DosResult DosFindNext();                                           // 4Fh

// 36h for drive (0 = current, 1 = A): sectorsPerCluster is FFFFh for an
// invalid drive.
struct DiskSpace {
    uint16_t sectorsPerCluster;  // AX
    uint16_t freeClusters;       // BX
    uint16_t bytesPerSector;     // CX
    uint16_t totalClusters;      // DX
};
DiskSpace DosGetFreeSpace(uint8_t drive);

DosResult DosAllocate(uint16_t paragraphs);              // 48h: segment (on failure BX, the largest block, in *largest)
DosResult DosAllocate(uint16_t paragraphs, uint16_t* largest);
DosResult DosFree(uint16_t segment);                     // 49h
DosResult DosResize(uint16_t segment, uint16_t paragraphs);  // 4Ah

FarPtr DosGetVector(uint8_t vector);                     // 35h
void DosSetVector(uint8_t vector, FarPtr handler);       // 25h

void DosDirectConsoleOutput(uint8_t character);  // 06h (DL other than FFh)
// 4Ch.  A program that holds breaks (below) has the user's break checking
// and INT 1Bh given back first; DOS itself puts back the INT 23h vector the
// program's PSP recorded at its start.
[[noreturn]] void DosExit(uint8_t code);

// Ctrl-Break and Ctrl-C.  DOS looks for them at its calls (at every call with
// BREAK ON, at console input and output with BREAK OFF) and, when it finds
// one, writes "^C" and calls INT 23h, whose default handler ends the program
// there and then, with status 0.  HoldBreaks notes the user's break checking
// (INT 21h 3300h), sets it (3301h: on when everyCall, else off) and points
// INT 23h at a handler that counts the break and returns to DOS with IRET, so
// that DOS goes on with the call it was in and the program decides what a
// break means.  INT 1Bh, the BIOS's call on Ctrl-Break, goes to the same
// handler and is not passed on, so that DOS never learns of a Ctrl-Break
// (no "^C" on the screen, no break left over for the next program); the
// key 0000h still reaches the BIOS key buffer.  Calling it again only
// changes the checking; the user's setting stays the one first noted.
void HoldBreaks(bool everyCall);
// The breaks counted (DOS's INT 23h calls, the BIOS's INT 1Bh calls) since
// HoldBreaks or the last call, which forgets them.
uint16_t TakeBreaks();
// Gives back the user's break checking and the INT 23h and 1Bh vectors.
void ReleaseBreaks();

// The running program.
uint16_t ProgramPsp();         // segment of the program's PSP
uint16_t ProgramParagraphs();  // paragraphs the loaded program occupies, PSP included
int ArgumentCount();           // the command line's arguments, the program name being 0
const char* Argument(int index);

// The near heap: buffers of a few thousand bytes in the program's own data
// (the C heap of a small model program), kHeapBytes in all, at most
// kHeapBlocks blocks at a time.  Both backends keep this rule:
// - HeapAllocate gives a zero-filled block of at least bytes bytes; the block
//   takes bytes rounded up to kHeapGrain (at least kHeapGrain) of the heap.
//   When that is more than the room left, or kHeapBlocks blocks are held, it
//   gives null and nothing changes.
// - The heap is a stack: room comes back only from its top.  HeapFree of the
//   most recent block reclaims it, and with it every block below it already
//   freed; a block freed out of that order stays held, its room unusable,
//   until every block allocated after it is freed too.  A program that frees
//   its blocks in the reverse order of their allocation gets all room back.
// - HeapFree(null) does nothing.  Freeing anything else than a held block (a
//   pointer HeapAllocate did not give, or a block already freed) is a fault of
//   the program: the DOS backend ignores it when it can tell, the simulated
//   PC stops the program with a logic_error.
// - A block not freed stays the program's until it ends (on the simulated PC,
//   until the machine goes).
enum : uint16_t { kHeapBytes = 0x2400, kHeapGrain = 16, kHeapBlocks = 8 };
void* HeapAllocate(uint16_t bytes);
void HeapFree(void* block);

// ---------------------------------------------------------------------------
// Interrupt handlers written in program code.  InterruptEntry gives the far
// address to install with DosSetVector: when the interrupt comes, body runs
// with the program's data segment and the entry returns with IRET.  There is
// one entry per interrupt body the programs have (the hot-key capture).
typedef void (*InterruptBody)();
FarPtr InterruptEntry(InterruptBody body);

// ---------------------------------------------------------------------------
// Expanded memory (INT 67h).  Each returns the driver's status (AH, 0 = done).

uint8_t EmsGetPageFrame(uint16_t* segment);                     // 41h: BX
uint8_t EmsGetPageCounts(uint16_t* unallocated, uint16_t* total);  // 42h: BX, DX
uint8_t EmsGetVersion(uint8_t* version);                         // 46h: AL
uint8_t EmsGetHandleCount(uint16_t* handles);                    // 4Bh: BX
// 4Dh: fills table (ES:DI, 256 entries of handle and page count) and gives the
// number of active handles (BX).
uint8_t EmsGetAllHandlePages(void* table1024, uint16_t* activeHandles);

}  // namespace pc
