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
// C++ library here; program code never includes this header.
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
};

struct Fault {
    FileOp op;
    int skip;             // let this many matching calls pass first
    std::string name;     // only calls whose DOS path contains this (any case); empty: any
    uint16_t error;       // DOS error code to fail with
    long shortBy;         // Write/Read: instead of failing, transfer this many bytes fewer (>= 0 means short transfer mode)
    bool once;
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
    uint8_t* memory() {
        if (farMemoryPending) SettleFarMemory();
        return mem_.data();
    }
    uint8_t& Byte(uint32_t linear) {
        if (farMemoryPending) SettleFarMemory();
        return mem_[linear];
    }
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
    uint16_t crtcCursorAddress() const { return uint16_t(crtc_[14] << 8 | crtc_[15]); }
    int CursorRow() const;
    int CursorColumn() const;
    uint8_t cursorStart() const { return cursorStart_; }
    uint8_t cursorEnd() const { return cursorEnd_; }
    bool CursorHidden() const { return (cursorStart_ & 0x20) != 0 || (cursorStart_ & 0x10) != 0; }
    // Counts every change of video memory or cursor, so that a front end can
    // tell when to redraw.
    uint64_t videoVersion() const { return videoVersion_; }
    void NoteVideoWrite(uint32_t linear);

    // ---- keyboard
    void QueueKey(uint8_t scan, uint8_t character);
    void QueueKeys(const std::string& text);  // ordinary characters with their US scan codes
    void QueueScanCode(uint8_t code);         // a raw byte from the keyboard controller
    size_t PendingKeys() const { return script_.size() + biosBuffer_.size(); }
    // True while vector 9 points somewhere other than the BIOS handler.
    bool KeyboardHooked() const;

    // ---- clock and speaker
    double ticks() const { return ticks_; }
    void AdvanceTicks(double t);
    // How much simulated time passes on each poll of a busy-wait, in ticks.
    double tickPerPoll = 0.02;
    // When true, time follows the host's real clock instead (terminal use).
    bool realTime = false;
    const std::vector<Tone>& tones() const { return tones_; }
    uint16_t speakerDivisor() const { return pitDivisor_; }
    bool speakerOn() const { return (port61_ & 3) == 3; }

    // ---- DOS
    void SetDosVersion(uint8_t major, uint8_t minor) { dosMajor_ = major; dosMinor_ = minor; }
    // Drives: a letter mapped to a host directory, with the current directory
    // of that drive as a DOS path without drive and leading '\' ("" is the root).
    void MapDrive(char letter, const std::string& hostDirectory);
    void UnmapDrive(char letter);
    bool DriveMapped(char letter) const;
    std::string DriveRoot(char letter) const;
    void SetCurrentDrive(char letter);
    char CurrentDrive() const { return char('A' + currentDrive_); }
    void SetCurrentDirectory(char letter, const std::string& path);
    std::string CurrentDirectory(char letter) const;
    // Free space reported by 36h for a drive: when set, these values; else
    // derived from the host file system (bytes per sector 512).
    void SetDiskSpace(char letter, pc::DiskSpace space);
    // The host path a DOS path names (empty when it names nothing reachable);
    // for tests and the host programs.
    std::string HostPath(const std::string& dosPath) const;

    // The program's PSP, environment and size.  The environment holds the
    // strings given and then the program path (DOS 3 and later layout).
    void SetProgram(const std::string& dosPath, const std::vector<std::string>& environment = {});
    uint16_t psp() const { return psp_; }
    uint16_t programParagraphs() const { return programParagraphs_; }
    void SetArguments(const std::vector<std::string>& args);

    // The DOS memory arena: a chain of memory control blocks in simulated
    // memory from firstMcb to the top of conventional memory (640 KiB by
    // default).  The constructor builds one: a system block, the program's
    // environment and PSP block (owning all the rest, as a loaded program does).
    uint16_t firstMcb() const { return firstMcb_; }
    void SetFirstMcb(uint16_t seg) { firstMcb_ = seg; }
    void SetListOfLists(uint16_t seg, uint16_t off) { lolSeg_ = seg; lolOff_ = off; }

    // Console output: bytes written to handles 1 and 2 and by function 06h.
    std::string console;
    // When set, console output is also written to the screen as the BIOS
    // teletype writes it (INSTALL's dialogue).
    bool consoleToScreen = false;
    void Teletype(uint8_t c);

    // ---- faults
    void InjectFault(const Fault& f) { faults_.push_back(f); }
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

    // ---- used by the pc:: functions
    uint8_t PortIn(uint16_t port);
    void PortOut(uint16_t port, uint8_t v);
    void Poll(Wait what);  // one pass of a busy-wait
    bool NextBiosKey(uint16_t* key, bool remove);
    void DeliverKeyboardInterrupt(uint8_t code);
    // Registered program interrupt bodies (pc::InterruptEntry).
    pc::FarPtr RegisterInterruptBody(pc::InterruptBody body);
    bool interruptsEnabled = true;

    struct OpenFile;
    struct Search;
    struct Impl;
    Impl* impl = nullptr;  // files, searches, heap: pc/sim/dos.cpp

    // Far reads and writes of files (pc/sim/far_copy.cpp).  A far read may
    // leave its bytes in the file until the memory is looked at, and a far
    // write of those bytes to another file may be put off and joined with the
    // next into one copy on the host.  None of this shows: the memory is
    // filled in on its first access, and every other file service, the end
    // of sim::Run and the end of the machine carry out what was put off.
    struct FarCopy;
    FarCopy* farCopy = nullptr;
    bool farMemoryPending = false;
    void SettleFarMemory() const;  // fills in the memory of a put-off read
    void SettleFar();              // that, and carries out a put-off write

    // internals shared by the implementation files
    std::vector<uint8_t> mem_;
    uint8_t crtc_[32] = {};
    uint8_t crtcIndex_ = 0;
    uint8_t cursorStart_ = 6, cursorEnd_ = 7;
    uint64_t videoVersion_ = 0;
    uint32_t statusReads_ = 0;
    double ticks_ = 0;
    double realStart_ = -1;
    uint8_t port61_ = 0;
    uint16_t pitDivisor_ = 0;
    uint8_t pitLatch_ = 0;
    bool pitHigh_ = false;
    std::vector<Tone> tones_;
    std::deque<KeyEvent> script_;
    std::deque<uint16_t> biosBuffer_;
    uint8_t port60_ = 0;
    std::vector<pc::InterruptBody> bodies_;
    uint8_t dosMajor_ = 5, dosMinor_ = 0;
    int currentDrive_ = 2;
    std::map<char, std::string> driveRoots_;
    std::map<char, std::string> driveCwd_;
    std::map<char, pc::DiskSpace> diskSpace_;
    uint16_t psp_ = 0;
    uint16_t programParagraphs_ = 0;
    uint16_t firstMcb_ = 0;
    uint16_t lolSeg_ = 0, lolOff_ = 0;
    std::vector<std::string> args_;
    std::vector<Fault> faults_;
    int heapAllowance_ = -1;
    // Returns the fault that applies to this call (and uses it up), or null.
    const Fault* TakeFault(FileOp op, const std::string& name);
    Fault lastFault_{};

private:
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
