/*
 * Checks that a new simulated PC has its video memory at 0xB800.
 */
#include <gtest/gtest.h>
#include "pc/sim/machine.h"
TEST(Smoke, MachineBoots) { sim::Machine m; EXPECT_EQ(m.VideoSegment(), 0xB800); }
