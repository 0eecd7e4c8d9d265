// The bookkeeping of the near heap's rule (pc/pc.h, HeapAllocate and
// HeapFree), shared by the backends: blocks are offsets in a heap of
// kHeapBytes, held as a stack.  The DOS backend places the blocks in its heap
// area; the simulated PC gives each block host memory of its own, so that the
// sanitizers see each block's bounds.
#pragma once

#include "pc/pc.h"

namespace pc {

class HeapStack {
public:
    // The offset of a new block of bytes, or -1 when it does not fit.
    int32_t Allocate(uint16_t bytes) {
        uint32_t size = (uint32_t(bytes) + kHeapGrain - 1) / kHeapGrain * kHeapGrain;
        if (size == 0) size = kHeapGrain;
        if (count_ == kHeapBlocks || size > uint32_t(kHeapBytes - top_)) return -1;
        start_[count_] = top_;
        freed_[count_] = false;
        ++count_;
        top_ = uint16_t(top_ + size);
        return start_[count_ - 1];
    }
    // Frees the held block at offset and reclaims what the rule gives back;
    // false (and nothing changes) when no held block starts there.
    bool Free(uint16_t offset) {
        int16_t i = Find(offset);
        if (i < 0) return false;
        freed_[i] = true;
        while (count_ > 0 && freed_[count_ - 1]) top_ = start_[--count_];
        return true;
    }

private:
    int16_t Find(uint16_t offset) const {
        for (int16_t i = 0; i < count_; ++i)
            if (start_[i] == offset && !freed_[i]) return i;
        return -1;
    }

    uint16_t top_ = 0;  // the end of the highest held block: all above is free
    int16_t count_ = 0;
    uint16_t start_[kHeapBlocks] = {};
    bool freed_[kHeapBlocks] = {};
};

}  // namespace pc
