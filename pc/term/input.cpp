// Terminal input: reads to keys, with the Esc timing and the paste rules.
#include "pc/term/input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace term {

namespace {

const char kPasteStart[] = "\x1b[200~";
const char kPasteEnd[] = "\x1b[201~";
constexpr size_t kPasteMarkLength = sizeof kPasteStart - 1;

bool IsLoneEsc(const std::string& s) { return s.size() == 1 && s[0] == 0x1B; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The PC make codes the rules below look for.
enum : uint8_t { kMakeZ = 44, kMakeV = 47 };

}  // namespace

int EscapeDelayFromEnvironment() {
    const char* v = std::getenv("ESCDELAY");
    if (!v || !*v) return -1;
    char* end = nullptr;
    errno = 0;
    long ms = std::strtol(v, &end, 10);
    if (errno || *end || ms < 0) return -1;
    return ms > 10000 ? 10000 : int(ms);
}

void InputDecoder::SetEscapeDelay(int ms) { escapeDelayMs_ = ms; }

void InputDecoder::SetUnambiguous(bool escAsSequence) {
    unambiguous_ = true;
    escAsSequence_ = escAsSequence;
}

double InputDecoder::SequenceDelay() const {
    int ms = escapeDelayMs_ >= 0 && escapeDelayMs_ < kEscapeDelayMs ? escapeDelayMs_ : kEscapeDelayMs;
    return ms / 1000.0;
}

double InputDecoder::LoneEscDelay() const {
    // The Esc key of a terminal that sends it as a sequence of its own comes
    // as that sequence: a lone Esc byte is one cut in two.  Any other
    // terminal that reports keys unambiguously sends Alt and the F-keys as
    // sequences: its Esc byte is the Esc key, at once.
    if (unambiguous_) return escAsSequence_ ? SequenceDelay() : 0;
    return (escapeDelayMs_ >= 0 ? escapeDelayMs_ : kEscapeDigitMs) / 1000.0;
}

double InputDecoder::PendingDelay() const {
    return IsLoneEsc(pending_) && !pasting_ ? LoneEscDelay() : SequenceDelay();
}

double InputDecoder::Deadline() const { return pending_.empty() ? -1 : lastByte_ + PendingDelay(); }

void InputDecoder::Clear() {
    pending_.clear();
    pendingKept_ = false;
    pasting_ = false;
    ctrlNext_ = false;
}

void InputDecoder::Emit(const PcKey& typed, bool keep, bool paste, const InputContext& context,
                        std::vector<TypedKey>* out) {
    TypedKey t;
    t.key = typed;
    t.keep = keep;
    t.paste = paste;
    const bool ctrlOnly = typed.modifiers == kCtrl;
    if (typed.event == PcKey::Release && !context.hotKeys) return;  // no key for the key reader
    if (typed.event != PcKey::Whole && context.hotKeys) {
        // Every press and release as it comes: the editor sees them as a
        // PC keyboard sends them, and needs no Ctrl-V.
        ctrlNext_ = false;
        out->push_back(t);
        return;
    }
    if (!context.hotKeys) {
        ctrlNext_ = false;
        // Ctrl-Z stops the program as the shell's Ctrl-Z would; in the
        // hot-key editor it is a combination like any other.
        if (typed.make == kMakeZ && ctrlOnly && !paste) t.kind = TypedKey::Suspend;
    } else if (!paste) {
        // In the hot-key editor Ctrl-V gives the next key Ctrl, as it takes
        // the next key literally in a shell: so Ctrl+H, Ctrl+I, Ctrl+M,
        // Ctrl+[ are entered on a terminal that sends them as BackSpace, Tab,
        // Enter and Esc (Ctrl-V then h, i, m, [), and Ctrl-V twice is Ctrl+V.
        if (ctrlNext_) {
            ctrlNext_ = false;
            t.key = KeyFromMake(typed.make, uint8_t(typed.modifiers | kCtrl), typed.gray);
        } else if (typed.make == kMakeV && ctrlOnly) {
            ctrlNext_ = true;
            return;
        }
    }
    out->push_back(t);
}

void InputDecoder::Take(const uint8_t* bytes, size_t n, double now, const InputContext& context,
                        std::vector<TypedKey>* out) {
    // What waited longer than its delay stands as it is (a lone Esc, Alt-[)
    // before the new bytes join it: they are the next key, not its end.
    if (!pending_.empty() && now - lastByte_ >= PendingDelay()) Decode(now, pendingKept_, context, out);
    if (pasting_ && now - lastByte_ >= kPasteGapMs / 1000.0) {
        pasting_ = false;  // its end mark was lost
        pending_.clear();
    }
    if (IsLoneEsc(pending_) && !pasting_ && n > 0) {
        // An Esc that came alone: a digit after it is an F-key, "[" or "O"
        // very soon after it the rest of a sequence cut in two; anything
        // else is the next key after the Esc key.
        uint8_t next = bytes[0];
        if (IsDigit(next) && !unambiguous_) {
            pending_.clear();
            Emit(FunctionKeyOfDigit(next), pendingKept_, false, context, out);
            ++bytes;
            --n;
        } else if (!((next == '[' || next == 'O') && now - lastByte_ < kSplitSequenceMs / 1000.0)) {
            pending_.clear();
            Emit(KeyFromMake(1, 0), pendingKept_, false, context, out);
        }
    }
    if (n == 0) return;
    // Keys that come together while the program waits are a paste; so are
    // the rest of keys begun in such a read.  A terminal sends a long paste
    // in pieces, and the later pieces come while the program is busy with
    // the first: a read soon after a read of several kept keys goes on with
    // that paste.  (A key held down sends one key a read, so that its
    // repeats, typed ahead, still stop at the BIOS buffer's 15.)
    bool kept = context.waiting || (lastPasteRead_ >= 0 && now - lastPasteRead_ < kPastePieceGapMs / 1000.0);
    pendingKept_ = pending_.empty() ? kept : (pendingKept_ || kept);
    pending_.append(reinterpret_cast<const char*>(bytes), n);
    lastByte_ = now;
    size_t first = out->size();
    Decode(now, pendingKept_, context, out);
    if (kept && out->size() - first >= 2) {
        // Several keys in one read: a paste, whose keys can be dropped
        // together should the program refuse them.
        lastPasteRead_ = now;
        for (size_t i = first; i < out->size(); ++i) (*out)[i].paste = (*out)[i].kind == TypedKey::Key;
    }
}

void InputDecoder::Settle(double now, const InputContext& context, std::vector<TypedKey>* out) {
    if (!pending_.empty()) Decode(now, pendingKept_, context, out);
}

void InputDecoder::Decode(double now, bool keep, const InputContext& context, std::vector<TypedKey>* out) {
    const bool complete = now - lastByte_ >= PendingDelay();
    KeyRules rules;
    rules.escIsAlt = context.hotKeys;
    rules.ctrlBackSpace = context.hotKeys;
    rules.erase = erase_;
    rules.allKeys = allKeys_;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pending_.data());
    size_t used = 0;
    while (used < pending_.size()) {
        size_t rest = pending_.size() - used;
        const uint8_t* at = bytes + used;
        if (pasting_) {
            // Pasted text: characters only, until the end mark.
            if (rest >= kPasteMarkLength && std::memcmp(at, kPasteEnd, kPasteMarkLength) == 0) {
                pasting_ = false;
                used += kPasteMarkLength;
                continue;
            }
            if (rest < kPasteMarkLength && !complete && std::memcmp(at, kPasteEnd, rest) == 0) break;  // the mark, cut
            if (at[0] < 0x20 || at[0] == 0x7F) {
                // Line breaks, tabs, Esc and the other control bytes of a
                // paste are not typed: each would be a key of its own
                // (Enter, a hot key) that the user did not press.
                ++used;
                continue;
            }
            Decoded d = DecodeInput(at, rest, complete, rules);
            if (d.what == Input::NeedMore) break;
            used += d.length ? d.length : 1;
            if (d.what == Input::Key) Emit(d.key, true, true, context, out);
            continue;
        }
        if (rest >= kPasteMarkLength && std::memcmp(at, kPasteStart, kPasteMarkLength) == 0) {
            pasting_ = true;
            used += kPasteMarkLength;
            continue;
        }
        if (at[0] == 0x1B && rest >= 2 && IsDigit(at[1]) && !context.hotKeys && !unambiguous_ &&
            LoneEscDelay() > 0) {
            // Esc and a digit in one read, outside the hot-key editor: the
            // digit came within the Esc's wait, however quickly typed.
            Emit(FunctionKeyOfDigit(at[1]), keep, false, context, out);
            used += 2;
            continue;
        }
        Decoded d = DecodeInput(at, rest, complete, rules);
        if (d.what == Input::NeedMore) break;
        used += d.length ? d.length : 1;
        if (d.what == Input::Key) {
            Emit(d.key, keep, false, context, out);
        } else if (d.what == Input::Report) {
            if (d.report == Report::KittyFlags) {
                kittyFlags_ = d.value;
                if (d.value & 1) SetUnambiguous(true);  // its Esc key is "CSI 27 u"
            } else if (d.report == Report::ModifyOtherKeys) {
                modifyOtherKeys_ = d.value;
                if (d.value >= 2 && kittyFlags_ < 1) SetUnambiguous(false);
            }
        }
    }
    pending_.erase(0, used);
    if (pending_.empty()) pendingKept_ = false;
}

}  // namespace term
