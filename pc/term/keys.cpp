// Terminal input to PC keys: the BIOS key table of service 00h and a decoder
// of the byte strings terminals send.
#include "pc/term/keys.h"

#include "pc/sim/machine.h"
#include "pc/sim/us_keyboard.h"

namespace term {

namespace {

// The characters of the make codes 0-57 on a US keyboard.
constexpr const char* kNormal = sim::kUsNormal;
constexpr const char* kShifted = sim::kUsShifted;

// The range tests below rely on these values: F1-F10 are consecutive, and 71-83 is the cursor and
// keypad block, in which 74 and 78 (keypad minus and plus) have no name here and are written as
// numbers.
enum : uint8_t {
    kMakeEsc = 1, kMakeBackspace = 14, kMakeTab = 15, kMakeEnter = 28, kMakeSpace = 57,
    kMakeF1 = 59, kMakeF10 = 68, kMakeHome = 71, kMakeUp = 72, kMakePgUp = 73, kMakeLeft = 75,
    kMakePad5 = 76, kMakeRight = 77, kMakeEnd = 79, kMakeDown = 80, kMakePgDn = 81, kMakeIns = 82,
    kMakeDel = 83, kMakeF11 = 87, kMakeF12 = 88,
};

// The three ranges are the letter rows Q-P, A-L and Z-M. The codes between them belong to
// punctuation, Enter and shift keys, so one range from 16 to 50 would be wrong.
bool IsLetterMake(uint8_t make) {
    return (make >= 16 && make <= 25) || (make >= 30 && make <= 38) || (make >= 44 && make <= 50);
}

// Keypad minus (74), 5 (76) and plus (78) lie inside the 71-83 range but have no twin in the
// separate cursor block, so they never take the E0 prefix.
bool IsGrayMake(uint8_t make) {
    return make >= kMakeHome && make <= kMakeDel && make != 74 && make != kMakePad5 && make != 78;
}

// Fills in the pair service 00h returns and marks the key as buffered. KeyFromMake returns its key
// without this call when the BIOS would drop it, which leaves `buffered` false.
PcKey Bios(PcKey k, uint8_t scan, uint8_t character) {
    k.scan = scan;
    k.character = character;
    k.buffered = true;
    return k;
}

// The make code and Shift of a printable ASCII character (0 when none).
uint8_t MakeOfChar(uint8_t c, bool* shifted) {
    // The lowest make code wins, so '*' is Shift-8 (make 9) and not the keypad key (55). The
    // unshifted table is tried first, so Space, which is in both, needs no Shift. The character
    // must not be 0: the tables use 0 for "no character", and it would match Shift-Tab's empty
    // entry at 15.
    for (uint8_t i = 1; i < sim::kUsKeyCount; ++i) {
        if (uint8_t(kNormal[i]) == c) {
            *shifted = false;
            return i;
        }
        if (uint8_t(kShifted[i]) == c) {
            *shifted = true;
            return i;
        }
    }
    return 0;
}

// Whether the key is gray follows from the make code alone, so a decoded arrow or Home counts as a
// key of the separate cursor block and not of the keypad.
Decoded MakeKey(size_t length, uint8_t make, uint8_t modifiers) {
    Decoded d;
    d.what = Input::Key;
    d.length = length;
    d.key = KeyFromMake(make, modifiers, IsGrayMake(make));
    return d;
}

Decoded Ignored(size_t length) {
    Decoded d;
    d.what = Input::Ignore;
    d.length = length;
    return d;
}

// The length stays 0: nothing is consumed, and the same bytes must be given again with more behind
// them.
Decoded NeedMore() {
    Decoded d;
    d.what = Input::NeedMore;
    return d;
}

// A single byte below 80h, not Esc.
Decoded DecodeByte(uint8_t b, const KeyRules& rules) {
    if (b >= 0x20 && b < 0x7F) {
        bool shifted = false;
        uint8_t make = MakeOfChar(b, &shifted);
        return MakeKey(1, make, shifted ? kShift : 0);
    }
    switch (b) {
    case 0x00: return MakeKey(1, 3, kCtrl);  // Ctrl-@, the PC's Ctrl-2
    case 0x08:
    case 0x7F: return MakeKey(1, kMakeBackspace, rules.ctrlBackSpace && b != rules.erase ? kCtrl : 0);
    case 0x09: return MakeKey(1, kMakeTab, 0);
    case 0x0A: return MakeKey(1, kMakeEnter, kCtrl);  // Ctrl-J, the PC's Ctrl-Enter
    case 0x0D: return MakeKey(1, kMakeEnter, 0);
    case 0x1C: return MakeKey(1, 43, kCtrl);  // Ctrl-backslash
    case 0x1D: return MakeKey(1, 27, kCtrl);  // Ctrl-]
    case 0x1E: return MakeKey(1, 7, kCtrl);   // Ctrl-^, the PC's Ctrl-6
    case 0x1F: return MakeKey(1, 12, kCtrl);  // Ctrl-_, the PC's Ctrl-minus
    default: break;
    }
    if (b >= 1 && b <= 26) {
        bool shifted = false;
        return MakeKey(1, MakeOfChar(uint8_t('a' + b - 1), &shifted), kCtrl);
    }
    return Ignored(1);
}

// The modifier parameter of xterm's sequences: 1 + (Shift 1, Alt 2, Ctrl 4,
// Meta 8); the kitty protocol's adds Hyper 16, Meta 32 and the Caps Lock and
// Num Lock states (64, 128), which are no shift keys of the PC.
uint8_t ModifiersOfParameter(int p) {
    if (p < 2) return 0;
    int bits = (p - 1) & 0x0F;
    uint8_t m = 0;
    if (bits & 1) m |= kShift;
    if (bits & 2) m |= kAlt;
    if (bits & 4) m |= kCtrl;
    if (bits & 8) m |= kAlt;  // Meta, which terminals give for Alt too
    return m;
}

// The kitty protocol's codes of keys that have no character (its Private
// Use Area numbers): the PC key of each, 0 for those the PC lacks (the
// shift keys themselves come only with their combination's key).
struct FunctionalCode {
    int code;
    uint8_t make;
    char character;  // a keypad key that types a character: the character
};
const FunctionalCode kFunctionalCodes[] = {
    {57358, 58, 0},  {57359, 70, 0}, {57360, 69, 0},  // Caps Lock, Scroll Lock, Num Lock
    {57361, 55, 0},                                  // Print Screen (the PC's * key)
    {57399, 0, '0'}, {57400, 0, '1'}, {57401, 0, '2'}, {57402, 0, '3'}, {57403, 0, '4'},
    {57404, 0, '5'}, {57405, 0, '6'}, {57406, 0, '7'}, {57407, 0, '8'}, {57408, 0, '9'},
    {57409, 0, '.'}, {57410, 0, '/'}, {57411, 0, '*'}, {57412, 0, '-'}, {57413, 0, '+'},
    {57414, kMakeEnter, 0}, {57415, 0, '='}, {57416, 0, ','},
    {57417, kMakeLeft, 0}, {57418, kMakeRight, 0}, {57419, kMakeUp, 0}, {57420, kMakeDown, 0},
    {57421, kMakePgUp, 0}, {57422, kMakePgDn, 0}, {57423, kMakeHome, 0}, {57424, kMakeEnd, 0},
    {57425, kMakeIns, 0}, {57426, kMakeDel, 0}, {57427, kMakePad5, 0},
};

// The kitty protocol's codes of the shift keys themselves, reported only in
// its "all keys" mode: left and right Shift, Ctrl and Alt (the right ones
// sent with E0 by a PC keyboard).
struct ShiftKeyCode {
    int code;
    uint8_t make;
    bool gray;
};
const ShiftKeyCode kShiftKeyCodes[] = {
    {57441, 42, false}, {57442, 29, false}, {57443, 56, false},
    {57447, 54, false}, {57448, 29, true},  {57449, 56, true},
};

// A key given by its character code (CSI u, modifyOtherKeys) with modifiers.
Decoded KeyOfCode(size_t length, int code, uint8_t modifiers) {
    for (const FunctionalCode& f : kFunctionalCodes) {
        if (f.code != code) continue;
        if (f.character) {
            bool shifted = false;
            uint8_t make = MakeOfChar(uint8_t(f.character), &shifted);
            return MakeKey(length, make, uint8_t(modifiers | (shifted ? kShift : 0)));
        }
        Decoded d = MakeKey(length, f.make, modifiers);
        d.key = KeyFromMake(f.make, modifiers, false);  // the keypad's own, not the gray block's
        return d;
    }
    switch (code) {
    case 27: return MakeKey(length, kMakeEsc, modifiers);
    case 13: return MakeKey(length, kMakeEnter, modifiers);
    case 9: return MakeKey(length, kMakeTab, modifiers);
    case 8:
    case 127: return MakeKey(length, kMakeBackspace, modifiers);
    default: break;
    }
    if (code >= 0x20 && code < 0x7F) {
        uint8_t c = uint8_t(code);
        if (c >= 'A' && c <= 'Z' && (modifiers & (kCtrl | kAlt))) {
            c = uint8_t(c - 'A' + 'a');
            modifiers |= kShift;
        }
        bool shifted = false;
        uint8_t make = MakeOfChar(c, &shifted);
        if (!make) return Ignored(length);
        return MakeKey(length, make, uint8_t(modifiers | (shifted ? kShift : 0)));
    }
    return Ignored(length);
}

// The key of a "CSI number ~" sequence (also rxvt's ^ $ @ endings).
uint8_t MakeOfTilde(int number, uint8_t* modifiers) {
    // The numbering has gaps at 16, 22, 27 and 30, so each run of F-keys has its own base: 17
    // gives 64 (F6) and 21 gives 68 (F10). `modifiers` is both input and output, since some
    // numbers imply Shift; it is left alone for the others.
    switch (number) {
    case 1:
    case 7: return kMakeHome;
    case 2: return kMakeIns;
    case 3: return kMakeDel;
    case 4:
    case 8: return kMakeEnd;
    case 5: return kMakePgUp;
    case 6: return kMakePgDn;
    case 11: case 12: case 13: case 14: case 15: return uint8_t(kMakeF1 + number - 11);
    case 17: case 18: case 19: case 20: case 21: return uint8_t(kMakeF1 + 5 + number - 17);
    case 23: return kMakeF11;
    case 24: return kMakeF12;
    // rxvt: Shift with F3-F10 (its Shift-F1 and Shift-F2 are F11 and F12).
    case 25: case 26: *modifiers |= kShift; return uint8_t(kMakeF1 + 2 + number - 25);
    case 28: case 29: *modifiers |= kShift; return uint8_t(kMakeF1 + 4 + number - 28);
    case 31: case 32: case 33: case 34: *modifiers |= kShift; return uint8_t(kMakeF1 + 6 + number - 31);
    default: return 0;
    }
}

uint8_t MakeOfLetterFinal(uint8_t f) {
    switch (f) {
    case 'A': return kMakeUp;
    case 'B': return kMakeDown;
    case 'C': return kMakeRight;
    case 'D': return kMakeLeft;
    case 'H': return kMakeHome;
    case 'F': return kMakeEnd;
    case 'E': return kMakePad5;
    case 'P': case 'Q': case 'R': case 'S': return uint8_t(kMakeF1 + f - 'P');
    default: return 0;
    }
}

// Bounds how long an unfinished CSI sequence can keep asking for more bytes; once this many have
// come without a final byte they are dropped.
constexpr size_t kLongestSequence = 32;

// The parameters of a control sequence: numbers separated by ';', each the
// first part of a ':' group, whose second part is kept too (the kitty
// protocol's event type follows the modifiers so: 1 press, 2 repeat,
// 3 release).
struct Parameters {
    int value[4] = {-1, -1, -1, -1};
    int second[4] = {-1, -1, -1, -1};
    int count = 0;
};

Parameters ParseParameters(const uint8_t* p, size_t n) {
    Parameters ps;
    int current = -1, second = -1;
    int part = 0;  // of the ':' group
    for (size_t i = 0; i <= n; ++i) {
        if (i == n || p[i] == ';') {
            if (ps.count < 4) {
                ps.value[ps.count] = current;
                ps.second[ps.count] = second;
            }
            ++ps.count;
            current = second = -1;
            part = 0;
        } else if (p[i] == ':') {
            ++part;
        } else if (p[i] >= '0' && p[i] <= '9' && part < 2) {
            int& v = part == 0 ? current : second;
            v = (v < 0 ? 0 : v * 10) + (p[i] - '0');
            if (v > 100000) v = 100000;
        }
    }
    if (n == 0) ps.count = 0;
    return ps;
}

Decoded CsiKey(size_t length, uint8_t final, const Parameters& ps, const KeyRules& rules);

// ESC [ ... : b points at the byte after '['.
Decoded DecodeCsi(const uint8_t* bytes, size_t n, bool complete, const KeyRules& rules) {
    const size_t start = 2;
    if (n <= start) return complete ? MakeKey(2, 26, kAlt) : NeedMore();  // Alt-[
    // The Linux console's F1-F5: ESC [ [ A-E.
    if (bytes[start] == '[') {
        if (n <= start + 1) return complete ? Ignored(n) : NeedMore();
        uint8_t f = bytes[start + 1];
        if (f >= 'A' && f <= 'E') return MakeKey(4, uint8_t(kMakeF1 + f - 'A'), 0);
        return Ignored(4);
    }
    size_t i = start;
    while (i < n && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;  // parameters
    // '$' ends rxvt's shifted keys; other intermediates are skipped.
    while (i < n && bytes[i] >= 0x20 && bytes[i] <= 0x2F && !(bytes[i] == '$' && i > start)) ++i;
    if (i >= n) {
        if (!complete && n < kLongestSequence) return NeedMore();
        return Ignored(n);
    }
    uint8_t final = bytes[i];
    size_t length = i + 1;
    if (final < 0x20 || final > 0x7E) {
        // Broken off by a control byte: Alt-[ when nothing came between.
        return i == start ? MakeKey(2, 26, kAlt) : Ignored(i);
    }
    Parameters ps = ParseParameters(bytes + start, i - start);
    bool privateMarker = i > start && bytes[start] >= 0x3C;  // < = > ? : replies, not keys
    if (privateMarker) {
        Decoded d = Ignored(length);
        if (bytes[start] == '?' && final == 'u' && ps.count == 1 && ps.value[0] >= 0) {
            d.what = Input::Report;
            d.report = Report::KittyFlags;
            d.value = ps.value[0];
        } else if (bytes[start] == '>' && final == 'm' && ps.count >= 1 && ps.value[0] == 4) {
            d.what = Input::Report;
            d.report = Report::ModifyOtherKeys;
            d.value = ps.count >= 2 && ps.value[1] > 0 ? ps.value[1] : 0;
        }
        return d;
    }
    // A key's release (the kitty protocol, when asked for event types).
    const bool release = ps.count >= 2 && ps.second[1] == 3;
    if (release && !rules.allKeys) return Ignored(length);
    Decoded d = CsiKey(length, final, ps, rules);
    // Where every press and release comes on its own, each key's shift keys
    // came as presses before it.
    if (rules.allKeys && d.what == Input::Key) d.key.event = release ? PcKey::Release : PcKey::Press;
    return d;
}

// The key of a control sequence with these parameters and final byte.
Decoded CsiKey(size_t length, uint8_t final, const Parameters& ps, const KeyRules& rules) {
    uint8_t modifiers = ps.count >= 2 ? ModifiersOfParameter(ps.value[1]) : 0;
    if (uint8_t make = MakeOfLetterFinal(final)) return MakeKey(length, make, modifiers);
    switch (final) {
    case 'Z': return MakeKey(length, kMakeTab, uint8_t(modifiers | kShift));
    case 'a': return MakeKey(length, kMakeUp, kShift);  // rxvt's Shift with the arrows
    case 'b': return MakeKey(length, kMakeDown, kShift);
    case 'c': return MakeKey(length, kMakeRight, kShift);
    case 'd': return MakeKey(length, kMakeLeft, kShift);
    case 'u': {
        if (ps.count < 1 || ps.value[0] < 0) return Ignored(length);
        if (rules.allKeys) {
            // A shift key pressed or released on its own.
            for (const ShiftKeyCode& k : kShiftKeyCodes) {
                if (k.code != ps.value[0]) continue;
                Decoded d = MakeKey(length, k.make, 0);
                d.key.gray = k.gray;
                return d;
            }
        }
        return KeyOfCode(length, ps.value[0], modifiers);
    }
    case '~':
    case '^':
    case '$':
    case '@': {
        if (final == '^') modifiers |= kCtrl;
        if (final == '$') modifiers |= kShift;
        if (final == '@') modifiers |= kCtrl | kShift;
        int number = ps.count >= 1 ? ps.value[0] : -1;
        if (number == 27 && ps.count >= 3)  // xterm's modifyOtherKeys: 27 ; modifiers ; code ~
            return KeyOfCode(length, ps.value[2], modifiers);
        if (uint8_t make = MakeOfTilde(number, &modifiers)) return MakeKey(length, make, modifiers);
        return Ignored(length);
    }
    default: return Ignored(length);  // focus reports, bracketed paste marks, and the like
    }
}

// ESC O ... (SS3): cursor keys in application mode, F1-F4, the keypad.
Decoded DecodeSs3(const uint8_t* bytes, size_t n, bool complete) {
    const size_t start = 2;
    if (n <= start) return complete ? MakeKey(2, 24, kAlt | kShift) : NeedMore();  // Alt-O
    size_t i = start;
    while (i < n && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    if (i >= n) return complete ? Ignored(n) : NeedMore();
    uint8_t final = bytes[i];
    size_t length = i + 1;
    if (final < 0x20 || final > 0x7E) return i == start ? MakeKey(2, 24, kAlt | kShift) : Ignored(i);  // Alt-O
    Parameters ps = ParseParameters(bytes + start, i - start);
    uint8_t modifiers = 0;
    if (ps.count == 1) modifiers = ModifiersOfParameter(ps.value[0]);  // ESC O 5 P
    if (ps.count >= 2) modifiers = ModifiersOfParameter(ps.value[1]);
    if (uint8_t make = MakeOfLetterFinal(final)) return MakeKey(length, make, modifiers);
    switch (final) {
    case 'a': return MakeKey(length, kMakeUp, kCtrl);  // rxvt's Ctrl with the arrows
    case 'b': return MakeKey(length, kMakeDown, kCtrl);
    case 'c': return MakeKey(length, kMakeRight, kCtrl);
    case 'd': return MakeKey(length, kMakeLeft, kCtrl);
    case 'M': return MakeKey(length, kMakeEnter, modifiers);
    default: break;
    }
    // The keypad in application mode: ESC O j-y stand for * + , - . / 0-9.
    if (final >= 'j' && final <= 'y') {
        static const char kPad[] = "*+,-./0123456789";
        Decoded d = DecodeByte(uint8_t(kPad[final - 'j']), KeyRules());
        d.length = length;
        return d;
    }
    if (final == 'X') {
        Decoded d = DecodeByte('=', KeyRules());
        d.length = length;
        return d;
    }
    return Ignored(length);
}

// A UTF-8 character: the code page 437 character typed (as Alt with the
// keypad digits gives it: no scan code), or nothing.
Decoded DecodeUtf8(const uint8_t* bytes, size_t n, bool complete) {
    uint8_t lead = bytes[0];
    // A stray continuation byte (80h-BFh) and the leads C0h, C1h and F5h-FFh, which no valid UTF-8
    // contains, give 0 and are dropped one byte at a time.
    size_t need = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (!need) return Ignored(1);
    for (size_t i = 1; i < need; ++i) {
        if (i >= n) return complete ? Ignored(n) : NeedMore();
        // The byte that breaks the character is not used up, since it may begin a key of its own.
        if ((bytes[i] & 0xC0) != 0x80) return Ignored(i);
    }
    uint32_t cp = lead & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
    // Each further byte adds six bits: C3h A9h gives 3, then 3 * 64 + 29h = E9h, an e with an
    // acute accent, which is 82h in code page 437.
    for (size_t i = 1; i < need; ++i) cp = cp << 6 | (bytes[i] & 0x3F);
    for (int c = 1; c < 256; ++c) {
        // Printable ASCII arrives as single bytes and never needs this search.
        if (c >= 0x20 && c < 0x7F) continue;
        if (sim::Cp437ToUnicode(uint8_t(c)) == cp) {
            Decoded d;
            d.what = Input::Key;
            d.length = need;
            // The make code stays 0 as well, so ScanCodesOf returns no bytes for such a character:
            // it exists only as a BIOS key.
            d.key.scan = 0;
            d.key.character = uint8_t(c);
            d.key.buffered = true;
            return d;
        }
    }
    return Ignored(need);
}

}  // namespace

// When several shift keys are held, Alt outranks Ctrl and Ctrl outranks Shift in choosing the scan
// code and character, while `modifiers` keeps them all. A key returned without Bios() still has
// its make code, so ScanCodesOf can send it to a program that reads the keyboard itself.
PcKey KeyFromMake(uint8_t make, uint8_t modifiers, bool gray) {
    PcKey k;
    k.make = make;
    k.modifiers = modifiers;
    k.gray = gray;
    const bool shift = modifiers & kShift, alt = modifiers & kAlt, ctrl = modifiers & kCtrl;
    if (make >= kMakeF1 && make <= kMakeF10) {
        int i = make - kMakeF1;
        // Each shift state has its own run of ten scan codes: Ctrl-F3 is 5Eh + 2 = 60h.
        return Bios(k, uint8_t((alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B) + i), 0);
    }
    if (make == kMakeF11 || make == kMakeF12) {
        // Service 00h drops the keys only an enhanced keyboard has.
        int i = make - kMakeF11;
        // The scan code is filled in, but `buffered` stays false.
        k.scan = uint8_t((alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85) + i);
        return k;
    }
    if (make >= kMakeHome && make <= kMakeDel) {
        if (alt) return k;
        if (ctrl) {
            switch (make) {
            case kMakeHome: return Bios(k, 0x77, 0);
            case kMakeEnd: return Bios(k, 0x75, 0);
            case kMakePgUp: return Bios(k, 0x84, 0);
            case kMakePgDn: return Bios(k, 0x76, 0);
            case kMakeLeft: return Bios(k, 0x73, 0);
            case kMakeRight: return Bios(k, 0x74, 0);
            default: return k;  // Ctrl-Up, Ctrl-Down, Ctrl-Ins, Ctrl-Del: enhanced only
            }
        }
        if (make == 74) return Bios(k, 74, '-');
        if (make == 78) return Bios(k, 78, '+');
        if (make == kMakePad5) return k;
        // Shift makes no difference to the pair here: Shift-Up and Up both give 48h with character
        // 0.
        return Bios(k, make, 0);
    }
    // Past this check the make code is between 1 and 57, which the lookups in the character tables
    // below depend on.
    if (make == 0 || make >= sim::kUsKeyCount || make == 29 || make == 42 || make == 54 || make == 56) return k;
    if (alt) {
        if (make >= 2 && make <= 13) return Bios(k, uint8_t(0x76 + make), 0);  // Alt-1 is 78h
        if (IsLetterMake(make)) return Bios(k, make, 0);
        if (make == kMakeSpace) return Bios(k, make, ' ');
        return k;
    }
    if (ctrl) {
        // The unshifted table holds small letters, so 'c' (make 46) gives character 3, with or
        // without Shift.
        if (IsLetterMake(make)) return Bios(k, make, uint8_t(kNormal[make] - 'a' + 1));
        switch (make) {
        case kMakeEsc: return Bios(k, make, 27);
        case 3: return Bios(k, make, 0);  // Ctrl-2
        case 7: return Bios(k, make, 0x1E);
        case 12: return Bios(k, make, 0x1F);
        case kMakeBackspace: return Bios(k, make, 0x7F);
        case 26: return Bios(k, make, 0x1B);
        case 27: return Bios(k, make, 0x1D);
        case kMakeEnter: return Bios(k, make, 10);
        case 43: return Bios(k, make, 0x1C);
        case kMakeSpace: return Bios(k, make, ' ');
        default: return k;
        }
    }
    if (shift) {
        if (make == kMakeTab) return Bios(k, make, 0);
        return Bios(k, make, uint8_t(kShifted[make]));
    }
    return Bios(k, make, uint8_t(kNormal[make]));
}

Decoded DecodeInput(const uint8_t* bytes, size_t n, bool complete, const KeyRules& rules) {
    if (n == 0) return NeedMore();
    uint8_t b = bytes[0];
    if (b >= 0x80) return DecodeUtf8(bytes, n, complete);
    if (b != 0x1B) return DecodeByte(b, rules);
    if (n == 1) return complete ? MakeKey(1, kMakeEsc, 0) : NeedMore();
    uint8_t next = bytes[1];
    if (next == '[') return DecodeCsi(bytes, n, complete, rules);
    if (next == 'O') return DecodeSs3(bytes, n, complete);
    if (next == 0x1B || next >= 0x80 || !rules.escIsAlt) return MakeKey(1, kMakeEsc, 0);
    // Esc before a key: that key with Alt.
    Decoded d = DecodeByte(next, rules);
    if (d.what != Input::Key) return MakeKey(1, kMakeEsc, 0);
    d.key = KeyFromMake(d.key.make, uint8_t(d.key.modifiers | kAlt), d.key.gray);
    d.length = 2;
    return d;
}

// `digit` must be a character from '0' to '9'; nothing here checks it. '1' gives make code 59 and
// '0' gives 68.
PcKey FunctionKeyOfDigit(uint8_t digit) {
    int n = digit == '0' ? 10 : digit - '0';
    uint8_t make = uint8_t(kMakeF1 + n - 1);
    return KeyFromMake(make, 0, false);
}

std::vector<uint8_t> ScanCodesOf(const PcKey& key) {
    std::vector<uint8_t> codes;
    if (!key.make) return codes;
    if (key.event != PcKey::Whole) {
        if (key.gray) codes.push_back(0xE0);
        codes.push_back(key.event == PcKey::Release ? uint8_t(key.make | 0x80) : key.make);
        return codes;
    }
    if (key.modifiers & kCtrl) codes.push_back(29);
    if (key.modifiers & kAlt) codes.push_back(56);
    if (key.modifiers & kShift) codes.push_back(42);
    if (key.gray) codes.push_back(0xE0);
    codes.push_back(key.make);
    if (key.gray) codes.push_back(0xE0);
    codes.push_back(uint8_t(key.make | 0x80));
    if (key.modifiers & kShift) codes.push_back(42 | 0x80);
    if (key.modifiers & kAlt) codes.push_back(56 | 0x80);
    if (key.modifiers & kCtrl) codes.push_back(29 | 0x80);
    return codes;
}

}  // namespace term
