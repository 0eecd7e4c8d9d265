// A test fixture: a simulated PC whose current drive is C:, a fresh host
// directory.
#pragma once

#include <gtest/gtest.h>

#include "pc/sim/machine.h"
#include "tests/support/drive.h"

namespace testing_support {

struct DriveC : ::testing::Test {
    sim::Machine m;
    TempDir dir;
    void SetUp() override {
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
    }
};

}  // namespace testing_support
