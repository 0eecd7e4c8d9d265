// The simulated PC's memory arena, keyboard, clock, speaker and interrupts.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "pc/sim/machine.h"

namespace {

TEST(Arena, AllocateResizeAndFree) {
    sim::Machine m;
    uint16_t psp = pc::ProgramPsp();
    // A program starts out owning all memory, so it must shrink its own block before an allocation
    // can succeed.
    ASSERT_TRUE(pc::DosResize(psp, pc::ProgramParagraphs()).ok);
    pc::DosResult a = pc::DosAllocate(4096);
    ASSERT_TRUE(a.ok);
    // The extra paragraph is the header DOS keeps in front of each block; the word at offset 1 of
    // that header names the owner, here the program's PSP.
    EXPECT_EQ(a.value, psp + pc::ProgramParagraphs() + 1);
    EXPECT_EQ(m.Read16(uint16_t(a.value - 1), 1), psp);
    uint16_t largest = 0;
    // 0xF000 paragraphs are 960K, more than conventional memory has. The refusal reports the
    // largest block that could be had.
    EXPECT_FALSE(pc::DosAllocate(0xF000, &largest).ok);
    EXPECT_GT(largest, 0);
    EXPECT_LT(largest, 0xF000);
    EXPECT_TRUE(pc::DosFree(a.value).ok);
    EXPECT_FALSE(pc::DosFree(0x1234).ok);
    // Freed memory is found again, and a program that owns all memory cannot allocate.
    EXPECT_EQ(pc::DosAllocate(4096).value, a.value);
    sim::Machine fresh;
    EXPECT_FALSE(pc::DosAllocate(16).ok);
    // The failure is used up by one call: the first allocation after the resize is refused, the
    // same one after it succeeds.
    fresh.FailNext(sim::FileOp::Allocate);
    pc::DosResize(pc::ProgramPsp(), 0x100);
    EXPECT_FALSE(pc::DosAllocate(16).ok);
    EXPECT_TRUE(pc::DosAllocate(16).ok);
}

TEST(Keyboard, ScriptedKeysAndTheirEnd) {
    sim::Machine m;
    m.QueueKeys("aZ");
    m.QueueKey(68, 0);
    uint16_t k = 0;
    // The ready check only peeks, so the read below gets the same key. The high byte is the scan
    // code and the low byte the character: 0x1E and 0x61 for 'a', and 68 with no character gives
    // 0x4400.
    EXPECT_TRUE(pc::BiosKeyReady(&k));
    EXPECT_EQ(k, 0x1E61);
    EXPECT_EQ(pc::BiosReadKey(), 0x1E61);
    EXPECT_EQ(pc::BiosReadKey(), 0x2C5A);
    EXPECT_EQ(pc::BiosReadKey(), 0x4400);
    EXPECT_EQ(sim::Run([] { return int(pc::BiosReadKey()); }), -1);
    // A program that polls instead of reading must also be ended when the keys run out, or this
    // loop would never return.
    EXPECT_EQ(sim::Run([] {
                  while (!pc::BiosKeyReady(nullptr)) {
                  }
                  return 0;
              }),
              -1);
}

TEST(Clock, TicksAdvanceWhileAProgramPolls) {
    sim::Machine m;
    uint32_t start = pc::BiosTicks();
    uint32_t t = start;
    int polls = 0;
    while (t < start + 3) {
        t = pc::BiosTicks();
        // The limit turns a clock that stands still into a failure instead of a hang.
        ASSERT_LT(++polls, 10000);
    }
    EXPECT_EQ(t, start + 3);
}

TEST(Speaker, TonesAreRecorded) {
    sim::Machine m;
    // 0xB6 makes timer channel 2 take its divisor low byte first: 0x52 then 0x09 is 0x0952, or
    // 2386. The low two bits of port 0x61 switch the tone on, and clearing them ends it.
    pc::OutPort(0x43, 0xB6);
    pc::OutPort(0x42, 0x52);
    pc::OutPort(0x42, 0x09);
    pc::OutPort(0x61, pc::InPort(0x61) | 3);
    m.AdvanceTicks(2);
    pc::OutPort(0x61, pc::InPort(0x61) & 0xFC);
    ASSERT_EQ(m.tones().size(), 1u);
    EXPECT_EQ(m.tones()[0].divisor, 2386);
    EXPECT_DOUBLE_EQ(m.tones()[0].endTicks - m.tones()[0].startTicks, 2);
}

uint8_t captured = 0;
volatile bool done = false;
// Runs as the keyboard interrupt while the test waits, hence the volatile flag; port 0x60 holds
// the byte that arrived.
void Capture() {
    captured = pc::InPort(0x60);
    done = true;
}

TEST(Interrupts, AHookedKeyboardVectorReceivesTheBytes) {
    sim::Machine m;
    m.QueueScanCode(0xE0);
    m.QueueKey(68, 0);
    m.QueueKeys("x");
    pc::FarPtr old = pc::DosGetVector(9);
    pc::DosSetVector(9, pc::InterruptEntry(&Capture));
    EXPECT_TRUE(m.KeyboardHooked());
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 2; ++i) {
        // Cleared before each wait, or the second pass would store the first byte again.
        done = false;
        while (!done) pc::WaitPass();
        bytes.push_back(captured);
    }
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xE0, 68}));
    pc::DosSetVector(9, old);
    EXPECT_FALSE(m.KeyboardHooked());
    // The hook took just two bytes, so the x is still queued for the BIOS once the old vector is
    // back.
    EXPECT_EQ(pc::BiosReadKey(), 0x2D78);
    EXPECT_EQ(sim::Run([] {
                  pc::DosSetVector(9, pc::InterruptEntry(&Capture));
                  done = false;
                  while (!done) pc::WaitPass();
                  return 0;
              }),
              -1);
}

TEST(Video, CursorRegistersAndTeletype) {
    sim::Machine m;
    m.consoleToScreen = true;
    pc::DosWrite(pc::kStdErr, "ab\r\nc", 5);
    EXPECT_EQ(m.CellChar(0, 0), 'a');
    EXPECT_EQ(m.CellChar(1, 0), 'c');
    EXPECT_EQ(m.CursorRow(), 1);
    EXPECT_EQ(m.CursorColumn(), 1);
    EXPECT_EQ(m.console, "ab\r\nc");
    // From row 1, thirty line feeds would lead past the screen; it scrolls and the cursor stays on
    // the last of 25 rows.
    for (int i = 0; i < 30; ++i) pc::DosDirectConsoleOutput('\n');
    EXPECT_EQ(m.CursorRow(), 24);
}

}  // namespace
