// Records for the save tests: patterns that differ from one another, a
// printer configuration QVSETUP opens unchanged, the text of a fatal error.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/sim/machine.h"
#include "setup/main_config.h"
#include "setup/startup.h"
#include "tests/support/drive.h"

namespace save_testing {

// Bytes of the given length, offset by start so that two patterns differ.
inline std::string Pattern(size_t size, int start) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = char((i * 7 + size_t(start)) & 0xFF);
    return s;
}

// A printer configuration that loads unchanged (no repair on opening).
inline std::string PlainDrv(int start) {
    std::string r = Pattern(1613, start);
    r[12] = 0;
    r[13] = 0;
    r[14] = 0;
    for (int i = 0; i < 20; ++i) r[size_t(493 + 56 * i)] = 0;
    for (int i = 0; i < 20; ++i) r[size_t(271 + 11 * i + 10)] = 0;
    return r;
}

inline std::string FatalText(int n) { return std::string("\n\aError: ") + kFatalMessages[n]; }

// QVSETUP started on the directory and left at once (Esc, then Y), ending
// with the given status; its console.
inline std::string StartAndLeave(const testing_support::TempDir& here, int status = 0) {
    sim::Machine m;
    m.MapDrive('C', here.path());
    m.SetCurrentDrive('C');
    std::memset(&mainConfig, 0, sizeof mainConfig);
    m.QueueKey(1, 27);
    m.QueueKeys("Y");
    const char* args[] = {"QVSETUP"};
    EXPECT_EQ(sim::Run([&] { return QvSetupMain(1, args); }), status) << m.console;
    return m.console;
}

}  // namespace save_testing
