// The simulated PC behind the pc/ services on Linux.
//
// One Machine is current at a time (the last one constructed); the pc::
// functions act on it.  It holds 1 MiB + 64 KiB of real-mode memory with the
// vector table, the BIOS data area and video memory at their real addresses, a
// key script, a clock of 18.2 ticks a second, the speaker, the DOS version,
// memory arena and file handles, drives mapped to host directories, an EMS
// driver model, and faults that tests can inject.
//
// Host code (tests, the terminal front end, the host programs) may use the
// C++ library here; program code never includes this header.  The machine's
// state is its own: the implementation files reach it through
// pc/sim/machine_state.h, which nothing outside pc/sim includes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace sim {

// Removes the file pc::SetFileToRemoveOnSignal named, when it is still an
// empty regular file; async-signal-safe, for a handler of a signal that ends
// the program.
void RemoveFileOnSignalNow();

// Thrown by pc::DosExit: the program under test has ended.
struct ProgramExit {
    int code;
};
// Thrown when a program waits for a key and the script has none left.
struct OutOfKeys {};
// Thrown by the DOS call at which Machine::KillAfterDosCalls cuts the power.
struct PowerCut {};

// What the program is waiting for when it calls into the machine.
enum class Wait { Key, Tick, Retrace, Interrupt };

// The front end that shows the machine to a person (pc/term); tests run
// without one.
class Host {
public:
    virtual ~Host() = default;
    // Called on each pass of a busy-wait.  A host may block for a while (to
    // wait for input), deliver keys with Machine::QueueKey/QueueScanCode and
    // redraw.  Returning false means "no input will come": the machine then
    // behaves as when a test runs out of keys.
    virtual bool Idle(Wait what) = 0;
    // The speaker was switched on (divisor != 0) or off.
    virtual void Speaker(uint16_t divisor, bool on) { (void)divisor; (void)on; }
    // Bytes were added to Machine::console by a write to handle 1 or 2: a
    // host that prints them may take them now (and empty the console).
    virtual void ConsoleWritten() {}
};

// One scripted input event: a BIOS key (scan code and character) or a raw
// byte from the keyboard controller (a make code, a release, a prefix).
struct KeyEvent {
    bool raw;
    uint8_t scan;
    uint8_t character;
};

// One stretch of speaker sound, for tests.
struct Tone {
    uint16_t divisor;
    double startTicks;
    double endTicks;  // < 0 while sounding
};

// File operations that faults can be injected into.  Create stands for all
// three ways of creating a file (3Ch, 5Bh and 5Ah).
enum class FileOp {
    Open, Create, Read, Write, Close, Delete, Rename, MakeDirectory, Allocate, Heap, Resize, Free,
    CurrentDirectory,  // 47h
    RemoveDirectory,   // 3Ah
    // Calls counted by KillAfterDosCalls (no faults are injected into these).
    GetAttributes, SetAttributes, Seek, ChangeDirectory, Find, FreeSpace,
    Commit,            // 68h, counted, and failed by an injected fault
};

struct Fault {
    FileOp op;
    int skip;             // let this many matching calls pass first
    std::string name;     // only calls whose DOS path contains this (any case); empty: any
    uint16_t error;       // DOS error code to fail with
    long shortBy;         // Write/Read: instead of failing, transfer this many bytes fewer (>= 0 means short transfer mode)
    bool once;
};

// One write to an I/O port, as recorded by Machine::portWrites.
struct PortWrite {
    uint16_t port;
    uint8_t value;
};

class Machine {
public:
    static constexpr uint32_t kMemorySize = 0x110000;  // 1 MiB + 64 KiB
    static constexpr uint16_t kBiosSegment = 0xF000;
    static constexpr uint16_t kBiosKeyboardHandler = 0xE987;  // F000:E987, the BIOS INT 9 entry
    static constexpr uint16_t kIretOffset = 0xFF53;           // F000:FF53 holds an IRET

    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static Machine& Current();

