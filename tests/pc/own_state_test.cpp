// Everything a simulated PC keeps is its own: a machine made after another
// starts afresh.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "pc/sim/machine.h"

namespace {

// A program that polls for a key with none to come has run out of keys after
// 1000 empty polls in a row; the count is the machine's, not carried over.
TEST(OwnState, EmptyKeyPollsAreCountedPerMachine) {
    {
        sim::Machine first;
        for (int i = 0; i < 1000; ++i) ASSERT_FALSE(pc::BiosKeyReady(nullptr));
    }
    sim::Machine second;
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(pc::BiosKeyReady(nullptr)) << i;
    EXPECT_THROW(pc::BiosKeyReady(nullptr), sim::OutOfKeys);
}

}  // namespace
