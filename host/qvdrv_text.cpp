// The texts of the two records.  A text is a series of lines, each a keyword
// and its values; "#" begins a comment outside names and sequences.  The
// first line that is not blank names the record: "printer" or "main".  A
// field the text does not give keeps the value of a new record (the main
// configuration's active list: empty; its current printer: the first active
// name; a port's setting: the one QVSETUP gives on choosing that port).
//
// A text is held to the rules the record keeps when QVSETUP writes it: names
// of their length with the terminating zero and of the characters QVSETUP
// takes, ports and settings QVSETUP offers, hot keys its editor stores, the
// active list filled from slot 1 without gaps or repeats.  A value outside
// them comes only from a line that begins with "carry": the form in which
// dump writes the values of a record that holds them, so that every record
// comes back byte for byte.
#include "host/qvdrv_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "pc/cp437.h"
#include "pc/sim/dos_names.h"
#include "setup/main_config.h"
#include "setup/scan_codes.h"
#include "setup/printer/notation.h"
#include "setup/printer/printer_config.h"

namespace qvdrv {

namespace {

// ---- writing

std::string Hex(uint8_t b) {
    // Two digits and the terminator fill the three bytes exactly, since a byte has no more than
    // two hex digits; 10 gives "0A".
    char s[3];
    std::snprintf(s, sizeof s, "%02X", b);
    return s;
}

// Puts a space before every byte but the first, so the result has none at either end and n = 0
// gives an empty string. Line::HexBytes reads this form back.
std::string HexBytes(const uint8_t* b, size_t n) {
    std::string s;
    for (size_t k = 0; k < n; ++k) s += (k ? " " : "") + Hex(b[k]);
    return s;
}

// A fixed-size name slot as a quoted string: its bytes up to the last one
// that is not zero, those outside the printable ASCII range and the quote
// and the backslash written as \xHH.
std::string Quoted(const uint8_t* slot, size_t size) {
    // Trimming from the back, not stopping at the first zero, keeps bytes that lie behind the
    // terminator. A slot holding A, B, 0, C, 0, 0 becomes "AB\x00C", and Line::Name pads it with
    // zeros to the same slot again. A slot of zeros gives "".
    size_t n = size;
    while (n > 0 && slot[n - 1] == 0) --n;
    std::string s = "\"";
    for (size_t k = 0; k < n; ++k) {
        uint8_t c = slot[k];
        // A '#' needs no escape here, because Line::Name reads up to the closing quote without
        // looking for comments. Bytes from 127 up go out as \xHH, so the quoted name is plain
        // ASCII.
        if (c >= 32 && c <= 126 && c != '"' && c != '\\')
            s += char(c);
        else
            s += "\\x" + Hex(c);
    }
    return s + "\"";
}

// ---- the rules a record keeps when QVSETUP writes it; each gives why a value
// breaks it, or "" when it does not.  Dump writes "carry" before a line
// whose value breaks one, and build takes such a value only from such a line.

// The name of a slot as a text gives it: its bytes up to the last one that is
// not zero (so a zero inside is a byte after the terminator).
std::string SlotName(const uint8_t* slot, size_t size) {
    size_t n = size;
    while (n > 0 && slot[n - 1] == 0) --n;
    return std::string(reinterpret_cast<const char*>(slot), n);
}

// The bytes of a name up to its terminator (all of them without one).
std::string NameUpToZero(const uint8_t* slot, size_t size) {
    const void* end = std::memchr(slot, 0, size);
    return std::string(reinterpret_cast<const char*>(slot),
                       end ? size_t(static_cast<const uint8_t*>(end) - slot) : size);
}

std::string LengthFault(const std::string& name, size_t characters) {
    if (name.find('\0') != std::string::npos) return "a name holds no zero byte (bytes after its terminator)";
    if (name.size() > characters)
        return "a name of at most " + std::to_string(characters) + " characters (and its terminating zero)";
    return "";
}

// A printer configuration's name in the main configuration: one the name
// prompt takes (IsConfigName), as DOS lists its file (capitals, the
// characters of a DOS file name).  blank: a single space is a name too (the
// current printer of an empty active list).
std::string ConfigNameFault(const std::string& name, bool blank) {
    std::string fault = LengthFault(name, kConfigNameLength);
    if (!fault.empty()) return fault;
    if (blank && name == " ") return "";
    if (name.empty()) return "an empty name";
    if (!IsConfigName(name.c_str()) || !sim::IsValidDosName(name))
        return "not the name of a printer configuration (the characters of a DOS file name, no dot or blank)";
    std::string upper = sim::UpperCase(name);
    if (upper != name) return "a configuration name is in capitals, as DOS lists it: \"" + upper + "\"";
    return "";
}

// A style name: what the style editor's field takes, the characters 32 to 127.
std::string StyleNameFault(const std::string& name) {
    std::string fault = LengthFault(name, kStyleNameLength);
    if (!fault.empty()) return fault;
    for (char c : name)
        if (uint8_t(c) < 32 || uint8_t(c) > 127)
            return "a style name holds the characters 32 to 127 only (those QVSETUP's field takes)";
    return "";
}

// One hot-key combination on its own (the two must also differ).
std::string HotKeyFault(uint8_t shift, uint8_t second) {
    if (!IsHotKeyShift(shift)) return "QVSETUP takes only Ctrl, Alt, LeftShift or RghtShift as the shift key";
    if (!IsHotKeySecond(second)) return "QVSETUP takes second keys 1 to 83 only";
    if (second == shift) return "the second key is the shift key itself";
    return "";
}

// The ports by name, for messages: "Lpt1, Lpt2, Lpt3, Com1, Com2".
std::string PortList() {
    std::string list;
    for (const char* name : kPortNames) list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

std::string PortFault(uint16_t port) {
    if (IsPort(port)) return "";
    return "not a port QVSETUP offers (" + PortList() + ")";
}

std::string SettingText(uint16_t port, uint8_t setting) {
    if (IsParallelPort(port)) return setting ? "Network" : "Local";
    return kSerialSettings[setting];
}

std::string SettingFault(uint16_t port, uint8_t setting) {
    if (!IsPort(port)) return "a setting of a port QVSETUP does not offer";
    if (setting < PortSettingCount(port)) return "";
    return "not a setting of this port: QVSETUP reads it as " + SettingText(port, DefaultPortSetting(port));
}

// The first active name, which QVSETUP writes as the current printer, or the
// single blank it writes when the active list is empty.
std::string FirstActiveName(const MainConfig& m) {
    std::string first = NameUpToZero(m.bytes + kActivePrintersOffset, kActiveSlotSize);
    return first.empty() ? " " : first;
}

std::string CurrentFault(const MainConfig& m) {
    std::string current = SlotName(m.bytes + kCurrentPrinterOffset, 9);
    std::string fault = ConfigNameFault(current, true);
    if (!fault.empty()) return fault;
    if (current != FirstActiveName(m))
        return "QVSETUP writes the first active name here (a single blank when the list is empty)";
    return "";
}

bool SlotUsed(const MainConfig& m, int k) {
    const uint8_t* slot = m.bytes + kActivePrintersOffset + kActiveSlotSize * k;
    for (int j = 0; j < kActiveSlotSize; ++j)
        if (slot[j]) return true;
    return false;
}

// Active slot k beside the slots before it: QVSETUP fills them from slot 1
// without gaps, each configuration once.
std::string ActiveOrderFault(const MainConfig& m, int k) {
    const uint8_t* slot = m.bytes + kActivePrintersOffset + kActiveSlotSize * k;
    for (int j = 0; j < k; ++j) {
        if (!SlotUsed(m, j)) return "an empty slot before this one: QVSETUP fills the slots from 1 without gaps";
        if (std::memcmp(slot, m.bytes + kActivePrintersOffset + kActiveSlotSize * j, kActiveSlotSize) == 0)
            return "the same name as slot " + std::to_string(j + 1) + ": QVSETUP lists a configuration once";
    }
    return "";
}

std::string ActiveFault(const MainConfig& m, int k) {
    std::string fault = ConfigNameFault(SlotName(m.bytes + kActivePrintersOffset + kActiveSlotSize * k, kActiveSlotSize), false);
    return fault.empty() ? ActiveOrderFault(m, k) : fault;
}

// "carry " before a line whose value breaks a rule, with the rule broken as
// a comment before it.
std::string Carried(const std::string& fault, const std::string& what) {
    return fault.empty() ? "" : "# " + what + fault + "\ncarry ";
}

// Code 0 and codes past the name table have no name and come out as "scan 0" or "scan 200", a form
// Key turns back into the number. So every byte value has a text.
std::string KeyText(uint8_t code) {
    if (code >= 1 && code < kScanCodeNameCount) return ScanCodeNames[code];
    return "scan " + std::to_string(code);
}

void DumpMain(const std::vector<uint8_t>& bytes, std::string& out) {
    MainConfig m;
    std::memcpy(m.bytes, bytes.data(), kMainConfigSize);
    out += "# Quorvex main configuration (Quorvex.CFG, 186 bytes), written by qvdrv\n";
    out += "main\n";
    out += "# hot keys: shift key + second key, by key name or as \"scan N\"\n";
    static const char* const kCombinations[2] = {"main-menu", "screen-modes"};
    for (int c = 0; c < 2; ++c) {
        uint8_t shift = m.shiftKey(c), second = m.secondKey(c);
        std::string fault = HotKeyFault(shift, second);
        if (fault.empty() && c == 1 && shift == m.shiftKey(0) && second == m.secondKey(0))
            fault = "the same combination as main-menu";
        out += Carried(fault, "") + kCombinations[c] + " " + KeyText(shift) + " + " + KeyText(second) + "\n";
    }
    out += Carried(CurrentFault(m), "current: ") + "current " + Quoted(m.bytes + kCurrentPrinterOffset, 9) + "\n";
    out += "# the active printer list, slots 1 to 5 (a slot not given is empty)\n";
    for (int k = 0; k < kActiveSlots; ++k) {
        if (!SlotUsed(m, k)) continue;
        const uint8_t* slot = m.bytes + kActivePrintersOffset + kActiveSlotSize * k;
        out += Carried(ActiveFault(m, k), "active " + std::to_string(k + 1) + ": ") + "active " +
               std::to_string(k + 1) + " " + Quoted(slot, kActiveSlotSize) + "\n";
    }
    out += "# the spooler's own bytes: offset, then the bytes from there in hex\n";
    static const int kRanges[3][2] = {{0, 9}, {13, 100}, {109, 141}};
    for (const auto& r : kRanges)
        for (int at = r[0]; at < r[1]; at += 16) {
            int n = std::min(16, r[1] - at);
            out += "spooler " + std::to_string(at) + " " + HexBytes(m.bytes + at, size_t(n)) + "\n";
        }
}

void DumpPrinter(const std::vector<uint8_t>& bytes, bool ledgerly, std::string& out) {
    PrinterConfig p;
    std::memcpy(p.bytes, bytes.data(), kPrinterConfigSize);
    out += "# Quorvex printer configuration (NAME.DRV), written by qvdrv\n";
    out += "printer\n";
    out += std::string("notation ") + (ledgerly ? "ledgerly" : "1-2-3") + "\n";
    out += "# the spooler's own bytes, in hex\n";
    out += "preset " + HexBytes(p.bytes + kPresetBytesOffset, kPresetBytesCount) + "\n";

    uint16_t port = p.port();
    uint8_t setting = p.portSetting();
    if (IsPort(port)) {
        out += std::string("port ") + kPortNames[port] + "\n";
        std::string fault = SettingFault(port, setting);
        out += Carried(fault, "") + "setting " + (fault.empty() ? SettingText(port, setting) : std::to_string(setting)) + "\n";
    } else {
        out += Carried(PortFault(port), "") + "port " + std::to_string(port) + "\n";
        out += "carry setting " + std::to_string(setting) + "\n";
    }

    out += "# styles: number, name, and the sequence between \"<\" and the last \">\" of the line;\n";
    out += "# a name beginning with a space ends the used styles\n";
    for (int16_t i = 0; i < kStyleCount; ++i) {
        const uint8_t* name = reinterpret_cast<const uint8_t*>(p.styleName(i));
        const uint8_t* sequence = p.styleCodes(i);
        bool used = false;
        for (int k = 0; k < kStyleNameSize; ++k) used = used || name[k];
        for (int k = 0; k < kStyleCodesSize; ++k) used = used || sequence[k];
        if (!used) continue;
        std::string number = std::to_string(i + 1);
        int16_t count = sequence[0] > kMaxStyleCodes ? int16_t(kMaxStyleCodes) : int16_t(sequence[0]);
        char text[4 * kMaxStyleCodes + 1];
        FormatSequence(count, sequence + 1, ledgerly, true, text, sizeof text);
        out += Carried(StyleNameFault(SlotName(name, kStyleNameSize)), "style " + number + ": ") + "style " + number +
               " " + Quoted(name, kStyleNameSize) + " <" + text + ">\n";
        if (sequence[0] > kMaxStyleCodes)
            out += "# style " + number + ": a count above 55 (QVSETUP shows 55 codes)\ncarry count " + number + " " +
                   std::to_string(sequence[0]) + "\n";
        int unused = kMaxStyleCodes - count;
        while (unused > 0 && sequence[1 + count + unused - 1] == 0) --unused;
        if (unused > 0)
            out += "unused " + number + " " + HexBytes(sequence + 1 + count, size_t(unused)) + "\n";
    }
    if (p.bytes[kEndMarkerOffset] != 32) {
        out += "# the byte after the last name slot: QVSETUP keeps a space there\n";
        out += "carry end-marker " + std::to_string(p.bytes[kEndMarkerOffset]) + "\n";
    }
    if (p.bytes[kReservedOffset] != 0) {
        out += "# the reserved byte: QVSETUP keeps it 0\n";
        out += "carry reserved " + std::to_string(p.bytes[kReservedOffset]) + "\n";
    }

    const uint8_t* t = p.translation();
    bool header = false;
    for (int c = 0; c < 256; ++c) {
        if (t[c] == c) continue;
        if (!header) out += "# translated characters: from, to (every other one stands for itself)\n";
        header = true;
        out += "translate " + std::to_string(c) + " " + std::to_string(t[c]) + "\n";
    }

    if (bytes.size() > kPrinterConfigSize) {
        out += "# " + std::to_string(bytes.size() - kPrinterConfigSize) + " bytes beyond the record, in hex\n";
        for (size_t at = kPrinterConfigSize; at < bytes.size(); at += 16)
            out += "tail " + HexBytes(bytes.data() + at, std::min<size_t>(16, bytes.size() - at)) + "\n";
    }
}

// ---- reading

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The value of a hexadecimal digit, or -1.
int HexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Changes ASCII letters alone, whatever the locale, and leaves UTF-8 bytes as they are. The length
// stays the same, which the "not a line of" messages rely on when they cut the keyword from the
// original text.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A text is UTF-8.  A character outside ASCII in a name or a sequence
// stands for its byte in code page 437, the PC's own character set (as
// QVSETUP's screen shows the byte); one that code page 437 has no byte for,
// or a byte that is not UTF-8, is a fault: its bytes are written as numbers.

// The UTF-8 character at s[k]: its length, with its code point; 0 when the
// bytes there are not one (a stray, overlong or cut-short sequence).
size_t Utf8At(const std::string& s, size_t k, uint32_t* point) {
    uint8_t c = uint8_t(s[k]);
    // The lead byte's high bits give the length. A continuation byte (0x80 to 0xBF) or a byte from
    // 0xF8 up matches none of the patterns and yields 0, as does a character cut off by the end of
    // the text.
    size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (!length || k + length > s.size()) return 0;
    // The mask strips the length bits from the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 A9 this leaves 3, and the next byte makes it 3 * 64 + 0x29 = 0xE9.
    uint32_t u = length == 1 ? c : c & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        uint8_t b = uint8_t(s[k + i]);
        if ((b & 0xC0) != 0x80) return 0;
        u = u << 6 | (b & 0x3F);
    }
    // The least code point that needs each length, indexed by length. C1 81 decodes to 0x41, below
    // 0x80, and is refused as overlong. Surrogates and values above 0x10FFFF are no characters
    // either.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < kLeast[length] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
    *point = u;
    return length;
}

// The code page 437 byte of a character outside ASCII, or -1.
int Cp437Byte(uint32_t point) {
    // The search starts at 1, so no character can turn into a zero byte, which would end a name.
    // Points below 0x80 match nothing, since ASCII stands for itself and is handled by the
    // callers.
    for (int b = 1; b < 256; ++b)
        if (point >= 0x80 && pc::kCodePage437[b] == point) return b;
    return -1;
}

std::string CodePoint(uint32_t point) {
    char s[16];
    // At least four digits and at most six for a valid code point, so the 16 bytes are ample.
    std::snprintf(s, sizeof s, "U+%04X", unsigned(point));
    return s;
}

// The byte a character outside ASCII at s[k] stands for (advancing k past
// it), or -1 with the fault's message.
int CharacterByte(const std::string& s, size_t* k, const char* numbers, std::string* message) {
    // k moves only on success. After a fault it still points at the offending character, which
    // Line::Name uses for the fault's column.
    uint32_t point = 0;
    size_t length = Utf8At(s, *k, &point);
    if (!length) {
        *message = std::string("a byte that is not UTF-8: ") + numbers;
        return -1;
    }
    int b = Cp437Byte(point);
    if (b < 0) {
        *message = "a character code page 437 does not have (" + CodePoint(point) + "): " + numbers;
        return -1;
    }
    *k += length;
    return b;
}

// The two endings of CharacterByte's messages: a name can hold \xHH escapes, while a sequence
// gives codes as numbers.
const char kAsBytes[] = "write each of its bytes as \\xHH";
const char kAsCodes[] = "write each code as a number";

// One line of the text being read, with a cursor and the faults found.
struct Line {
    const std::string& text;
    int number;
    std::vector<Fault>& faults;
    size_t at = 0;
    bool carry = false;  // the line begins with "carry": its value is kept whatever the rules

