// The simulated PC: memory, the BIOS data area, video, ports, keyboard, clock
// and speaker, and the pc:: services for them.
#include "pc/sim/machine.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace sim {

Machine* Machine::current_ = nullptr;

namespace {

// Unshifted US-layout characters of the make codes 0-57.
const char kScanToChar[58] = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v',
    'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' '};

const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
const char kUnshifted[] = "`1234567890-=[]\\;',./";

double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// US scan code of an ordinary character (0 when there is none).
uint8_t UsScanCode(uint8_t c) {
    if (c >= 'A' && c <= 'Z') c = uint8_t(c - 'A' + 'a');
    if (const char* p = c ? std::strchr(kShifted, c) : nullptr) c = uint8_t(kUnshifted[p - kShifted]);
    for (int i = 1; i < 58; ++i)
        if (uint8_t(kScanToChar[i]) == c) return uint8_t(i);
    if (c == 10) return 28;  // Ctrl-Enter
    if (c >= 1 && c <= 26) return UsScanCode(uint8_t('a' + c - 1));  // Ctrl-letter
    return 0;
}

Machine::Machine() : mem_(kMemorySize, 0) {
    previous_ = current_;
    current_ = this;
    // Vector table: every vector at an IRET in the BIOS, the keyboard at the
    // BIOS keyboard handler.
    Write8(kBiosSegment, kIretOffset, 0xCF);
    Write8(kBiosSegment, kBiosKeyboardHandler, 0xFB);  // STI, the handler's first byte
    for (int v = 0; v < 256; ++v) {
        Write16(0, uint16_t(v * 4), kIretOffset);
        Write16(0, uint16_t(v * 4 + 2), kBiosSegment);
    }
    Write16(0, 9 * 4, kBiosKeyboardHandler);
    Write16(0x40, 0x13, 640);  // conventional memory in KiB
    SetColourDisplay();
    SetEgaByte(0x60);
    // Blank screens in both video areas.
    for (uint32_t i = 0; i < 0x8000; i += 2) {
        mem_[0xB8000 + i] = ' ';
        mem_[0xB8000 + i + 1] = 0x07;
        mem_[0xB0000 + i] = ' ';
        mem_[0xB0000 + i + 1] = 0x07;
    }
    extern void InitDos(Machine & m);
    InitDos(*this);
}

Machine::~Machine() {
    extern void FreeDos(Machine & m);
    FreeDos(*this);
    if (current_ == this) current_ = previous_;
}

Machine& Machine::Current() {
    if (!current_) throw std::logic_error("no simulated PC");
    return *current_;
}

uint8_t Machine::Read8(uint16_t seg, uint16_t off) const {
    if (farMemoryPending) SettleFarMemory();
    return mem_[uint32_t(seg) * 16 + off];
}
uint16_t Machine::Read16(uint16_t seg, uint16_t off) const {
    if (farMemoryPending) SettleFarMemory();
    uint32_t a = uint32_t(seg) * 16 + off;
    return uint16_t(mem_[a] | mem_[(a + 1) % kMemorySize] << 8);
}
void Machine::Write8(uint16_t seg, uint16_t off, uint8_t v) {
    if (farMemoryPending) SettleFarMemory();
    uint32_t a = uint32_t(seg) * 16 + off;
    mem_[a] = v;
    NoteVideoWrite(a);
}
void Machine::Write16(uint16_t seg, uint16_t off, uint16_t v) {
    if (farMemoryPending) SettleFarMemory();
    uint32_t a = uint32_t(seg) * 16 + off;
    mem_[a] = uint8_t(v);
    mem_[(a + 1) % kMemorySize] = uint8_t(v >> 8);
    NoteVideoWrite(a);
}
void Machine::WriteBytes(uint16_t seg, uint16_t off, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) Write8(seg, uint16_t(off + i), p[i]);
}
void Machine::WriteString(uint16_t seg, uint16_t off, const std::string& s) {
    WriteBytes(seg, off, s.data(), s.size());
}

void Machine::NoteVideoWrite(uint32_t linear) {
    if (linear >= 0xB0000 && linear < 0xC0000) ++videoVersion_;
}

