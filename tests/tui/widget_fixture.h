// A simulated PC with the display set up and the toolkit's globals reset,
// for the widget tests: keys to queue by name and the speaker's beeps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "tests/support/keys.h"
#include "tests/support/screen.h"
#include "tui/globals.h"
#include "tui/help.h"
#include "tui/video.h"

namespace widget_testing {

using testing_support::Key;
using testing_support::Script;
using testing_support::Step;
using namespace testing_support::keys;

// What the screen and the widget showed while it waited for its next key.
struct Snapshot {
    int row, col;        // the cursor
    std::string probe;   // what the test's probe reported (the field's working text, ...)
    int refusals;        // refusal beeps so far
};

struct WidgetFixture : ::testing::Test {
    sim::Machine m;
    uint16_t imageCells[kScreenCells] = {};
    uint16_t saveCells[kScreenCells] = {};

    void SetUp() override {
        imageBuffer = imageCells;
        saveBuffer = saveCells;
        monochromeMode = 0;
        helpTopic = kHelpMenu;
        helpBusy = 0;
        videoState = VideoState{};
        InitVideo();
    }
    void TearDown() override {
        imageBuffer = nullptr;
        saveBuffer = nullptr;
        monochromeMode = 0;
    }

    void Queue(const Script& script) { testing_support::QueueScript(m, script); }

    // Runs entry with the script's steps handed over one at a time, each when
    // the previous one has been taken, and records a snapshot each time the
    // program waits for a step: snapshots[0] before the first step,
    // snapshots[k] after step k.  Returns what sim::Run returns (-1 when the
    // program still waits after the last step).
    std::vector<Snapshot> snapshots;
    int RunSteps(const Script& script, const std::function<int()>& entry,
                 const std::function<std::string()>& probe = {}) {
        struct Stepper : sim::Host {
            WidgetFixture* f;
            const Script* script;
            const std::function<std::string()>* probe;
            size_t next = 0;
            bool Idle(sim::Wait what) override {
                if (what != sim::Wait::Key || f->m.PendingKeys() != 0) return true;
                f->snapshots.push_back({f->m.CursorRow(), f->m.CursorColumn(), *probe ? (*probe)() : std::string(),
                                        f->RefuseBeeps()});
                if (next == script->size()) return false;
                f->Queue({(*script)[next++]});
                return true;
            }
        } stepper;
        stepper.f = this;
        stepper.script = &script;
        stepper.probe = &probe;
        snapshots.clear();
        m.host = &stepper;
        int rc = sim::Run(entry);
        m.host = nullptr;
        return rc;
    }

    // Writes text into video memory at (row, col) in the given attribute.
    void Paint(int row, int col, const std::string& text, uint8_t attr) {
        for (size_t k = 0; k < text.size(); ++k)
            m.Write16(0xB800, uint16_t(row * 160 + (col + int(k)) * 2), uint16_t(attr << 8 | uint8_t(text[k])));
    }

    // The speaker sounds: the refusal beep lasts 4 ticks (3 to 4 in time, the
    // first being partial), the error beep 2 (1 to 2).
    int RefuseBeeps() const { return CountTones(2.5, 5.0); }
    int ErrorBeeps() const { return CountTones(0.5, 2.5); }
    int AllTones() const { return int(m.tones().size()); }

    std::string Dump() const { return testing_support::ScreenDump(m); }
    std::string Row(int row, int from, int to) const { return testing_support::ScreenRow(m, row, from, to); }

private:
    int CountTones(double shortest, double longest) const {
        int n = 0;
        for (const sim::Tone& t : m.tones()) {
            double length = t.endTicks - t.startTicks;
            if (t.divisor == 2386 && length >= shortest && length < longest) ++n;
        }
        return n;
    }
};

}  // namespace widget_testing