    // Columns count characters, not the bytes of UTF-8.
    int Column(size_t offset) const {
        int column = 1;
        for (size_t k = 0; k < offset && k < text.size(); ++k) column += (uint8_t(text[k]) & 0xC0) != 0x80;
        return column;
    }
    bool Fail(size_t offset, const std::string& message) {
        faults.push_back({number, Column(offset), message});
        return false;
    }
    void Skip() {
        while (at < text.size() && IsSpace(text[at])) ++at;
    }
    // At the end of the values: the end of the line or a comment.
    bool AtEnd() {
        Skip();
        return at >= text.size() || text[at] == '#';
    }
    bool End() { return AtEnd() || Fail(at, "unexpected \"" + Word(false) + "\""); }
    std::string Word(bool advance = true) {
        Skip();
        size_t e = at;
        while (e < text.size() && !IsSpace(text[e]) && text[e] != '#') ++e;
        std::string w = text.substr(at, e - at);
        if (advance) at = e;
        return w;
    }
    // The values up to the comment, spaces around them removed and inner
    // runs of spaces as one.
    std::string Rest() {
        std::string s;
        while (!AtEnd()) s += (s.empty() ? "" : " ") + Word();
        return s;
    }
    bool Number(unsigned max, unsigned* value, const char* what) {
        Skip();
        size_t start = at;
        std::string w = Word();
        if (w.empty()) return Fail(start, std::string("missing ") + what);
        unsigned long v = 0;
        for (char c : w) {
            if (c < '0' || c > '9') return Fail(start, std::string("not a number: \"") + w + "\"");
            v = v * 10 + unsigned(c - '0');
            if (v > max) break;
        }
        if (v > max) return Fail(start, std::string(what) + " above " + std::to_string(max) + ": " + w);
        *value = unsigned(v);
        return true;
    }
    // A number from 1 to max, such as a style's.
    bool Index(unsigned max, unsigned* value, const char* what, const char* range) {
        Skip();
        size_t start = at;
        if (!Number(max, value, what)) return false;
        return *value >= 1 || Fail(start, range);
    }
    bool HexByte(uint8_t* value) {
        Skip();
        size_t start = at;
        std::string w = Word();
        unsigned v = 0;
        bool ok = !w.empty() && w.size() <= 2;
        for (char c : w) {
            int d = HexDigit(c);
            if (d < 0) ok = false;
            v = v * 16 + unsigned(d < 0 ? 0 : d);
        }
        if (!ok) return Fail(start, "not a byte in hex: \"" + w + "\"");
        *value = uint8_t(v);
        return true;
    }
    // Hex bytes up to the end of the values.
    bool HexBytes(std::vector<uint8_t>* bytes) {
        while (!AtEnd()) {
            uint8_t b = 0;
            if (!HexByte(&b)) return false;
            bytes->push_back(b);
        }
        return true;
    }
    // A quoted name of at most size bytes (\xHH, \" and \\ as escapes);
    // the slot is the name followed by zeros.
    bool Name(size_t size, uint8_t* slot) {
        Skip();
        size_t start = at;
        if (at >= text.size() || text[at] != '"') return Fail(at, "a name in double quotes expected");
        std::string bytes;
        size_t k = at + 1;
        for (;;) {
            if (k >= text.size()) return Fail(start, "the name has no closing quote");
            char c = text[k];
            if (c == '"') break;
            if (uint8_t(c) >= 0x80) {
                std::string message;
                int b = CharacterByte(text, &k, kAsBytes, &message);
                if (b < 0) return Fail(k, message);
                bytes += char(b);
                continue;
            }
            if (c != '\\') {
                bytes += c;
                ++k;
                continue;
            }
            char e = k + 1 < text.size() ? text[k + 1] : 0;
            if (e == '"' || e == '\\') {
                bytes += e;
                k += 2;
                continue;
            }
            uint8_t v = 0;
            bool ok = (e == 'x' || e == 'X') && k + 3 < text.size();
            for (size_t d = k + 2; ok && d < k + 4; ++d) {
                char h = d < text.size() ? text[d] : 0;
                int x = HexDigit(h);
                if (x < 0) ok = false;
                v = uint8_t(v * 16 + (x < 0 ? 0 : x));
            }
            if (!ok) return Fail(k, "not an escape of a name: write \\xHH, \\\" or \\\\");
            bytes += char(v);
            k += 4;
        }
        if (bytes.size() > size)
            return Fail(start, "the name is longer than its " + std::to_string(size) + " bytes");
        std::memset(slot, 0, size);
        std::memcpy(slot, bytes.data(), bytes.size());
        at = k + 1;
        return true;
    }
};

enum class Record { kNone, kMain, kPrinter };

// Where a value was given, for the checks that need the whole text.
struct Place {
    int line = 0;
    int column = 0;
};

// What a text gives, beyond the record's bytes, for the checks at its end.
struct Reading {
    std::vector<Fault>* faults;
    Record record = Record::kNone;
    std::map<std::string, Place> given;  // single values and numbered entries, by key
    // A printer configuration's sequences, read when the notation is known.
    struct Sequence {
        // The style's number as written, from 1; the record's functions take it less one.
        int style;
        std::string text;
        Place place;
    };
    std::vector<Sequence> sequences;
    bool ledgerly = false;
    // Port setting as written: a number, or a name with the port it needs.
    std::string setting;
    Place settingPlace;
    std::map<int, std::pair<unsigned, Place>> counts;
    std::map<int, std::pair<std::vector<uint8_t>, Place>> unused;
    std::vector<uint8_t> tail;
    PrinterConfig printer;
    MainConfig main;
    // Where the main configuration's values were given, and whether carried.
    struct Given {
        Place place;
        bool carry;
    };
    std::map<int, Given> active;   // by slot, 0-4
    std::map<int, Given> hotKeys;  // by combination
    bool currentGiven = false;
    Given current{};
    bool settingCarried = false;
};

// Records that key was given on this line; false (with a fault) when it was
// given before.
bool Once(Reading& r, Line& line, size_t column, const std::string& key, const std::string& what) {
    // The key is recorded before the value is read, so a line with a bad value still counts as
    // given and a second one is reported. The place of the first is kept for the message.
    auto it = r.given.find(key);
    if (it != r.given.end())
        return line.Fail(column, what + " given twice (first on line " + std::to_string(it->second.line) + ")");
    r.given[key] = {line.number, line.Column(column)};
    return true;
}

// Reads a key of a hot-key combination: a key name or "scan N".
bool Key(Line& line, const std::string& word, size_t column, uint8_t* code) {
    std::string w = Lower(word);
    // HotKeys passes text from Rest, where runs of blanks are one space, so "scan   5" matches
    // this prefix too.
    if (w.compare(0, 5, "scan ") == 0) {
        std::string n = w.substr(5);
        unsigned long v = 0;
        // Three characters at most, and the loop below refuses anything but digits. The limit of
        // 255 is checked afterwards: "scan 300" has the right form but is too large.
        bool ok = !n.empty() && n.size() <= 3;
        for (char c : n) {
            ok = ok && c >= '0' && c <= '9';
            v = v * 10 + unsigned(c - '0');
        }
        if (!ok || v > 255) return line.Fail(column, "not a scan code 0 to 255: \"" + word + "\"");
        *code = uint8_t(v);
        return true;
    }
    // Starts at 1 because code 0 has no name. Case does not matter, and if two codes shared a name
    // the lower one would be taken.
    for (int c = 1; c < kScanCodeNameCount; ++c)
        if (Lower(ScanCodeNames[c]) == w) {
            *code = uint8_t(c);
            return true;
        }
    return line.Fail(column, word.empty() ? "a key name expected" : "not a key name: \"" + word + "\"");
}

bool HotKeys(Reading& r, Line& line, int combination) {
    line.Skip();
    size_t start = line.at;
    std::string value = line.Rest();
    size_t plus = value.find('+');
    if (plus == std::string::npos || value.find('+', plus + 1) != std::string::npos)
        return line.Fail(start, "a combination is written SHIFT-KEY + SECOND-KEY");
    auto trim = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        while (!s.empty() && s.front() == ' ') s.erase(0, 1);
        return s;
    };
    // The second key's column: where its text begins in the line.
    size_t second = line.text.find('+', start) + 1;
    while (second < line.text.size() && IsSpace(line.text[second])) ++second;
    uint8_t shift, key;
    if (!Key(line, trim(value.substr(0, plus)), start, &shift)) return false;
    if (!Key(line, trim(value.substr(plus + 1)), second, &key)) return false;
    if (!line.carry) {
        std::string fault = HotKeyFault(shift, key);
        if (!fault.empty()) return line.Fail(IsHotKeyShift(shift) ? second : start, fault);
    }
    r.main.shiftKey(combination) = shift;
    r.main.secondKey(combination) = key;
    r.hotKeys[combination] = {{line.number, line.Column(start)}, line.carry};
    return true;
}

bool SpoolerOwned(unsigned offset) {
    // The same bytes as kRanges in DumpMain, with inclusive ends. Offsets 9 to 12, 100 to 108 and
    // from 141 on are refused in "spooler" lines.
    return offset <= 8 || (offset >= 13 && offset <= 99) || (offset >= 109 && offset <= 140);
}

bool MainLine(Reading& r, Line& line, const std::string& keyword, size_t column) {
    if (keyword == "main-menu" || keyword == "screen-modes") {
        int combination = keyword == "main-menu" ? 0 : 1;
        return Once(r, line, column, keyword, keyword) && HotKeys(r, line, combination);
    }
    if (keyword == "current") {
        if (!Once(r, line, column, keyword, keyword)) return false;
        line.Skip();
        size_t at = line.at;
        uint8_t* slot = r.main.bytes + kCurrentPrinterOffset;
        if (!line.Name(9, slot) || !line.End()) return false;
        std::string fault = line.carry ? "" : ConfigNameFault(SlotName(slot, 9), true);
        if (!fault.empty()) return line.Fail(at, fault);
        r.currentGiven = true;
        r.current = {{line.number, line.Column(at)}, line.carry};
        return true;
    }
    if (keyword == "active") {
        unsigned slot;
        if (!line.Index(kActiveSlots, &slot, "slot", "the active slots are 1 to 5")) return false;
        if (!Once(r, line, column, "active " + std::to_string(slot), "active " + std::to_string(slot))) return false;
        line.Skip();
        size_t at = line.at;
        uint8_t* bytes = r.main.bytes + kActivePrintersOffset + kActiveSlotSize * (slot - 1);
        if (!line.Name(kActiveSlotSize, bytes) || !line.End()) return false;
        std::string fault = line.carry ? "" : ConfigNameFault(SlotName(bytes, kActiveSlotSize), false);
        if (!fault.empty()) return line.Fail(at, fault);
        r.active[int(slot) - 1] = {{line.number, line.Column(at)}, line.carry};
        return true;
    }
    if (keyword == "spooler") {
        unsigned offset;
        if (!line.Number(kMainConfigSize - 1, &offset, "offset")) return false;
        while (!line.AtEnd()) {
            size_t at = line.at;
            uint8_t b = 0;
            if (!line.HexByte(&b)) return false;
            if (offset >= kMainConfigSize || !SpoolerOwned(offset))
                return line.Fail(at, "byte " + std::to_string(offset) + " is not one of the spooler's");
            if (!Once(r, line, at, "spooler " + std::to_string(offset), "byte " + std::to_string(offset)))
                return false;
            r.main.bytes[offset++] = b;
        }
        return true;
    }
    return line.Fail(column, "not a line of the main configuration: \"" + line.text.substr(column, keyword.size()) + "\"");
}

bool PrinterLine(Reading& r, Line& line, const std::string& keyword, size_t column) {
    PrinterConfig& p = r.printer;
    if (keyword == "preset") {
        if (!Once(r, line, column, keyword, keyword)) return false;
        std::vector<uint8_t> b;
        if (!line.HexBytes(&b)) return false;
        if (b.size() != kPresetBytesCount) return line.Fail(column, "preset takes 12 bytes in hex");
        std::memcpy(p.bytes + kPresetBytesOffset, b.data(), b.size());
        return true;
    }
    if (keyword == "port") {
        if (!Once(r, line, column, keyword, keyword)) return false;
        line.Skip();
        size_t at = line.at;
        std::string w = line.Word();
        for (int16_t k = 0; k < kPortCount; ++k)
            if (Lower(w) == Lower(kPortNames[k])) {
                p.setPort(uint16_t(k));
                return line.End();
            }
        line.at = at;
        unsigned v;
        if (w.empty() || w[0] < '0' || w[0] > '9')
            return line.Fail(at, "not a port (" + PortList() + ", or its number): \"" + w + "\"");
        if (!line.Number(65535, &v, "port")) return false;
        if (!line.carry && !IsPort(uint16_t(v))) return line.Fail(at, PortFault(uint16_t(v)));
        p.setPort(uint16_t(v));
        return line.End();
    }
    if (keyword == "setting") {
        if (!Once(r, line, column, keyword, keyword)) return false;
        line.Skip();
        r.settingPlace = {line.number, line.Column(line.at)};
        r.settingCarried = line.carry;
        r.setting = line.Rest();
        if (r.setting.empty()) return line.Fail(line.at, "missing setting");
        return true;
    }
    if (keyword == "style") {
        unsigned number;
        if (!line.Index(kStyleCount, &number, "style number", "the styles are 1 to 20")) return false;
        if (!Once(r, line, column, "style " + std::to_string(number), "style " + std::to_string(number)))
            return false;
        line.Skip();
        size_t nameAt = line.at;
        uint8_t* name = reinterpret_cast<uint8_t*>(p.styleName(int16_t(number - 1)));
        if (!line.Name(kStyleNameSize, name)) return false;
        line.Skip();
        if (line.at >= line.text.size() || line.text[line.at] != '<')
            return line.Fail(line.at, "the sequence between < and > expected");
        size_t close = line.text.find_last_of('>');
        if (close == std::string::npos || close <= line.at)
            return line.Fail(line.at, "the sequence has no closing >");
        for (size_t k = close + 1; k < line.text.size(); ++k)
            if (!IsSpace(line.text[k])) return line.Fail(k, "nothing may follow the sequence's closing >");
        std::string fault = line.carry ? "" : StyleNameFault(SlotName(name, kStyleNameSize));
        if (!fault.empty()) return line.Fail(nameAt, fault);
        r.sequences.push_back({int(number), line.text.substr(line.at + 1, close - line.at - 1),
                               {line.number, line.Column(line.at + 1)}});
        line.at = line.text.size();
        return true;
    }
    if (keyword == "count" || keyword == "unused") {
        unsigned number;
        if (!line.Index(kStyleCount, &number, "style number", "the styles are 1 to 20")) return false;
        if (!Once(r, line, column, keyword + " " + std::to_string(number), keyword + " " + std::to_string(number)))
            return false;
        Place place{line.number, line.Column(column)};
        if (keyword == "count") {
            unsigned v;
            line.Skip();
            size_t vat = line.at;
            if (!line.Number(255, &v, "count")) return false;
            if (v <= kMaxStyleCodes) return line.Fail(vat, "count gives only counts above 55; the sequence gives the others");
            if (!line.carry) return line.Fail(vat, "QVSETUP writes no count above 55 (a sequence holds 55 codes)");
            r.counts[int(number)] = {v, place};
            return line.End();
        }
        std::vector<uint8_t> b;
        if (!line.HexBytes(&b)) return false;
        r.unused[int(number)] = {b, place};
        return true;
    }
    if (keyword == "translate") {
        unsigned from, to;
        line.Skip();
        size_t at = line.at;
        if (!line.Number(255, &from, "character")) return false;
        if (!Once(r, line, at, "translate " + std::to_string(from), "translation of " + std::to_string(from)))
            return false;
        if (!line.Number(255, &to, "character")) return false;
        p.translation()[from] = uint8_t(to);
        return line.End();
    }
    if (keyword == "end-marker" || keyword == "reserved") {
        unsigned v;
        line.Skip();
        size_t at = line.at;
        if (!Once(r, line, column, keyword, keyword) || !line.Number(255, &v, "byte")) return false;
        bool reserved = keyword == "reserved";
        if (!line.carry && v != (reserved ? 0u : 32u))
            return line.Fail(at, reserved ? "QVSETUP keeps the reserved byte 0" : "QVSETUP keeps a space (32) there");
        p.bytes[keyword == "reserved" ? kReservedOffset : kEndMarkerOffset] = uint8_t(v);
        return line.End();
    }
    if (keyword == "tail") return line.HexBytes(&r.tail);
    return line.Fail(column, "not a line of a printer configuration: \"" + line.text.substr(column, keyword.size()) + "\"");
}

// For faults found after the last line, when the Line is gone and only the stored place remains.
void Fail(Reading& r, const Place& place, const std::string& message) {
    r.faults->push_back({place.line, place.column, message});
}

// The checks and the values that need the whole text: the sequences in the
// text's notation, the setting for the port, counts and unused bytes.
void FinishPrinter(Reading& r) {
    PrinterConfig& p = r.printer;
    std::map<int, int> codes;  // codes read, by style
    for (const auto& s : r.sequences) {
        std::string text = s.text;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        uint8_t* sequence = p.styleCodes(int16_t(s.style - 1));
        int16_t count = 0, errorAt = 0;
        const char* message = "";
        // Characters outside ASCII as their code page 437 bytes: one byte,
        // one column, from here on.
        std::string refused;
        std::string bytes;
        for (size_t k = 0; k < text.size() && refused.empty();) {
            if (uint8_t(text[k]) < 0x80) {
                bytes += text[k++];
                continue;
            }
            int b = CharacterByte(text, &k, kAsCodes, &refused);
            if (b < 0) Fail(r, {s.place.line, s.place.column + int(bytes.size())}, "style " + std::to_string(s.style) + ": " + refused);
            else bytes += char(b);
        }
        if (!refused.empty()) continue;
        text = bytes;
        if (text.size() > 4000) {
            Fail(r, s.place, "style " + std::to_string(s.style) + ": the sequence is too long");
            continue;
        }
        // Every code takes a character at least: room for all a text holds.
        std::vector<uint8_t> read(text.size() + 1);
        if (!ReadSequence(text.c_str(), r.ledgerly, read.data(), int16_t(read.size()), &count, &errorAt, &message)) {
            std::string m = message;
            if (m.compare(0, 7, "Error: ") == 0) m = m.substr(7);
            Fail(r, {s.place.line, s.place.column + errorAt}, "style " + std::to_string(s.style) + ": " + m);
            continue;
        }
        if (count > kMaxStyleCodes) {
            Fail(r, s.place, "style " + std::to_string(s.style) + ": " + std::to_string(count) + " codes, above 55");
            continue;
        }
        std::copy(read.begin(), read.begin() + count, sequence + 1);
        sequence[0] = uint8_t(count);
        codes[s.style] = count;
    }
    for (const auto& c : r.counts) {
        auto it = codes.find(c.first);
        if (it == codes.end() || it->second != kMaxStyleCodes) {
            Fail(r, c.second.second, "a count above 55 needs a sequence of 55 codes in style " + std::to_string(c.first));
            continue;
        }
        p.styleCodes(int16_t(c.first - 1))[0] = uint8_t(c.second.first);
    }
    for (const auto& u : r.unused) {
        auto it = codes.find(u.first);
        int used = it == codes.end() ? 0 : it->second;
        if (used + int(u.second.first.size()) > kMaxStyleCodes) {
            Fail(r, u.second.second,
                 "style " + std::to_string(u.first) + " has room for " + std::to_string(kMaxStyleCodes - used) +
                     " unused bytes");
            continue;
        }
        std::copy(u.second.first.begin(), u.second.first.end(), p.styleCodes(int16_t(u.first - 1)) + 1 + used);
    }

    uint16_t port = p.port();
    if (!r.given.count("setting")) {
        // The setting QVSETUP gives a port when it is chosen.
        if (IsPort(port)) p.portSetting() = DefaultPortSetting(port);
        return;
    }
    std::string s = Lower(r.setting);
    int value = -1;
    bool named = false;
    for (int16_t k = 0; k < kLocationCount; ++k) {
        std::string location = Lower(kLocationNames[k]);
        while (!location.empty() && location.back() == ' ') location.pop_back();
        if (s == location) {
            named = true;
            if (IsPort(port) && IsParallelPort(port)) value = k;
        }
    }
    for (int16_t k = 0; k < kSerialSettingCount; ++k)
        if (s == Lower(kSerialSettings[k])) {
            named = true;
            if (IsPort(port) && !IsParallelPort(port)) value = k;
        }
    if (named && value < 0) {
        Fail(r, r.settingPlace, "\"" + r.setting + "\" is not a setting of this port");
        return;
    }
    if (!named) {
        bool digits = !s.empty() && s.size() <= 3;
        unsigned v = 0;
        for (char c : s) {
            digits = digits && c >= '0' && c <= '9';
            v = v * 10 + unsigned(c - '0');
        }
        if (!digits || v > 255) {
            Fail(r, r.settingPlace,
                 "not a setting (Local, Network, a serial setting such as 1200 N 8 1, or its number): \"" + r.setting +
                     "\"");
            return;
        }
        std::string fault = r.settingCarried ? "" : SettingFault(port, uint8_t(v));
        if (!fault.empty()) {
            Fail(r, r.settingPlace, fault);
            return;
        }
        value = int(v);
    }
    p.portSetting() = uint8_t(value);
}

// The main configuration's checks across lines, made once every line has
// read without a fault: the active list's order, the current printer and the
// two hot-key combinations.
void FinishMain(Reading& r) {
    MainConfig& m = r.main;
    for (const auto& a : r.active) {
        if (a.second.carry) continue;
        std::string fault = ActiveOrderFault(m, a.first);
        if (!fault.empty()) Fail(r, a.second.place, fault);
    }
    if (!r.currentGiven) {
        // QVSETUP's copy of the first active name (or its blank).
        std::string first = FirstActiveName(m);
        if (first.size() > kConfigNameLength) first.resize(kConfigNameLength);
        std::memset(m.bytes + kCurrentPrinterOffset, 0, 9);
        std::memcpy(m.bytes + kCurrentPrinterOffset, first.data(), first.size());
    } else if (!r.current.carry && CurrentFault(m) != "") {
        Fail(r, r.current.place, CurrentFault(m));
    }
    if (m.shiftKey(0) == m.shiftKey(1) && m.secondKey(0) == m.secondKey(1)) {
        // Where the later combination was given, unless it was carried.
        auto it = r.hotKeys.find(1);
        if (it == r.hotKeys.end()) it = r.hotKeys.find(0);
        if (it != r.hotKeys.end() && !it->second.carry)
            Fail(r, it->second.place, it->first == 1 ? "the same combination as main-menu"
                                                     : "the same combination as screen-modes");
    }
}

}  // namespace