void Machine::SetColourDisplay() {
    Write16(0x40, 0x10, uint16_t((Read16(0x40, 0x10) & ~0x30) | 0x20 | 0x01));
    Write8(0x40, 0x49, 3);
    Write16(0x40, 0x4A, 80);
    Write16(0x40, 0x4C, 4096);
    Write16(0x40, 0x4E, 0);
    Write8(0x40, 0x62, 0);
    Write16(0x40, 0x63, 0x3D4);
    cursorStart_ = 6;
    cursorEnd_ = 7;
}

void Machine::SetMonochromeDisplay() {
    Write16(0x40, 0x10, uint16_t(Read16(0x40, 0x10) | 0x30 | 0x01));
    Write8(0x40, 0x49, 7);
    Write16(0x40, 0x4A, 80);
    Write16(0x40, 0x4E, 0);
    Write8(0x40, 0x62, 0);
    Write16(0x40, 0x63, 0x3B4);
    SetEgaByte(0);
    cursorStart_ = 11;
    cursorEnd_ = 12;
}

uint16_t Machine::VideoSegment() const { return (Read16(0x40, 0x10) & 0x30) == 0x30 ? 0xB000 : 0xB800; }

uint16_t Machine::Cell(int row, int col) const { return Read16(VideoSegment(), uint16_t(row * 160 + col * 2)); }

int Machine::CursorRow() const {
    int a = crtcCursorAddress() - Read16(0x40, 0x4E) / 2;
    return a < 0 ? 0 : a / 80;
}
int Machine::CursorColumn() const {
    int a = crtcCursorAddress() - Read16(0x40, 0x4E) / 2;
    return a < 0 ? 0 : a % 80;
}

// ---- keyboard

void Machine::QueueKey(uint8_t scan, uint8_t character) { script_.push_back({false, scan, character}); }

void Machine::QueueKeys(const std::string& text) {
    for (unsigned char c : text) QueueKey(c == 27 ? 1 : UsScanCode(c), c);
}

void Machine::QueueScanCode(uint8_t code) { script_.push_back({true, code, 0}); }

bool Machine::KeyboardHooked() const {
    return !(Read16(0, 36) == kBiosKeyboardHandler && Read16(0, 38) == kBiosSegment);
}

pc::FarPtr Machine::RegisterInterruptBody(pc::InterruptBody body) {
    for (size_t i = 0; i < bodies_.size(); ++i)
        if (bodies_[i] == body) return {uint16_t(0x100 + i * 16), 0xF100};
    bodies_.push_back(body);
    return {uint16_t(0x100 + (bodies_.size() - 1) * 16), 0xF100};
}

void Machine::DeliverKeyboardInterrupt(uint8_t code) {
    port60_ = code;
    uint16_t off = Read16(0, 36), seg = Read16(0, 38);
    if (seg == kBiosSegment && off == kBiosKeyboardHandler) {
        // The BIOS handler: make codes of ordinary keys go to the key buffer.
        if (code < 58 && code != 0 && kScanToChar[code]) biosBuffer_.push_back(uint16_t(code << 8 | uint8_t(kScanToChar[code])));
        else if (code >= 59 && code < 0x80) biosBuffer_.push_back(uint16_t(code << 8));
        return;
    }
    if (seg == 0xF100 && off >= 0x100) {
        size_t i = (off - 0x100) / 16;
        if (i < bodies_.size()) bodies_[i]();
    }
    // Any other vector: a handler the simulation cannot run; the byte is lost.
}

// Delivers the next scripted event, if any: to the key buffer, or through the
// keyboard interrupt when a program has hooked it or the event is a raw byte.
static bool DeliverOne(Machine& m) {
    if (m.script_.empty()) return false;
    KeyEvent e = m.script_.front();
    m.script_.pop_front();
    if (m.KeyboardHooked() || e.raw) m.DeliverKeyboardInterrupt(e.scan);
    else m.biosBuffer_.push_back(uint16_t(e.scan << 8 | e.character));
    return true;
}

