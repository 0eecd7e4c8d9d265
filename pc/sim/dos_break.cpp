// The simulated DOS's Ctrl-Break and Ctrl-C: its BREAK setting, the break the
// BIOS noted for it, the checks at its calls and INT 23h.
//
// DOS looks for a break at every file service with BREAK ON and at console
// output either way.  A break is a Ctrl-Break the BIOS reported through INT
// 1Bh (unless a program holding breaks took that vector) or a Ctrl-C at the
// head of the BIOS key buffer, which DOS takes out.  DOS
// then writes "^C" and calls INT 23h: its own handler ends the program with
// status 0; the handler of a program that holds breaks counts the break and
// returns, and the call goes on.
#include "pc/sim/machine_state.h"

namespace sim {

namespace {
enum : uint16_t { kBreakVectorOffset = 0x23 * 4 };
// Where DOS's own INT 23h handler is, and the program's that returns (an IRET).
constexpr pc::FarPtr kDosBreakExit = {0x0200, 0x0070};
constexpr pc::FarPtr kBreakReturn = {Machine::kIretOffset, Machine::kBiosSegment};

pc::FarPtr BreakVector(const Machine& m) { return {m.Read16(0, kBreakVectorOffset), m.Read16(0, kBreakVectorOffset + 2)}; }
void SetBreakVector(Machine& m, pc::FarPtr p) {
    m.Write16(0, kBreakVectorOffset, p.offset);
    m.Write16(0, kBreakVectorOffset + 2, p.segment);
}
bool Same(pc::FarPtr a, pc::FarPtr b) { return a.offset == b.offset && a.segment == b.segment; }
}  // namespace

void InitBreaks(Machine& m) { SetBreakVector(m, kDosBreakExit); }

void NoteCtrlBreak(Machine& m) {
    auto& s = Inside(m);
    s.biosBuffer_.push_back(0);
    m.Write8(0x40, 0x71, uint8_t(m.Read8(0x40, 0x71) | 0x80));
    // INT 1Bh: DOS's handler notes the break for its next check; a program
    // that holds breaks has taken the vector and counts it.
    if (s.breaksHeld_) ++s.breaksSeen_;
    else s.breakPending_ = true;
}

void BreakAtDosCall(Machine& m) {
    auto& s = Inside(m);
    if (s.callsBeforeBreak_ > 0 && --s.callsBeforeBreak_ == 0) {
        s.callsBeforeBreak_ = -1;
        NoteCtrlBreak(m);
    }
    CheckBreak(m, false);
}

void Machine::CtrlBreakAfterDosCalls(int n) { state_->callsBeforeBreak_ = n; }

void CheckBreak(Machine& m, bool consoleCall) {
    auto& s = Inside(m);
    if (!s.breakChecking_ && !consoleCall) return;
    bool found = s.breakPending_;
    if (!found && !s.biosBuffer_.empty() && uint8_t(s.biosBuffer_.front()) == 3) {
        s.biosBuffer_.pop_front();
        found = true;
    }
    if (!found) return;
    s.breakPending_ = false;
    for (char c : std::string("^C\r\n")) {
        m.console.push_back(c);
        if (m.consoleToScreen) m.Teletype(uint8_t(c));
    }
    if (Same(BreakVector(m), kDosBreakExit)) throw ProgramExit{0};
    if (Same(BreakVector(m), kBreakReturn)) ++s.breaksSeen_;
}

void EndBreaks(Machine& m) {
    auto& s = Inside(m);
    if (!s.breaksHeld_) return;
    s.breakChecking_ = s.userBreakChecking_;
    SetBreakVector(m, s.userBreakVector_);  // DOS puts back the PSP's vector
    s.breaksHeld_ = false;
}

void Machine::SetBreakChecking(bool on) { state_->breakChecking_ = on; }
bool Machine::breakChecking() const { return state_->breakChecking_; }

}  // namespace sim

namespace pc {

void HoldBreaks(bool everyCall) {
    sim::Machine& m = sim::Machine::Current();
    auto& s = sim::Inside(m);
    if (!s.breaksHeld_) {
        s.userBreakChecking_ = s.breakChecking_;
        s.userBreakVector_ = sim::BreakVector(m);
        sim::SetBreakVector(m, sim::kBreakReturn);
        s.breaksHeld_ = true;
    }
    s.breakChecking_ = everyCall;
}

uint16_t TakeBreaks() {
    auto& s = sim::Inside(sim::Machine::Current());
    uint16_t n = s.breaksSeen_;
    s.breaksSeen_ = 0;
    return n;
}

void ReleaseBreaks() { sim::EndBreaks(sim::Machine::Current()); }

}  // namespace pc
