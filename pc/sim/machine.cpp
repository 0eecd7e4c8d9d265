// The simulated PC: memory, the BIOS data area, video, ports, keyboard, clock
// and speaker, and the pc:: services for them.
#include "pc/sim/machine_state.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "pc/sim/us_keyboard.h"

namespace sim {

// Models a small real-mode PC on top of a byte array, and gives program code its memory, port,
// video, keyboard and clock calls. The pc:: functions fetch the current Machine on each call and
// work on its State. Input moves from script_ either into biosBuffer_ or, when vector 9 is hooked
// or the event is raw, through DeliverKeyboardInterrupt. Simulated time moves in Poll, which the
// waiting calls run on each pass, so a busy-wait makes progress. Run turns the exceptions that end
// a program into a status and then settles put-off file work.
Machine* Machine::current_ = nullptr;

namespace {

// Counts the writes a front end redraws for.
void NoteVideoWrite(Machine::State& state, uint32_t linear) {
    // The range takes in both the monochrome area at B0000h and the colour area at B8000h. Stores
    // made through memory() or Byte() do not pass here, so they leave the count as it is.
    if (linear >= 0xB0000 && linear < 0xC0000) ++state.videoVersion_;
}

// A steady clock has no fixed zero, so only differences between two results mean anything; in
// return, setting the host's clock does not make simulated time jump.
double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// US scan code of an ordinary character (0 when there is none): a shifted
// character is its key's, an upper-case letter its lower case's.
uint8_t UsScanCode(uint8_t c) {
    // The shifted table is searched first. The test on c keeps a zero entry there, a key without a
    // shifted character, from matching character 0.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i < kUsKeyCount; ++i)
            if (uint8_t(pass == 0 ? kUsShifted[i] : kUsNormal[i]) == c && (c || pass == 1)) return uint8_t(i);
    // Must come before the Ctrl-letter rule, which would otherwise take 10 for Ctrl-J.
    if (c == 10) return 28;  // Ctrl-Enter
    // Character 3 becomes 'a' + 2 = 'c' and so gets the scan code of the C key. The recursion goes
    // one level deep, since a letter is never in 1 to 26.
    if (c >= 1 && c <= 26) return UsScanCode(uint8_t('a' + c - 1));  // Ctrl-letter
    return 0;
}

Machine::Machine() : state_(new State) {
    // Machines nest: the destructor makes the previous one current again. They must go in reverse
    // order of construction, because previous_ is not updated when an older machine is destroyed
    // first.
    previous_ = current_;
    current_ = this;
    // Vector table: every vector at an IRET in the BIOS, the keyboard at the
    // BIOS keyboard handler.
    Write8(kBiosSegment, kIretOffset, 0xCF);
    Write8(kBiosSegment, kBiosKeyboardHandler, 0xFB);  // STI, the handler's first byte
    for (int v = 0; v < 256; ++v) {
        // Each vector takes four bytes at 0000:v*4, offset first and then segment; vector 9 thus
        // lies at 36 and 38, where KeyboardHooked looks.
        Write16(0, uint16_t(v * 4), kIretOffset);
        Write16(0, uint16_t(v * 4 + 2), kBiosSegment);
    }
    // Only the offset has to change, as the loop has already stored the BIOS segment.
    Write16(0, 9 * 4, kBiosKeyboardHandler);
    Write16(0x40, 0x13, 640);  // conventional memory in KiB
    SetColourDisplay();
    SetEgaByte(0x60);
    // Blank screens in both video areas.
    for (uint32_t i = 0; i < 0x8000; i += 2) {
        // Stored straight into mem_, so blanking the screens does not raise videoVersion_.
        state_->mem_[0xB8000 + i] = ' ';
        state_->mem_[0xB8000 + i + 1] = 0x07;
        state_->mem_[0xB0000 + i] = ' ';
        state_->mem_[0xB0000 + i + 1] = 0x07;
    }
    InitDos(*this);
}

Machine::~Machine() {
    // Has to run while state_ still exists; the unique_ptr releases it only after this body.
    FreeDos(*this);
    if (current_ == this) current_ = previous_;
}

Machine& Machine::Current() {
    if (!current_) throw std::logic_error("no simulated PC");
    return *current_;
}

// ---- the state's plain accessors

uint8_t* Machine::memory() {
    if (state_->farMemoryPending) SettleFarMemory(*this);
    return state_->mem_.data();
}
uint8_t& Machine::Byte(uint32_t linear) {
    if (FarMemoryDue(*state_, linear, 1)) SettleFarMemory(*this);
    return state_->mem_[linear];
}
uint16_t Machine::crtcCursorAddress() const { return uint16_t(state_->crtc_[14] << 8 | state_->crtc_[15]); }
uint8_t Machine::cursorStart() const { return state_->cursorStart_; }
uint8_t Machine::cursorEnd() const { return state_->cursorEnd_; }
bool Machine::CursorHidden() const { return (state_->cursorStart_ & 0x30) != 0; }
uint64_t Machine::videoVersion() const { return state_->videoVersion_; }
size_t Machine::PendingKeys() const { return state_->script_.size() + state_->biosBuffer_.size(); }
double Machine::ticks() const { return state_->ticks_; }
const std::vector<Tone>& Machine::tones() const { return state_->tones_; }
uint16_t Machine::speakerDivisor() const { return state_->pitDivisor_; }
bool Machine::speakerOn() const { return (state_->port61_ & 3) == 3; }
void Machine::SetDosVersion(uint8_t major, uint8_t minor) {
    state_->dosMajor_ = major;
    state_->dosMinor_ = minor;
}
char Machine::CurrentDrive() const { return char('A' + state_->currentDrive_); }
uint16_t Machine::psp() const { return state_->psp_; }
uint16_t Machine::programParagraphs() const { return state_->programParagraphs_; }
uint16_t Machine::firstMcb() const { return state_->firstMcb_; }
void Machine::SetFirstMcb(uint16_t seg) { state_->firstMcb_ = seg; }
void Machine::SetListOfLists(uint16_t seg, uint16_t off) {
    state_->lolSeg_ = seg;
    state_->lolOff_ = off;
}
void Machine::InjectFault(const Fault& f) { state_->faults_.push_back(f); }

// ---- the test interface

uint32_t Machine::statusReads() const { return state_->statusReads_; }
bool Machine::interruptsEnabled() const { return state_->interruptsEnabled_; }
bool Machine::OneOffFaultPending() const {
    for (const Fault& f : state_->faults_)
        if (f.once) return true;
    return false;
}
const std::deque<KeyEvent>& Machine::QueuedEvents() const { return state_->script_; }
void Machine::ClearKeys() {
    state_->script_.clear();
    state_->biosBuffer_.clear();
}
void Machine::SetProgramParagraphs(uint16_t paragraphs) { state_->programParagraphs_ = paragraphs; }

uint8_t Machine::Read8(uint16_t seg, uint16_t off) const {
    if (FarMemoryDue(*state_, uint32_t(seg) * 16 + off, 1)) SettleFarMemory(*this);
    return state_->mem_[uint32_t(seg) * 16 + off];
}
uint16_t Machine::Read16(uint16_t seg, uint16_t off) const {
    if (FarMemoryDue(*state_, uint32_t(seg) * 16 + off, 2)) SettleFarMemory(*this);
    uint32_t a = uint32_t(seg) * 16 + off;
    return uint16_t(state_->mem_[a] | state_->mem_[(a + 1) % kMemorySize] << 8);
}
void Machine::Write8(uint16_t seg, uint16_t off, uint8_t v) {
    if (FarMemoryDue(*state_, uint32_t(seg) * 16 + off, 1)) SettleFarMemory(*this);
    uint32_t a = uint32_t(seg) * 16 + off;
    state_->mem_[a] = v;
    NoteVideoWrite(*state_, a);
}
void Machine::Write16(uint16_t seg, uint16_t off, uint16_t v) {
    if (FarMemoryDue(*state_, uint32_t(seg) * 16 + off, 2)) SettleFarMemory(*this);
    uint32_t a = uint32_t(seg) * 16 + off;
    state_->mem_[a] = uint8_t(v);
    state_->mem_[(a + 1) % kMemorySize] = uint8_t(v >> 8);
    NoteVideoWrite(*state_, a);
}
void Machine::WriteBytes(uint16_t seg, uint16_t off, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) Write8(seg, uint16_t(off + i), p[i]);
}
void Machine::WriteString(uint16_t seg, uint16_t off, const std::string& s) {
    WriteBytes(seg, off, s.data(), s.size());
}


// Leaves the EGA byte alone, while SetMonochromeDisplay clears it; a caller that switches back to
// colour and wants an EGA must set it again.
void Machine::SetColourDisplay() {
    Write16(0x40, 0x10, uint16_t((Read16(0x40, 0x10) & ~0x30) | 0x20 | 0x01));
    Write8(0x40, 0x49, 3);
    Write16(0x40, 0x4A, 80);
    Write16(0x40, 0x4C, 4096);
    Write16(0x40, 0x4E, 0);
    Write8(0x40, 0x62, 0);
    Write16(0x40, 0x63, 0x3D4);
    state_->cursorStart_ = 6;
    state_->cursorEnd_ = 7;
}

void Machine::SetMonochromeDisplay() {
    // Both display bits are set, so unlike the colour case nothing has to be cleared first.
    Write16(0x40, 0x10, uint16_t(Read16(0x40, 0x10) | 0x30 | 0x01));
    Write8(0x40, 0x49, 7);
    Write16(0x40, 0x4A, 80);
    Write16(0x40, 0x4E, 0);
    Write8(0x40, 0x62, 0);
    Write16(0x40, 0x63, 0x3B4);
    SetEgaByte(0);
    state_->cursorStart_ = 11;
    state_->cursorEnd_ = 12;
}

uint16_t Machine::VideoSegment() const { return (Read16(0x40, 0x10) & 0x30) == 0x30 ? 0xB000 : 0xB800; }

// Assumes 80 columns and ignores the page offset at 40:4E: row 1, column 2 is offset 164 of the
// video segment.
uint16_t Machine::Cell(int row, int col) const { return Read16(VideoSegment(), uint16_t(row * 160 + col * 2)); }

int Machine::CursorRow() const {
    // The CRT controller counts cells and 40:4E counts bytes, hence the halving. With a page
    // offset of 4096, address 2213 is cell 165 of the page: row 2, column 5. A cursor before the
    // page start is reported as 0.
    int a = crtcCursorAddress() - Read16(0x40, 0x4E) / 2;
    return a < 0 ? 0 : a / 80;
}
int Machine::CursorColumn() const {
    int a = crtcCursorAddress() - Read16(0x40, 0x4E) / 2;
    return a < 0 ? 0 : a % 80;
}

// ---- keyboard

void Machine::QueueKey(uint8_t scan, uint8_t character) { state_->script_.push_back({false, scan, character}); }

void Machine::QueueKeys(const std::string& text) {
    // Escape gets scan code 1 directly, since the Ctrl-letter rule of UsScanCode stops at 26.
    for (unsigned char c : text) QueueKey(c == 27 ? 1 : UsScanCode(c), c);
}

void Machine::QueueScanCode(uint8_t code) { state_->script_.push_back({true, code, 0}); }

void Machine::TypeKey(uint8_t scan, uint8_t character) { state_->biosBuffer_.push_back(uint16_t(scan << 8 | character)); }

bool Machine::KeyboardHooked() const {
    return !(Read16(0, 36) == kBiosKeyboardHandler && Read16(0, 38) == kBiosSegment);
}

// Gives a native function a far address that a program can store in a vector. Body i gets
// F100:(100h + i * 16), the third being F100:0120, and a body already known gets its old address.
// No code is written there; DeliverKeyboardInterrupt turns the address back into an index, so
// bodies_ must not be reordered or shortened.
pc::FarPtr RegisterInterruptBody(Machine& m, pc::InterruptBody body) {
    auto& state = Inside(m);
    for (size_t i = 0; i < state.bodies_.size(); ++i)
        if (state.bodies_[i] == body) return {uint16_t(0x100 + i * 16), 0xF100};
    state.bodies_.push_back(body);
    return {uint16_t(0x100 + (state.bodies_.size() - 1) * 16), 0xF100};
}

void DeliverKeyboardInterrupt(Machine& m, uint8_t code) {
    auto& state = Inside(m);
    state.port60_ = code;
    uint16_t off = m.Read16(0, 36), seg = m.Read16(0, 38);
    if (seg == Machine::kBiosSegment && off == Machine::kBiosKeyboardHandler) {
        BiosKeyboardInterrupt(m, code);  // pc/sim/bios_keyboard.cpp
        return;
    }
    if (seg == 0xF100 && off >= 0x100) {
        size_t i = (off - 0x100) / 16;
        if (i < state.bodies_.size()) state.bodies_[i]();
    }
    // Any other vector: a handler the simulation cannot run; the byte is lost.
}

// Delivers the next scripted event, if any: to the key buffer, or through the
// keyboard interrupt when a program has hooked it or the event is a raw byte.
static bool DeliverOne(Machine& m) {
    auto& state = Inside(m);
    if (state.script_.empty()) return false;
    KeyEvent e = state.script_.front();
    state.script_.pop_front();
    if (m.KeyboardHooked() || e.raw) DeliverKeyboardInterrupt(m, e.scan);
    else if (e.scan == 0 && e.character == 0) NoteCtrlBreak(m);
    else state.biosBuffer_.push_back(uint16_t(e.scan << 8 | e.character));
    return true;
}

// The tick count from the real clock, in the BIOS data area.
void FollowRealClock(Machine& m) {
    auto& state = Inside(m);
    if (state.realStart_ < 0) state.realStart_ = NowSeconds() - state.ticks_ / 18.2065;
    state.ticks_ = (NowSeconds() - state.realStart_) * 18.2065;
    m.Write16(0x40, 0x6C, uint16_t(uint32_t(state.ticks_)));
    m.Write16(0x40, 0x6E, uint16_t(uint32_t(state.ticks_) >> 16));
}

void Poll(Machine& m, Wait what) {
    if (!m.realTime) m.AdvanceTicks(m.tickPerPoll);
    else FollowRealClock(m);
    if (m.host && !m.host->Idle(what)) throw OutOfKeys{};
}

bool Machine::NextBiosKey(uint16_t* key, bool remove) {
    // Feeds at most one event, and none while the keyboard is hooked, since those belong to the
    // program's handler. A raw event may yield no key, so a false result does not mean that the
    // script is empty.
    if (state_->biosBuffer_.empty() && !KeyboardHooked()) DeliverOne(*this);
    if (state_->biosBuffer_.empty()) return false;
    if (key) *key = state_->biosBuffer_.front();
    if (remove) state_->biosBuffer_.pop_front();
    return true;
}

// ---- clock and speaker

void Machine::AdvanceTicks(double t) {
    state_->ticks_ += t;
    // The fraction stays in ticks_; at 0.02 a poll the count at 40:6C changes about every 50
    // polls.
    uint32_t whole = uint32_t(state_->ticks_);
    Write16(0x40, 0x6C, uint16_t(whole));
    Write16(0x40, 0x6E, uint16_t(whole >> 16));
}

uint8_t PortIn(Machine& m, uint16_t port) {
    auto& state = Inside(m);
    uint16_t crtc = m.Read16(0x40, 0x63);
    if (port == 0x3DA || port == 0x3BA) {
        // Retrace bits change on every read, so that both kinds of wait end.
        Poll(m, Wait::Retrace);
        ++state.statusReads_;
        // Odd reads return display-disabled and vertical retrace together, even reads neither.
        return (state.statusReads_ & 1) ? 0x09 : 0x00;
    }
    // The mask keeps any index a program selects within the 32 registers.
    if (port == crtc + 1 || port == 0x3D5 || port == 0x3B5) return state.crtc_[state.crtcIndex_ & 31];
    switch (port) {
    case 0x60: return state.port60_;
    case 0x61: return state.port61_;
    default: return 0xFF;
    }
}

void PortOut(Machine& m, uint16_t port, uint8_t v) {
    auto& state = Inside(m);
    RecordPortWrite(m, port, v);
    if (port == 0x3D4 || port == 0x3B4) {
        state.crtcIndex_ = v;
        return;
    }
    if (port == 0x3D5 || port == 0x3B5) {
        state.crtc_[state.crtcIndex_ & 31] = v;
        ++state.videoVersion_;
        return;
    }
    switch (port) {
    case 0x43:
        // Makes the next write to port 42h the low byte, whatever was left half done.
        if (v == 0xB6) state.pitHigh_ = false;
        break;
    case 0x42:
        if (!state.pitHigh_) {
            state.pitLatch_ = v;
            state.pitHigh_ = true;
        } else {
            // The low byte came first: A9h and then 04h give 04A9h = 1193, a tone of about 1000
            // Hz.
            state.pitDivisor_ = uint16_t(v << 8 | state.pitLatch_);
            state.pitHigh_ = false;
        }
        break;
    case 0x61: {
        bool was = m.speakerOn();
        state.port61_ = v;
        bool now = m.speakerOn();
        // Only a change of state opens or closes a tone; setting the same bits again adds nothing.
        // An end of -1 marks a tone that still sounds.
        if (!was && now) {
            state.tones_.push_back({state.pitDivisor_, state.ticks_, -1});
            if (m.host) m.host->Speaker(state.pitDivisor_, true);
        } else if (was && !now) {
            if (!state.tones_.empty()) state.tones_.back().endTicks = state.ticks_;
            if (m.host) m.host->Speaker(0, false);
        }
        break;
    }
    default: break;  // 20h (end of interrupt) and the rest: nothing to do
    }
}

// Other exception types pass straight through, and then neither the settling nor EndOfRun takes
// place.
int Run(const std::function<int()>& entry) {
    int status;
    RunEnd how = RunEnd::Returned;
    try {
        status = entry();
    } catch (const ProgramExit& e) {
        status = e.code;
        how = RunEnd::Exited;
    } catch (const OutOfKeys&) {
        status = -1;
        how = RunEnd::OutOfKeys;
    } catch (const PowerCut&) {
        status = kPowerCut;
        how = RunEnd::PowerCut;
    }
    // The program has ended: the memory of a put-off read is filled in
    // before its files are closed.
    SettleFar(Machine::Current());
    // Comes after SettleFar because it may close handles that a put-off write still needs.
    EndOfRun(Machine::Current(), how);
    return status;
}

}  // namespace sim

