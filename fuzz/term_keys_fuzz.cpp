// Fuzz target: the terminal front end's key decoder.
//
// The input is a byte stream cut into pieces, each arriving after a pause of
// its own (shorter or longer than the escape delay), sometimes while the
// program owns the keyboard interrupt (keys then go out as controller bytes).
// Every piece goes through Terminal::TakeInput as the terminal's reader hands
// it over.  Checked: each call returns (nothing hangs), DecodeInput never
// asks for more bytes once the delay has passed and never claims more bytes
// than it was given, and once the stream has ended and the delay passed, a
// typed 'a' comes out as the very next key: nothing is left stuck in the
// decoder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "pc/sim/machine.h"
#include "pc/term/keys.h"
#include "pc/term/terminal.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "term keys fuzz: %s\n", what);
    std::abort();
}

// DecodeInput on its own, as the reader loop drives it, under each set of
// rules (the key reader's, the hot-key editor's, every press and release).
void CheckDecoder(const std::string& bytes) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    term::KeyRules rules[3];
    rules[0].escIsAlt = false;
    rules[1].ctrlBackSpace = true;
    rules[2].ctrlBackSpace = rules[2].allKeys = true;
    for (int r = 0; r < 6; ++r) {
        const bool complete = r & 1;
        size_t at = 0;
        while (at < bytes.size()) {
            term::Decoded d = term::DecodeInput(p + at, bytes.size() - at, complete, rules[r / 2]);
            if (d.what == term::Input::NeedMore) {
                if (complete) Fail("NeedMore after the escape delay");
                if (d.length != 0) Fail("NeedMore that uses bytes");
                break;
            }
            if (d.length == 0 || d.length > bytes.size() - at) Fail("a key of no bytes or of bytes not given");
            if (d.what == term::Input::Key) term::ScanCodesOf(d.key);
            at += d.length;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Input in(data, size);
    // One machine for every input (making one takes longer than the rest of
    // the run): its key queues emptied and the BIOS keyboard handler back.
    static sim::Machine& m = *new sim::Machine;
    m.ClearKeys();
    m.Write16(0, 36, sim::Machine::kBiosKeyboardHandler);
    m.Write16(0, 38, sim::Machine::kBiosSegment);
    term::Options options;
    term::Terminal t(m, nullptr, nullptr, options);
    std::string all;
    double now = 1.0;
    bool hooked = false;
    while (!in.empty()) {
        uint8_t how = in.Byte();
        std::string piece = in.Bytes(how & 15);
        all += piece;
        // A pause before the piece: none, short, about the escape delay, long.
        static const double kPauses[] = {0.0, 0.01, 0.099, 0.1, 0.101, 0.5};
        now += kPauses[(how >> 4) % 6];
        if (how & 0x80) {
            // The program owns the keyboard interrupt now (or gives it back).
            hooked = !hooked;
            m.Write16(0, 36, hooked ? 0x1234 : sim::Machine::kBiosKeyboardHandler);
            m.Write16(0, 38, hooked ? 0x5678 : sim::Machine::kBiosSegment);
        }
        t.TakeInput(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), now);
        if (how & 0x40) t.DecodePending(now + 0.2);
    }
    CheckDecoder(all);

    // The stream has ended: after the delays (an Esc's wait for a digit, a
    // paste's pause without its end mark) everything pending is a key or
    // nothing, and the next key typed comes out as itself.
    m.Write16(0, 36, sim::Machine::kBiosKeyboardHandler);
    m.Write16(0, 38, sim::Machine::kBiosSegment);
    const double settle = (term::kEscapeDigitMs + term::kEscapeDelayMs + term::kPasteGapMs) / 1000.0;
    now += settle;
    t.DecodePending(now);
    // The program reads what was queued: the BIOS buffer holds only 15 keys,
    // the keys of a paste wait behind them.
    for (int round = 0; round < 100000 && (m.PendingKeys() || t.queuedKeys()); ++round) {
        m.ClearKeys();
        t.DecodePending(now);
    }
    if (t.queuedKeys()) Fail("keys stay queued");
    size_t before = m.PendingKeys();
    const uint8_t a = 'a';
    now += settle;
    t.TakeInput(&a, 1, now);
    t.DecodePending(now + settle);
    if (m.PendingKeys() != before + 1) Fail("a typed 'a' did not come out as one key");
    if (!m.QueuedEvents().empty()) Fail("a typed key went to the keyboard controller");
    uint16_t key = 0, last = 0;
    while (m.NextBiosKey(&key, true)) last = key;
    if (last != 0x1E61) Fail("the last key is not 'a'");
    return 0;
}