    // ---- memory
    uint8_t* memory();  // kMemorySize bytes
    uint8_t& Byte(uint32_t linear);
    uint8_t Read8(uint16_t seg, uint16_t off) const;
    uint16_t Read16(uint16_t seg, uint16_t off) const;
    void Write8(uint16_t seg, uint16_t off, uint8_t v);
    void Write16(uint16_t seg, uint16_t off, uint16_t v);
    void WriteBytes(uint16_t seg, uint16_t off, const void* data, size_t n);
    void WriteString(uint16_t seg, uint16_t off, const std::string& s);  // without terminator

    // ---- video and the BIOS data area
    // A colour PC in mode 3 with an EGA (directVideo) by default.
    void SetColourDisplay();     // equipment bits 4-5 = 10b, mode 3, CRTC 3D4h
    void SetMonochromeDisplay(); // equipment bits 4-5 = 11b, mode 7, CRTC 3B4h
    void SetEgaByte(uint8_t v) { Write8(0x40, 0x87, v); }
    void SetVideoMode(uint8_t mode) { Write8(0x40, 0x49, mode); }
    uint16_t VideoSegment() const;  // from the equipment word
    uint16_t Cell(int row, int col) const;  // video memory, at offset row * 160 + col * 2
    uint8_t CellChar(int row, int col) const { return uint8_t(Cell(row, col)); }
    uint8_t CellAttr(int row, int col) const { return uint8_t(Cell(row, col) >> 8); }
    // The cursor as the CRT controller shows it (registers 14/15 relative to
    // the page offset) and its shape (registers from INT 10h/01h).
    uint16_t crtcCursorAddress() const;
    int CursorRow() const;
    int CursorColumn() const;
    uint8_t cursorStart() const;
    uint8_t cursorEnd() const;
    bool CursorHidden() const;
    // Counts every change of video memory or cursor, so that a front end can
    // tell when to redraw.
    uint64_t videoVersion() const;

    // ---- keyboard
    // QueueKey(0, 0) is Ctrl-Break: the BIOS puts 0000h in its buffer and
    // tells DOS, which finds the break at its next check (see
    // SetBreakChecking).
    void QueueKey(uint8_t scan, uint8_t character);
    void QueueKeys(const std::string& text);  // ordinary characters with their US scan codes
    void QueueScanCode(uint8_t code);         // a raw byte from the keyboard controller
    // A key the keyboard gives now (a front end's typed key): the BIOS
    // keyboard handler stores it in its buffer at once, behind any there.
    void TypeKey(uint8_t scan, uint8_t character);
    size_t PendingKeys() const;  // scripted events and keys in the BIOS buffer
    // Takes the next key of the BIOS key buffer (or only looks at it when
    // remove is false), feeding the buffer from the script first; false when
    // there is none.  What INT 16h does, without the wait.
    bool NextBiosKey(uint16_t* key, bool remove);
    // True while vector 9 points somewhere other than the BIOS handler.
    bool KeyboardHooked() const;

    // ---- clock and speaker
    double ticks() const;
    void AdvanceTicks(double t);
    // How much simulated time passes on each poll of a busy-wait, in ticks.
    double tickPerPoll = 0.02;
    // When true, time follows the host's real clock instead (terminal use).
    bool realTime = false;
    const std::vector<Tone>& tones() const;
    uint16_t speakerDivisor() const;
    bool speakerOn() const;