void Machine::Poll(Wait what) {
    if (!realTime) AdvanceTicks(tickPerPoll);
    else {
        if (realStart_ < 0) realStart_ = NowSeconds() - ticks_ / 18.2065;
        ticks_ = (NowSeconds() - realStart_) * 18.2065;
        Write16(0x40, 0x6C, uint16_t(uint32_t(ticks_)));
        Write16(0x40, 0x6E, uint16_t(uint32_t(ticks_) >> 16));
    }
    if (host && !host->Idle(what)) throw OutOfKeys{};
}

bool Machine::NextBiosKey(uint16_t* key, bool remove) {
    if (biosBuffer_.empty() && !KeyboardHooked()) DeliverOne(*this);
    if (biosBuffer_.empty()) return false;
    if (key) *key = biosBuffer_.front();
    if (remove) biosBuffer_.pop_front();
    return true;
}

// ---- clock and speaker

void Machine::AdvanceTicks(double t) {
    ticks_ += t;
    uint32_t whole = uint32_t(ticks_);
    Write16(0x40, 0x6C, uint16_t(whole));
    Write16(0x40, 0x6E, uint16_t(whole >> 16));
}

uint8_t Machine::PortIn(uint16_t port) {
    uint16_t crtc = Read16(0x40, 0x63);
    if (port == 0x3DA || port == 0x3BA) {
        // Retrace bits change on every read, so that both kinds of wait end.
        Poll(Wait::Retrace);
        ++statusReads_;
        return (statusReads_ & 1) ? 0x09 : 0x00;
    }
    if (port == crtc + 1 || port == 0x3D5 || port == 0x3B5) return crtc_[crtcIndex_ & 31];
    switch (port) {
    case 0x60: return port60_;
    case 0x61: return port61_;
    default: return 0xFF;
    }
}

void RecordPortWrite(Machine& m, uint16_t port, uint8_t v);  // pc/sim/dos.cpp

void Machine::PortOut(uint16_t port, uint8_t v) {
    RecordPortWrite(*this, port, v);
    if (port == 0x3D4 || port == 0x3B4) {
        crtcIndex_ = v;
        return;
    }
    if (port == 0x3D5 || port == 0x3B5) {
        crtc_[crtcIndex_ & 31] = v;
        ++videoVersion_;
        return;
    }
    switch (port) {
    case 0x43:
        if (v == 0xB6) pitHigh_ = false;
        break;
    case 0x42:
        if (!pitHigh_) {
            pitLatch_ = v;
            pitHigh_ = true;
        } else {
            pitDivisor_ = uint16_t(v << 8 | pitLatch_);
            pitHigh_ = false;
        }
        break;
    case 0x61: {
        bool was = speakerOn();
        port61_ = v;
        bool now = speakerOn();
        if (!was && now) {
            tones_.push_back({pitDivisor_, ticks_, -1});
            if (host) host->Speaker(pitDivisor_, true);
        } else if (was && !now) {
            if (!tones_.empty()) tones_.back().endTicks = ticks_;
            if (host) host->Speaker(0, false);
        }
        break;
    }
    default: break;  // 20h (end of interrupt) and the rest: nothing to do
    }
}

// How a program run ended, for EndOfRun (pc/sim/dos.cpp).
enum class RunEnd { Returned, Exited, OutOfKeys, PowerCut };
void EndOfRun(Machine& m, RunEnd how);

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
    // The program has ended: its files on the host are complete.
    Machine::Current().SettleFar();
    EndOfRun(Machine::Current(), how);
    return status;
}

}  // namespace sim

// ---------------------------------------------------------------------------
// The pc:: services of memory, ports, BIOS video, keyboard and clock.

