// Terminal input: the bytes of each read to the keys the user typed, with
// the timing and paste rules that a byte stream alone cannot settle.
//
// A terminal gives its bytes in reads.  What a read holds, and how long the
// next one takes to come, tell apart what the bytes alone do not:
//   - a lone Esc is the Esc key, unless a digit follows within the Esc delay
//     (Esc then 1-9, 0 are F1-F10, for terminals that keep the F-keys), or
//     "[" or "O" follows at once (one key's sequence cut in two);
//   - Esc and a key in one read are Alt with the key in the hot-key editor
//     (a terminal's Alt sends them so), and the Esc key then the key
//     elsewhere, where no Alt combination means anything;
//   - several keys in one read while the program waits for a key are a paste
//     (so are the reads that follow it closely), as is the text between the
//     bracketed-paste marks, which is typed as characters only.
// Where the terminal has said it reports keys unambiguously (the kitty
// keyboard protocol, xterm's modifyOtherKeys), the Esc key needs no wait.
//
// The decoder keeps no keys: each call hands back the keys it completed, in
// order, for the front end to deliver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/term/keys.h"

namespace term {

struct TypedKey {
    enum Kind : uint8_t {
        Key,      // a key for the PC
        Suspend,  // Ctrl-Z outside the hot-key editor: stop the program, as a shell's Ctrl-Z would
    };
    Kind kind = Key;
    PcKey key;
    bool keep = false;   // came while the program waited, or in a paste: never lost to a full buffer
    bool paste = false;  // one of a paste's keys: dropped together if the program refuses them
};

// What the program is doing as the bytes come.
struct InputContext {
    bool waiting = false;  // it waits for a key
    bool hotKeys = false;  // it reads the keyboard controller itself (the hot-key editor)
};

class InputDecoder {
public:
    // ESCDELAY, in milliseconds: how long a lone Esc waits for a digit (and
    // a sequence begun for its end, at most kEscapeDelayMs); negative for
    // the default.
    void SetEscapeDelay(int ms);
    // The terminal's erase character (its BackSpace key), from its modes.
    void SetErase(uint8_t erase) { erase_ = erase; }
    // The terminal said it reports keys unambiguously: `escAsSequence` when
    // its Esc key comes as a sequence of its own (the kitty protocol), so
    // that a lone Esc byte is only the start of a sequence cut in two.
    void SetUnambiguous(bool escAsSequence);
    bool unambiguous() const { return unambiguous_; }
    // The terminal now reports every press and release on its own (the
    // kitty protocol's "all keys" mode, asked for in the hot-key editor).
    void SetAllKeys(bool on) { allKeys_ = on; }

    // The bytes of one read at time `now` (seconds).
    void Take(const uint8_t* bytes, size_t n, double now, const InputContext& context, std::vector<TypedKey>* out);
    // Time has passed: what waited long enough stands as it is.
    void Settle(double now, const InputContext& context, std::vector<TypedKey>* out);
    // When what waits stands as it is (Settle then completes it); negative
    // when nothing waits.
    double Deadline() const;
    bool pending() const { return !pending_.empty(); }
    void Clear();

    // Answers of the terminal seen so far (see Report).
    int kittyFlags() const { return kittyFlags_; }
    int modifyOtherKeys() const { return modifyOtherKeys_; }

    // The delays in force, in seconds.
    double LoneEscDelay() const;
    double SequenceDelay() const;

private:
    double PendingDelay() const;
    void Decode(double now, bool keep, const InputContext& context, std::vector<TypedKey>* out);
    void Emit(const PcKey& key, bool keep, bool paste, const InputContext& context, std::vector<TypedKey>* out);

    std::string pending_;       // bytes of a sequence not yet complete
    bool pendingKept_ = false;  // they came while the program waited for a key
    bool pasting_ = false;      // within the bracketed-paste marks
    double lastByte_ = 0;       // when the last byte came
    double lastPasteRead_ = -1; // when the last read of several kept keys came
    bool ctrlNext_ = false;     // the hot-key editor's Ctrl-V: the next key gets Ctrl
    int escapeDelayMs_ = -1;
    uint8_t erase_ = 0x7F;
    bool unambiguous_ = false;
    bool escAsSequence_ = false;
    bool allKeys_ = false;
    int kittyFlags_ = -1;
    int modifyOtherKeys_ = -1;
};

// The ESCDELAY of the environment (ncurses' convention, in milliseconds), or
// -1 when it is not set to a number.
int EscapeDelayFromEnvironment();

}  // namespace term