// Sizes that fit neither record are refused; a printer configuration may be longer, and the excess
// becomes its tail.
bool IsRecordSize(size_t size) { return size == kMainConfigSize || size >= kPrinterConfigSize; }

// Returns an empty string when the size fits neither record, so a caller can check with
// IsRecordSize first. The ledgerly flag has no effect on a main configuration.
std::string Dump(const std::vector<uint8_t>& bytes, bool ledgerly) {
    std::string out;
    if (bytes.size() == kMainConfigSize)
        DumpMain(bytes, out);
    else if (bytes.size() >= kPrinterConfigSize)
        DumpPrinter(bytes, ledgerly, out);
    return out;
}

bool Build(const std::string& text, bool ledgerly, std::vector<uint8_t>* bytes, std::vector<Fault>* faults,
           Kind wanted) {
    Reading r;
    r.faults = faults;
    r.ledgerly = ledgerly;
    faults->clear();
    // The values of a new record; the main configuration's active list empty.
    InitPrinterConfig();
    r.printer = printerConfig;
    std::memset(mainConfig.bytes, 0, sizeof mainConfig.bytes);
    SetDefaultMainConfig();
    r.main = mainConfig;
    std::memset(r.main.bytes + kActivePrintersOffset, 0, kActiveSlotSize * kActiveSlots);

    // A byte order mark that an editor put before the first line is no part
    // of it.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string content = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!content.empty() && content.back() == '\r') content.pop_back();
        Line line{content, number, *faults};
        size_t bad = 0;
        while (bad < content.size() && (uint8_t(content[bad]) >= 32 || content[bad] == '\t') && content[bad] != 127)
            ++bad;
        if (bad < content.size()) {
            line.Fail(bad, "a control character (" + std::to_string(uint8_t(content[bad])) + ")");
            continue;
        }
        if (line.AtEnd()) continue;
        size_t column = line.at;
        std::string keyword = Lower(line.Word());
        if (r.record == Record::kNone) {
            if (keyword == "main")
                r.record = Record::kMain;
            else if (keyword == "printer")
                r.record = Record::kPrinter;
            else
                line.Fail(column, "the text begins with \"printer\" or \"main\", the record it holds");
            if (r.record == Record::kNone) break;
            if (wanted == Kind::kMain && r.record == Record::kPrinter)
                line.Fail(column, "the text of a printer configuration, which goes into a NAME.DRV file, "
                                  "not into a main configuration (.CFG)");
            if (wanted == Kind::kPrinter && r.record == Record::kMain)
                line.Fail(column, "the text of the main configuration, which goes into a .CFG file (Quorvex.CFG), "
                                  "not into a printer configuration (.DRV)");
            line.End();
            continue;
        }
        if (keyword == "carry") {
            // The values of this line are kept as they are, whatever the rules.
            line.carry = true;
            column = line.at;
            line.Skip();
            column = line.at;
            keyword = Lower(line.Word());
            if (keyword.empty()) {
                line.Fail(column, "carry is followed by a line of the record");
                continue;
            }
        }
        if (keyword == "notation") {
            if (!Once(r, line, column, keyword, keyword)) continue;
            line.Skip();
            size_t at = line.at;
            std::string w = Lower(line.Word());
            if (w == "ledgerly" || w == "1-2-3")
                r.ledgerly = w == "ledgerly";
            else
                line.Fail(at, "the notation is 1-2-3 or ledgerly");
            line.End();
            continue;
        }
        if (r.record == Record::kMain)
            MainLine(r, line, keyword, column);
        else
            PrinterLine(r, line, keyword, column);
    }
    if (r.record == Record::kNone && faults->empty())
        faults->push_back({number ? number : 1, 1, "the text holds no record: it begins with \"printer\" or \"main\""});
    if (r.record == Record::kPrinter) FinishPrinter(r);
    if (r.record == Record::kMain && faults->empty()) FinishMain(r);
    if (!faults->empty()) {
        // Faults of the checks at the end come after those of the lines.
        std::stable_sort(faults->begin(), faults->end(),
                         [](const Fault& a, const Fault& b) { return a.line < b.line; });
        return false;
    }
    if (r.record == Record::kMain) {
        bytes->assign(r.main.bytes, r.main.bytes + kMainConfigSize);
    } else {
        bytes->assign(r.printer.bytes, r.printer.bytes + kPrinterConfigSize);
        bytes->insert(bytes->end(), r.tail.begin(), r.tail.end());
    }
    return true;
}

}  // namespace qvdrv
