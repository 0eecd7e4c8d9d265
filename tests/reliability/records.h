// Records for the save tests: patterns that differ from one another, a
// printer configuration QVSETUP opens unchanged, the text of a fatal error.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// A journal as a save writes it (setup/safe_save.cpp): its header, the new
// content, the old, and an Adler-32 of everything before it (the undo flag,
// 4, taken as clear).
struct JournalText {
    std::string file;
    uint8_t flags = 1;  // 1: the file ends after the new content; 2: it had none; 4: undo
    uint16_t recordSize = 1613;
    uint32_t order = 1;
    uint32_t oldLength = 0;
    std::string fresh, old;
    std::string Bytes() const {
        std::string h = std::string("QVJOURN\x1A", 8);
        std::string name = file;
        name.resize(13, '\0');
        h += name;
        h += char(flags);
        auto put = [&h](uint32_t v, int n) {
            for (int k = 0; k < n; ++k) h += char(v >> (8 * k));
        };
        put(recordSize, 2);
        put(order, 4);
        put(oldLength, 4);
        put(uint32_t(fresh.size()), 4);
        std::string all = h + fresh + old;
        uint32_t a = 1, b = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            uint8_t c = uint8_t(all[i]);
            if (i == 21) c = uint8_t(c & ~4);
            a = (a + c) % 65521;
            b = (b + a) % 65521;
        }
        std::string sum;
        for (int k = 0; k < 4; ++k) sum += char((b << 16 | a) >> (8 * k));
        return all + sum;
    }
};

// The journal of a save of file from old (as the file holds it) to fresh.
inline JournalText JournalOf(const std::string& file, const std::string& old, const std::string& fresh, bool cut,
                      uint16_t recordSize) {
    JournalText j;
    j.file = file;
    j.flags = cut ? 1 : 0;
    j.recordSize = recordSize;
    j.oldLength = uint32_t(old.size());
    j.fresh = fresh;
    j.old = cut ? old : old.substr(0, std::min(old.size(), fresh.size()));
    return j;
}

}  // namespace save_testing
