// The simulated PC's own state, and the functions its implementation files
// share.  Only pc/sim/*.cpp include this header: tests, the front end and the
// host programs see the machine through pc/sim/machine.h.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "pc/sim/machine.h"

namespace sim {

struct DosState;  // open files, searches and the near heap: pc/sim/dos.cpp
struct FarCopy;   // far reads and writes put off: pc/sim/far_copy.cpp

struct Machine::State {
    // ---- memory, video and the CRT controller
    // Zero-filled by the host as its pages are first touched: a run that
    // looks at little of the PC's memory is given little.
    struct Memory {
        Memory() : bytes(static_cast<uint8_t*>(std::calloc(kMemorySize, 1))) {
            if (!bytes) throw std::bad_alloc();
        }
        ~Memory() { std::free(bytes); }
        Memory(const Memory&) = delete;
        Memory& operator=(const Memory&) = delete;
        uint8_t* data() { return bytes; }
        const uint8_t* data() const { return bytes; }
        uint8_t& operator[](size_t i) { return bytes[i]; }
        const uint8_t& operator[](size_t i) const { return bytes[i]; }
        uint8_t* bytes;
    } mem_;
    uint8_t crtc_[32] = {};
    uint8_t crtcIndex_ = 0;
    uint8_t cursorStart_ = 6, cursorEnd_ = 7;
    uint64_t videoVersion_ = 0;
    uint32_t statusReads_ = 0;

    // ---- clock, timer and speaker
    double ticks_ = 0;
    double realStart_ = -1;
    uint32_t ticksRead_ = ~uint32_t(0);  // the count BiosTicks last gave, on the real clock
    uint8_t port61_ = 0;
    uint16_t pitDivisor_ = 0;
    uint8_t pitLatch_ = 0;
    bool pitHigh_ = false;
    std::vector<Tone> tones_;

    // ---- keyboard and interrupts
    std::deque<KeyEvent> script_;
    std::deque<uint16_t> biosBuffer_;
    uint8_t port60_ = 0;
    int emptyPolls_ = 0;  // BiosKeyReady's calls in a row that found no key
    std::vector<pc::InterruptBody> bodies_;  // pc::InterruptEntry's bodies
    bool interruptsEnabled_ = true;

    // ---- DOS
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
    DosState* impl = nullptr;

    // ---- Ctrl-Break and Ctrl-C (pc/sim/dos_break.cpp)
    bool breakChecking_ = false;  // DOS's BREAK setting
    bool breakPending_ = false;   // a Ctrl-Break the BIOS reported and DOS has not yet found
    bool breaksHeld_ = false;     // pc::HoldBreaks: INT 23h is the program's
    bool userBreakChecking_ = false;
    pc::FarPtr userBreakVector_ = {0, 0};
    uint16_t breaksSeen_ = 0;
    int callsBeforeBreak_ = -1;   // Machine::CtrlBreakAfterDosCalls

    // ---- injected faults
    std::vector<Fault> faults_;
    int heapAllowance_ = -1;
    Fault lastFault_{};

    // ---- far reads and writes (pc/sim/far_copy.cpp).  A far read may leave
    // its bytes in the file until the memory is looked at, and a far write of
    // those bytes to another file is a copy from file to file on the host.
    // None of this shows: the memory is filled in on its first access, and
    // before any service that could change the bytes in the file.
    FarCopy* farCopy = nullptr;
    bool farMemoryPending = false;
    uint32_t farMemoryFrom = 0, farMemoryTo = 0;  // where those bytes belong (linear)
};

inline Machine::State& Inside(Machine& m) { return *m.state_; }
inline const Machine::State& Inside(const Machine& m) { return *m.state_; }

// ---- pc/sim/machine.cpp
uint8_t PortIn(Machine& m, uint16_t port);
void PortOut(Machine& m, uint16_t port, uint8_t v);
void Poll(Machine& m, Wait what);  // one pass of a busy-wait
void FollowRealClock(Machine& m);  // the tick count set from the real clock (Machine::realTime)
void DeliverKeyboardInterrupt(Machine& m, uint8_t code);
pc::FarPtr RegisterInterruptBody(Machine& m, pc::InterruptBody body);

// ---- pc/sim/dos.cpp
void InitDos(Machine& m);  // the arena, the PSP and the environment of a new machine
void FreeDos(Machine& m);
// The fault that applies to this call (used up when it is a one-off), or null.
const Fault* TakeFault(Machine& m, FileOp op, const std::string& name);
// Counts a file service call for a power cut (Machine::KillAfterDosCalls),
// and cuts the power when it is the one.
void CountDosCall(Machine& m, FileOp op);
// How a program run ended, and what the end of sim::Run leaves of its DOS
// state by that.
enum class RunEnd { Returned, Exited, OutOfKeys, PowerCut };
void EndOfRun(Machine& m, RunEnd how);
// Records a port write for Machine::portWrites.
void RecordPortWrite(Machine& m, uint16_t port, uint8_t v);

// ---- pc/sim/dos_break.cpp
void InitBreaks(Machine& m);  // INT 23h: DOS's own handler
// Ctrl-Break as the BIOS reports it: 0000h into the key buffer, the break
// bit of 0040:0071, and the break DOS is to find at its next check.
void NoteCtrlBreak(Machine& m);
// DOS's look for a break at a call (every file service with BREAK ON,
// console output always): may end the program (ProgramExit) through DOS's
// own INT 23h handler.
void CheckBreak(Machine& m, bool consoleCall);
// A file service has done its work: Ctrl-Break when it is the one
// CtrlBreakAfterDosCalls chose, and DOS's check.
void BreakAtDosCall(Machine& m);
// The end of a program that held breaks: the user's setting and vector back.
void EndBreaks(Machine& m);

// ---- pc/sim/bios_keyboard.cpp
// The BIOS's keyboard interrupt handler: one byte from port 60h.
void BiosKeyboardInterrupt(Machine& m, uint8_t code);

// ---- pc/sim/ems.cpp
void InstallEmsDriver(Machine& m, uint16_t segment);

// ---- pc/sim/far_copy.cpp
void SettleFarMemory(const Machine& m);  // fills in the memory of a put-off read
void SettleFar(Machine& m);              // the same, for a service that may change a file's bytes
// Whether the bytes at linear are among those a put-off read has still to
// bring (or run past the memory's end, where they wrap round).
inline bool FarMemoryDue(const Machine::State& s, uint32_t linear, uint32_t bytes) {
    return s.farMemoryPending &&
           ((linear < s.farMemoryTo && linear + bytes > s.farMemoryFrom) || linear + bytes > Machine::kMemorySize);
}
// SettleFarMemory where the bytes at linear are among those still to come.
inline void SettleFarMemoryAt(const Machine& m, uint32_t linear, uint32_t bytes) {
    if (FarMemoryDue(Inside(m), linear, bytes)) SettleFarMemory(m);
}
// The same for bytes a service is given by host address (a path, the find
// data), when they lie in the PC's memory.
void SettleFarMemoryFor(const Machine& m, const void* p, size_t bytes);
void FreeFarCopy(Machine& m);
// The handle of host file fd is being closed: where fd holds the bytes of a
// put-off read, fd is kept open for them (true: the caller must not close
// it), the memory filled in when needed.
bool CloseFarHandle(Machine& m, int fd);

}  // namespace sim