namespace pc {
using sim::Machine;
static Machine& M() { return Machine::Current(); }

uint8_t PeekByte(uint16_t s, uint16_t o) { return M().Read8(s, o); }
uint16_t PeekWord(uint16_t s, uint16_t o) { return M().Read16(s, o); }
void PokeByte(uint16_t s, uint16_t o, uint8_t v) { M().Write8(s, o, v); }
void PokeWord(uint16_t s, uint16_t o, uint16_t v) { M().Write16(s, o, v); }

void CopyFromFar(void* d, uint16_t s, uint16_t o, uint16_t n) {
    uint8_t* p = static_cast<uint8_t*>(d);
    for (uint16_t i = 0; i < n; ++i) p[i] = M().Read8(s, uint16_t(o + i));
}
void CopyToFar(uint16_t s, uint16_t o, const void* src, uint16_t n) { M().WriteBytes(s, o, src, n); }

uint8_t InPort(uint16_t port) { return M().PortIn(port); }
void OutPort(uint16_t port, uint8_t v) { M().PortOut(port, v); }
void DisableInterrupts() { M().interruptsEnabled = false; }
void EnableInterrupts() { M().interruptsEnabled = true; }

void WaitPass() {
    Machine& m = M();
    m.Poll(sim::Wait::Interrupt);
    if (!sim::DeliverOne(m) && !m.host) throw sim::OutOfKeys{};
}

void BiosSetCursorShape(uint8_t start, uint8_t end) {
    Machine& m = M();
    m.cursorStart_ = start;
    m.cursorEnd_ = end;
    m.Write8(0x40, 0x60, end);
    m.Write8(0x40, 0x61, start);
    ++m.videoVersion_;
}

static void LoadCrtcCursor(Machine& m, uint8_t page) {
    if (page != m.Read8(0x40, 0x62)) return;
    uint16_t pos = m.Read16(0x40, uint16_t(0x50 + 2 * page));
    int row = pos >> 8, col = pos & 0xFF;
    uint16_t addr = uint16_t(m.Read16(0x40, 0x4E) / 2 + row * m.Read16(0x40, 0x4A) + col);
    m.crtc_[14] = uint8_t(addr >> 8);
    m.crtc_[15] = uint8_t(addr);
    ++m.videoVersion_;
}

void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t col) {
    Machine& m = M();
    m.Write16(0x40, uint16_t(0x50 + 2 * (page & 7)), uint16_t(row << 8 | col));
    LoadCrtcCursor(m, page);
}

void BiosGetCursorPosition(uint8_t page, uint8_t* row, uint8_t* col) {
    uint16_t pos = M().Read16(0x40, uint16_t(0x50 + 2 * (page & 7)));
    *row = uint8_t(pos >> 8);
    *col = uint8_t(pos);
}

void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    Machine& m = M();
    uint16_t seg = m.VideoSegment();
    int cols = m.Read16(0x40, 0x4A);
    if (right >= cols) right = uint8_t(cols - 1);
    if (bottom > 24) bottom = 24;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines >= height) lines = 0;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            uint16_t cell = uint16_t(attr << 8 | ' ');
            if (lines && r + lines <= bottom) cell = m.Read16(seg, uint16_t(((r + lines) * cols + c) * 2));
            m.Write16(seg, uint16_t((r * cols + c) * 2), cell);
        }
}

uint16_t BiosEquipment() { return M().Read16(0x40, 0x10); }

uint16_t BiosReadKey() {
    Machine& m = M();
    uint16_t key;
    int idle = 0;
    while (!m.NextBiosKey(&key, true)) {
        if (m.script_.empty() && !m.host) throw sim::OutOfKeys{};
        m.Poll(sim::Wait::Key);
        // Without a host, a program that keeps waiting has run out of keys;
        // a host (a person at a terminal) may take as long as it likes.
        if (!m.host && ++idle > 100000) throw sim::OutOfKeys{};
    }
    return key;
}

bool BiosKeyReady(uint16_t* key) {
    Machine& m = M();
    static int emptyPolls = 0;
    m.Poll(sim::Wait::Key);
    if (m.NextBiosKey(key, false)) {
        emptyPolls = 0;
        return true;
    }
    // A program that keeps asking with nothing left to come is waiting for a
    // key the script does not hold.
    if (!m.host && m.script_.empty() && ++emptyPolls > 1000) {
        emptyPolls = 0;
        throw sim::OutOfKeys{};
    }
    return false;
}

uint32_t BiosTicks() {
    Machine& m = M();
    m.Poll(sim::Wait::Tick);
    return uint32_t(m.Read16(0x40, 0x6C)) | uint32_t(m.Read16(0x40, 0x6E)) << 16;
}

FarPtr InterruptEntry(InterruptBody body) { return M().RegisterInterruptBody(body); }

}  // namespace pc