// ---------------------------------------------------------------------------
// The pc:: services of memory, ports, keyboard and clock (the BIOS video
// services are in video_bios.cpp).

namespace pc {
using sim::Machine;
static Machine& M() { return Machine::Current(); }

uint8_t PeekByte(uint16_t s, uint16_t o) { return M().Read8(s, o); }
uint16_t PeekWord(uint16_t s, uint16_t o) { return M().Read16(s, o); }
void PokeByte(uint16_t s, uint16_t o, uint8_t v) { M().Write8(s, o, v); }
void PokeWord(uint16_t s, uint16_t o, uint16_t v) { M().Write16(s, o, v); }

void CopyFromFar(void* d, uint16_t s, uint16_t o, uint16_t n) {
    uint8_t* p = static_cast<uint8_t*>(d);
    // Reading byte by byte wraps the offset within the segment and fills in a put-off far read
    // first.
    for (uint16_t i = 0; i < n; ++i) p[i] = M().Read8(s, uint16_t(o + i));
}
void CopyToFar(uint16_t s, uint16_t o, const void* src, uint16_t n) { M().WriteBytes(s, o, src, n); }

uint8_t InPort(uint16_t port) { return PortIn(M(), port); }
void OutPort(uint16_t port, uint8_t v) { PortOut(M(), port, v); }
void DisableInterrupts() { Inside(M()).interruptsEnabled_ = false; }
void EnableInterrupts() { Inside(M()).interruptsEnabled_ = true; }

void WaitPass() {
    Machine& m = M();
    // Polls first, so that a key the host queues during this pass can be delivered at once.
    // Without a host, an empty script ends the program here.
    Poll(m, sim::Wait::Interrupt);
    if (!sim::DeliverOne(m) && !m.host) throw sim::OutOfKeys{};
}

uint16_t BiosEquipment() { return M().Read16(0x40, 0x10); }

uint16_t BiosReadKey() {
    Machine& m = M();
    uint16_t key;
    int idle = 0;
    while (!m.NextBiosKey(&key, true)) {
        // Events may remain although no key came, for instance behind a hooked keyboard, so the
        // loop gives up at once only when the script is empty. The limit below ends the other
        // case.
        if (Inside(m).script_.empty() && !m.host) throw sim::OutOfKeys{};
        Poll(m, sim::Wait::Key);
        // Without a host, a program that keeps waiting has run out of keys;
        // a host (a person at a terminal) may take as long as it likes.
        if (!m.host && ++idle > 100000) throw sim::OutOfKeys{};
    }
    return key;
}

bool BiosKeyReady(uint16_t* key) {
    Machine& m = M();
    auto& state = sim::Inside(m);
    // Polling before the look lets time pass, and lets a host queue a key that this same call can
    // report.
    Poll(m, sim::Wait::Key);
    if (m.NextBiosKey(key, false)) {
        state.emptyPolls_ = 0;
        return true;
    }
    // A program that keeps asking with nothing left to come is waiting for a
    // key the script does not hold.
    if (!m.host && state.script_.empty() && ++state.emptyPolls_ > 1000) {
        // Cleared before the throw, so that a later run on this machine starts its count afresh.
        state.emptyPolls_ = 0;
        throw sim::OutOfKeys{};
    }
    return false;
}

uint32_t BiosTicks() {
    Machine& m = M();
    auto& state = sim::Inside(m);
    auto count = [&m] { return uint32_t(m.Read16(0x40, 0x6C)) | uint32_t(m.Read16(0x40, 0x6E)) << 16; };
    if (m.realTime) {
        // On the real clock a read of a count that has moved on since the
        // last read answers at once; only a program that reads the same
        // count again is waiting for the next tick, which the host may sleep
        // until.  So a wait of N ticks lasts N - 1 whole ticks and the part
        // of one it began in, as on a PC, not a tick more.
        sim::FollowRealClock(m);
        if (count() != state.ticksRead_) return state.ticksRead_ = count();
    }
    Poll(m, sim::Wait::Tick);
    return state.ticksRead_ = count();
}

FarPtr InterruptEntry(InterruptBody body) { return RegisterInterruptBody(M(), body); }

}  // namespace pc
