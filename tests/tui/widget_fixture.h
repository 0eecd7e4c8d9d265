// A simulated PC with the display set up and the toolkit's globals reset,
// for the widget tests: keys to queue by name and the speaker's beeps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "tests/support/screen.h"
#include "tui/globals.h"
#include "tui/help.h"
#include "tui/video.h"

namespace widget_testing {

// A key as the BIOS reports it: scan code and character.
struct Key {
    uint8_t scan;
    uint8_t character;
};

constexpr Key kBackspace{14, 8};
constexpr Key kTab{15, 9};
constexpr Key kShiftTab{15, 0};
constexpr Key kCtrlEnter{28, 10};
constexpr Key kEnter{28, 13};
constexpr Key kEsc{1, 27};
constexpr Key kCtrlC{46, 3};
constexpr Key kF1{59, 0};
constexpr Key kF2{60, 0};
constexpr Key kF10{68, 0};
constexpr Key kHome{71, 0};
constexpr Key kUp{72, 0};
constexpr Key kPgUp{73, 0};
constexpr Key kLeft{75, 0};
constexpr Key kRight{77, 0};
constexpr Key kEnd{79, 0};
constexpr Key kDown{80, 0};
constexpr Key kPgDn{81, 0};
constexpr Key kIns{82, 0};
constexpr Key kDel{83, 0};
constexpr Key kCtrlLeft{115, 0};
constexpr Key kCtrlRight{116, 0};
constexpr Key kCtrlEnd{117, 0};
constexpr Key kCtrlPgDn{118, 0};
constexpr Key kCtrlHome{119, 0};
constexpr Key kCtrlPgUp{132, 0};

// A step of a key script: a named key or a run of typed characters.
struct Step {
    Step(Key k) : key(k), isKey(true) {}
    Step(const char* t) : text(t), isKey(false) {}
    Key key{};
    std::string text;
    bool isKey;
};
using Script = std::vector<Step>;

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

    void Queue(const Script& script) {
        for (const Step& s : script) {
            if (s.isKey)
                m.QueueKey(s.key.scan, s.key.character);
            else
                m.QueueKeys(s.text);
        }
    }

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
