// A setup utility run on the simulated PC: drive C: holds QV.EXE and whatever a
// test adds; keys are queued, the whole program runs, and the screen, the
// record in memory and the files are looked at afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "setup/main_config.h"
#include "setup/main_screen.h"
#include "setup/startup.h"
#include "tests/support/drive.h"
#include "tests/support/screen.h"
#include "tests/support/keys.h"
#include "tui/globals.h"
#include "tui/help.h"

namespace app_test {

using testing_support::Key;
using namespace testing_support::keys;

// Printer configuration record size.
constexpr size_t kDrvSize = 1613;

struct App : ::testing::Test {
    sim::Machine m;
    testing_support::TempDir dir;

    void SetUp() override {
        std::memset(&mainConfig, 0, sizeof mainConfig);
        std::memset(&AvailableConfigs, 0, sizeof AvailableConfigs);
        std::memset(activeIndex, 0, sizeof activeIndex);
        monochromeMode = 0;
        ledgerlyNotation = 0;
        imageBuffer = saveBuffer = nullptr;
        helpTopic = kHelpMenu;
        helpBusy = 0;
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
        dir.Write("QV.EXE", "MZ");
    }

    // The machine the program runs on: m, or one a test made after it.
    static sim::Machine& M() { return sim::Machine::Current(); }

    void Press(Key k) { M().QueueKey(k.scan, k.character); }
    void Press(std::initializer_list<Key> keys) {
        for (Key k : keys) Press(k);
    }
    void Type(const std::string& text) { M().QueueKeys(text); }
    void Raw(std::initializer_list<int> bytes) {
        for (int b : bytes) M().QueueScanCode(uint8_t(b));
    }

    // A printer configuration file of the given size.
    void AddConfig(const std::string& fileName, size_t size = kDrvSize) { dir.Write(fileName, size, 0); }

    // "QUORVEX.CFG" holding the default record changed by edit.
    template <class Edit>
    std::string WriteConfig(Edit edit) {
        std::string r = DefaultRecord();
        edit(r);
        dir.Write("QUORVEX.CFG", r);
        return r;
    }
    static std::string DefaultRecord() {
        std::string r(186, '\0');
        r[6] = 1;
        r[9] = 56;
        r[10] = 14;
        r[11] = 29;
        r[12] = 14;
        r[85] = 1;
        r[87] = 5;
        r[88] = 1;
        r[90] = 66;
        for (int i = 109; i <= 120; ++i) r[i] = 20;
        r[131] = 1;
        r[133] = 1;
        std::memcpy(&r[141], "EPS_RMFX", 8);
        return r;
    }
    static void SetSlot(std::string& r, int k, const std::string& bytes) {
        for (int i = 0; i < 9; ++i) r[size_t(141 + 9 * k + i)] = i < int(bytes.size()) ? bytes[size_t(i)] : '\0';
    }

    // Runs QVSETUP with the queued keys: its exit status, or -1 when it was
    // still waiting for a key when they ran out (the screen then shows that
    // moment).
    int Run(std::vector<const char*> args = {}) {
        args.insert(args.begin(), "QVSETUP");
        return sim::Run([&] { return QvSetupMain(int(args.size()), args.data()); });
    }

    std::string Row(int r, int from = 0, int to = 80) const { return testing_support::ScreenRow(M(), r, from, to); }
    std::string Attrs(int r, int from, int to) const { return testing_support::AttrRow(M(), r, from, to); }
    std::string Dump() const { return testing_support::ScreenDump(M()); }
    std::string Record() const { return std::string(reinterpret_cast<const char*>(mainConfig.bytes), 186); }
    std::string Slot(int k) const { return std::string(mainConfig.activeSlot(k), 9); }

    // One case of a table on a machine of its own: drive C: in a new
    // directory holding QV.EXE, the program's records cleared; prepare
    // (machine, directory) queues the keys, check (machine, directory,
    // status) looks at the run.
    template <class Prepare, class Check>
    void OnFreshMachine(Prepare prepare, Check check) {
        std::memset(&mainConfig, 0, sizeof mainConfig);
        helpBusy = 0;
        testing_support::TempDir here;
        here.Write("QV.EXE", "MZ");
        sim::Machine fresh;
        fresh.MapDrive('C', here.path());
        fresh.SetCurrentDrive('C');
        prepare(fresh, here);
        int status = Run();
        check(fresh, here, status);
    }

    // The beeps sounded so far: error beeps last 2 ticks, refusal beeps 4.
    int Beeps(bool refusal) const {
        int n = 0;
        for (const auto& t : M().tones()) {
            double d = t.endTicks - t.startTicks;
            if (t.divisor == 2386 && t.endTicks >= 0 && (refusal ? d > 2.5 : d <= 2.5)) ++n;
        }
        return n;
    }
};

// The nine bytes of a slot holding a name.
inline std::string SlotBytes(const std::string& name) {
    std::string s = name;
    s.resize(9, '\0');
    return s;
}

// Attribute dump of n cells of the same attribute.
inline std::string Same(const char* attr, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string(attr);
    return s;
}

}  // namespace app_test
