// The near heap's rule (pc/pc.h): a stack of zero-filled blocks, kHeapBytes
// and kHeapBlocks in all, whose room comes back only from the top.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/machine.h"

namespace {

// One step of a case: allocate bytes into a slot (expecting a block or null),
// or free the block of a slot.
struct Step {
    enum { Alloc, Free } op;
    int slot;
    uint16_t bytes;
    bool fits;
};
Step A(int slot, uint16_t bytes, bool fits = true) { return {Step::Alloc, slot, bytes, fits}; }
Step F(int slot) { return {Step::Free, slot, 0, true}; }

struct HeapCase {
    const char* what;
    std::vector<Step> steps;
};

TEST(Heap, RoomComesBackOnlyFromTheTop) {
    const uint16_t kAll = pc::kHeapBytes;
    const HeapCase cases[] = {
        {"blocks freed in reverse order give all room back", {A(0, 4000), A(1, 4000), F(1), F(0), A(2, kAll)}},
        {"a block freed out of order stays held until the ones above it go",
         {A(0, 4000), A(1, 4000), F(0), A(2, 2000, false), F(1), A(3, kAll)}},
        {"the top block's room goes to the next allocation",
         {A(0, 4000), A(1, kAll - 4000), A(2, 1, false), F(1), A(3, kAll - 4000)}},
        {"a freed block in the middle comes back with the top",
         {A(0, 1000), A(1, 1000), A(2, 1000), F(1), A(3, kAll - 3008, false), F(2), A(4, kAll - 1008)}},
        {"a block takes its size in 16-byte units", {A(0, kAll - 15), A(1, 1, false), F(0), A(2, kAll - 16), A(3, 16)}},
        {"an empty block still takes one unit", {A(0, kAll - 16), A(1, 0), A(2, 0, false)}},
        {"a block larger than the heap is refused and changes nothing", {A(0, kAll + 1, false), A(1, 65535, false), A(2, kAll)}},
        {"at most kHeapBlocks blocks",
         {A(0, 1), A(1, 1), A(2, 1), A(3, 1), A(4, 1), A(5, 1), A(6, 1), A(7, 1), A(8, 1, false), F(7), A(9, 1)}},
    };
    static_assert(pc::kHeapBlocks == 8, "the last case holds kHeapBlocks blocks");
    for (const HeapCase& c : cases) {
        sim::Machine m;
        void* slots[16] = {};
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.op == Step::Free) {
                pc::HeapFree(slots[s.slot]);
                continue;
            }
            slots[s.slot] = pc::HeapAllocate(s.bytes);
            EXPECT_EQ(slots[s.slot] != nullptr, s.fits) << c.what << ", step " << i;
        }
    }
}

TEST(Heap, BlocksAreZeroFilledAndTheirOwn) {
    sim::Machine m;
    auto* a = static_cast<uint8_t*>(pc::HeapAllocate(4000));
    auto* b = static_cast<uint8_t*>(pc::HeapAllocate(4000));
    ASSERT_TRUE(a && b);
    std::memset(a, 0xAA, 4000);
    std::memset(b, 0xBB, 4000);
    EXPECT_EQ(a[3999], 0xAA);  // writing one block leaves the other
    pc::HeapFree(b);
    b = static_cast<uint8_t*>(pc::HeapAllocate(4000));
    ASSERT_TRUE(b);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4000), std::vector<uint8_t>(4000, 0));
    pc::HeapFree(b);
    pc::HeapFree(a);
}

TEST(Heap, FreeingWhatIsNotHeldStopsTheProgram) {
    sim::Machine m;
    pc::HeapFree(nullptr);  // nothing
    void* a = pc::HeapAllocate(100);
    void* b = pc::HeapAllocate(100);
    int local = 0;
    EXPECT_THROW(pc::HeapFree(&local), std::logic_error);
    pc::HeapFree(a);  // out of order: held, but freed
    EXPECT_THROW(pc::HeapFree(a), std::logic_error);
    pc::HeapFree(b);
    EXPECT_THROW(pc::HeapFree(b), std::logic_error);
    // The faults changed nothing: all room is back.
    void* all = pc::HeapAllocate(pc::kHeapBytes);
    EXPECT_NE(all, nullptr);
    pc::HeapFree(all);
}

TEST(Heap, EachMachineHasItsOwnHeap) {
    sim::Machine m;
    ASSERT_NE(pc::HeapAllocate(pc::kHeapBytes), nullptr);
    {
        sim::Machine other;
        EXPECT_NE(pc::HeapAllocate(pc::kHeapBytes), nullptr);
    }
    EXPECT_EQ(pc::HeapAllocate(1), nullptr);  // m's heap, still full
}

}  // namespace