    // ---- DOS
    void SetDosVersion(uint8_t major, uint8_t minor);
    // DOS's BREAK setting (off by default).  DOS looks for Ctrl-Break and
    // Ctrl-C at every file service with BREAK ON, at console output always,
    // and ends a program that has not taken INT 23h there, with status 0.
    void SetBreakChecking(bool on);
    bool breakChecking() const;
    // Ctrl-Break pressed right after the nth file service call from now (the
    // calls KillAfterDosCalls counts, of every kind); -1 cancels.
    void CtrlBreakAfterDosCalls(int n);
    // Drives: a letter mapped to a host directory, with the current directory
    // of that drive as a DOS path without drive and leading '\' ("" is the root).
    void MapDrive(char letter, const std::string& hostDirectory);
    void UnmapDrive(char letter);
    bool DriveMapped(char letter) const;
    std::string DriveRoot(char letter) const;
    void SetCurrentDrive(char letter);
    char CurrentDrive() const;
    void SetCurrentDirectory(char letter, const std::string& path);
    std::string CurrentDirectory(char letter) const;
    // Whether the drives' views of their directories are kept from the first
    // DOS call (true), or only once listing a directory anew at each call has
    // cost about what keeping them costs (false): keeping sets up inotify,
    // whose end delays the end of the process by some milliseconds.
    bool keepDirectoryViews = false;
    // Free space reported by 36h for a drive: when set, these values; else
    // derived from the host file system (bytes per sector 512).
    void SetDiskSpace(char letter, pc::DiskSpace space);
    // The host path a DOS path names (empty when it names nothing reachable);
    // for tests and the host programs.
    std::string HostPath(const std::string& dosPath) const;
    // The host entries of a DOS directory ("C:\\QV") that DOS does not see,
    // each with the reason: a name DOS cannot have, a case twin of the name
    // DOS sees, a FIFO, device or socket, a symlink leading out of the drive.
    std::vector<std::pair<std::string, std::string>> HiddenHostNames(const std::string& dosDirectory) const;
    // The host names in the directory of a DOS path ("C:\\QUORVEX.CFG") that
    // are its name in any case (the one DOS sees, its twins, and entries DOS
    // does not see: links leading out, FIFOs), read as DOS calls read them.
    std::vector<std::string> HostNamesOf(const std::string& dosPath) const;

    // The program's PSP, environment and size.  The environment holds the
    // strings given and then the program path (DOS 3 and later layout).
    void SetProgram(const std::string& dosPath, const std::vector<std::string>& environment = {});
    uint16_t psp() const;
    uint16_t programParagraphs() const;
    void SetArguments(const std::vector<std::string>& args);

    // The DOS memory arena: a chain of memory control blocks in simulated
    // memory from firstMcb to the top of conventional memory (640 KiB by
    // default).  The constructor builds one: a system block, the program's
    // environment and PSP block (owning all the rest, as a loaded program does).
    uint16_t firstMcb() const;
    void SetFirstMcb(uint16_t seg);
    void SetListOfLists(uint16_t seg, uint16_t off);

    // A DOS that grants open mode 1 or 2 on a read-only file (DOSBox and
    // DOSBox-X do; DOS refuses it): the open succeeds and every write through
    // the handle fails.  For tests that a program reads the attribute itself.
    bool grantsUpdateOfReadOnly = false;

    // Console output: bytes written to handles 1 and 2 and by function 06h.
    std::string console;
    // When set, console output is also written to the screen as the BIOS
    // teletype writes it (INSTALL's dialogue).
    bool consoleToScreen = false;
    // Standard output redirected to a file on a disk with this many bytes of
    // room: each write to handle 1 stores what still fits and reports that
    // count, as DOS does on a full disk (0 once it is full).  -1: the console.
    long stdOutRoom = -1;
    // DosCommit puts the host file on the disk (fdatasync, and fsync of its
    // directory): set by the host programs; tests, whose files a power cut
    // never meets, leave it off.
    bool hostSync = false;
    void Teletype(uint8_t c);
    void Teletype(const uint8_t* text, size_t n);  // as n calls of Teletype(c)

    // ---- faults
    void InjectFault(const Fault& f);
    // The convenient forms.
    void FailNext(FileOp op, const std::string& name = "", uint16_t error = pc::kDosAccessDenied, int skip = 0);
    void ShortWrite(const std::string& name, long bytesFewer, int skip = 0);
    void FailHeapAfter(int allocations);  // the next allocations succeed, later ones fail
    // A power cut: the running program ends right after the nth file service
    // call (counting only the kinds given; every file service -- open, the
    // creates, read, write, close, seek, delete, rename, attributes,
    // directories, find, free space -- when none are) has done its work.  It
    // makes no further DOS call and closes nothing itself; the host files stay
    // as the calls so far left them.  sim::Run returns kPowerCut and closes
    // the handles left open, as the PC's restart would, so that the next run
    // on the same machine starts afresh.  One cut per call of this function.
    void KillAfterDosCalls(int n, std::vector<FileOp> kinds = {});

    // ---- what only hardware would notice (pc/sim/dos.cpp)
    // Every port write in order since the machine was made or the log was
    // cleared (the latest 65,536 are kept).
    const std::vector<PortWrite>& portWrites() const;
    void ClearPortWrites();
    // The DOS paths of the file handles open now, by handle.
    std::vector<std::string> OpenFiles() const;
    // Called by sim::Run when a program's entry returns with file handles
    // still open: they have leaked (a program that ends with 4Ch has them
    // closed by DOS, and after a power cut the restart closes them).  The test
    // support makes it fail the test.  Returns the check that was set before.
    using HandlesLeftCheck = std::function<void(const std::vector<std::string>& openFiles)>;
    static HandlesLeftCheck SetHandlesLeftCheck(HandlesLeftCheck check);

    // ---- EMS driver model (see pc/sim/ems.cpp)
    struct Ems {
        bool installed = false;
        uint16_t driverSegment = 0;
        uint8_t version = 0x40;
        uint16_t pageFrame = 0xE000;
        uint16_t totalPages = 0;
        uint16_t freePages = 0;
        uint16_t openHandles = 0;
        std::vector<std::pair<uint16_t, uint16_t>> handles;  // handle, pages
        // A non-zero status makes the call of that function fail (by AH number).
        std::map<uint8_t, uint8_t> failStatus;
        // When set, 4Dh reports this many active handles whatever the table.
        int reportedActiveHandles = -1;
    } ems;
    // Installs the driver: a device header at segment:0 with "EMMXXXX0" at
    // offset 0Ah and vector 67h pointing into it.
    void InstallEms(uint16_t segment);

    // ---- host
    Host* host = nullptr;

    // ---- for tests: a look at the workings
    // Reads of the CRT status port so far (each is one pass of a wait for
    // the retrace).
    uint32_t statusReads() const;
    // False between a program's CLI and its STI.
    bool interruptsEnabled() const;
    // Whether an injected one-off fault (Fault::once) has not been used yet.
    bool OneOffFaultPending() const;
    // The scripted events not yet delivered, oldest first.
    const std::deque<KeyEvent>& QueuedEvents() const;
    // Drops the scripted events and the keys in the BIOS buffer.
    void ClearKeys();
    // The size of the loaded program, as if it had been loaded larger or
    // smaller (the arena is left as it is).
    void SetProgramParagraphs(uint16_t paragraphs);

    struct State;  // pc/sim/machine_state.h

private:
    friend State& Inside(Machine& m);
    friend const State& Inside(const Machine& m);
    std::unique_ptr<State> state_;
    static Machine* current_;
    Machine* previous_ = nullptr;
};

// Runs a program entry on the current machine and returns its exit status:
// the entry's return value, the code given to pc::DosExit, -1 when the key
// script ran out while the program waited for a key, or kPowerCut when
// Machine::KillAfterDosCalls ended it.
constexpr int kPowerCut = -2;
int Run(const std::function<int()>& entry);

// Code page 437 byte to its glyph in UTF-8 (NUL as a space).
const char* Cp437ToUtf8(uint8_t c);
// Unicode code point of a code page 437 byte.
uint32_t Cp437ToUnicode(uint8_t c);

}  // namespace sim
