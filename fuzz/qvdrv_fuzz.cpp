// qvdrv's texts: a record of either kind built from the input (its bytes
// random, or a plausible configuration with random values dropped in), its
// text, then that text edited at random.  Holds that
//  - the text of every record builds back to the same bytes;
//  - whatever an edited text builds, its own text builds back to it, and the
//    text of that is the same text again (dump after build after dump is
//    stable), so that build never writes what it cannot read back;
//  - a refused text names lines and columns that are in it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "host/qvdrv_text.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "qvdrv_fuzz: %s\n", what);
        std::abort();
    }
}

// A plausible record: the new record's values from an empty text, then a
// few bytes set from the input, chosen among the places that mean something.
std::vector<uint8_t> Record(fuzzing::Input& in) {
    unsigned kind = in.Below(4);
    std::vector<uint8_t> bytes;
    std::vector<qvdrv::Fault> faults;
    bool main = kind & 1;
    if (kind & 2) {
        bytes.resize(main ? 186 : 1613 + in.Below(40));
        for (auto& b : bytes) b = in.Byte();
        return bytes;
    }
    Check(qvdrv::Build(main ? "main\n" : "printer\n", false, &bytes, &faults), "an empty text builds");
    bytes.resize(bytes.size() + (main ? 0 : in.Below(4)));
    unsigned changes = in.Below(24);
    for (unsigned k = 0; k < changes && !in.empty(); ++k) {
        size_t at;
        if (main) {
            static const unsigned kPlaces[] = {9, 10, 11, 12, 100, 105, 108, 141, 149, 150, 158, 0, 90};
            at = kPlaces[in.Below(sizeof kPlaces / sizeof kPlaces[0])] + in.Below(3);
        } else {
            switch (in.Below(6)) {
            case 0: at = 12 + in.Below(3); break;                        // port, setting
            case 1: at = 15 + in.Below(256); break;                      // translation
            case 2: at = 271 + in.Below(222); break;                     // names, marker, reserved
            case 3: at = 493 + 56 * in.Below(20); break;                 // a count
            default: at = 493 + in.Below(1120); break;                   // codes
            }
        }
        if (at < bytes.size()) bytes[at] = in.Byte();
    }
    return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string Edit(const std::string& text, fuzzing::Input& in) {
    std::vector<std::string> lines = Lines(text);
    static const char* const kPieces[] = {
        " ", "#", "\"", "<", ">", "\\", "'", "\\x", "\\027", " 27", "'A'", "+", "0", "255", "256",
        "99999", "Com2", "Lpt1", "9600 E 7 1", "Network", "scan 0", "Alt", "style 20 \"\" <>",
        "tail FF", "count 1 200", "unused 1 01", "translate 0 1", "notation ledgerly", "\t", "\r",
        "\xC3\xA9", "\xE2\x96\x91", "\xE2\x82\xAC", "\xC2",
    };
    unsigned edits = 1 + in.Below(8);
    for (unsigned e = 0; e < edits && !in.empty() && !lines.empty(); ++e) {
        size_t l = in.Below(unsigned(lines.size()));
        std::string& s = lines[l];
        size_t at = s.empty() ? 0 : in.Below(unsigned(s.size() + 1));
        switch (in.Below(7)) {
        case 0: s.insert(at, 1, char(in.Byte())); break;
        case 1: if (at < s.size()) s.erase(at, 1 + in.Below(4)); break;
        case 2: if (at < s.size()) s[at] = char(in.Byte()); break;
        case 3: s.insert(at, kPieces[in.Below(sizeof kPieces / sizeof kPieces[0])]); break;
        case 4: lines.erase(lines.begin() + long(l)); break;
        case 5: lines.insert(lines.begin() + long(in.Below(unsigned(lines.size() + 1))), s); break;
        default: std::swap(s, lines[in.Below(unsigned(lines.size()))]); break;
        }
    }
    std::string out;
    for (const auto& s : lines) out += s + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Input in(data, size);
    bool ledgerly = in.Flag();
    std::vector<uint8_t> record = Record(in);
    std::string text = qvdrv::Dump(record, ledgerly);
    std::vector<uint8_t> built;
    std::vector<qvdrv::Fault> faults;
    Check(qvdrv::Build(text, in.Flag(), &built, &faults), "the text of a record builds");
    Check(built == record, "the text of a record builds back to its bytes");

    std::string edited = Edit(text, in);
    if (qvdrv::Build(edited, in.Flag(), &built, &faults)) {
        Check(qvdrv::IsRecordSize(built.size()), "a text builds a record of a record's size");
        std::string again = qvdrv::Dump(built, ledgerly);
        std::vector<uint8_t> back;
        Check(qvdrv::Build(again, !ledgerly, &back, &faults), "the text of a built record builds");
        Check(back == built, "what build writes reads back to the same bytes");
        Check(qvdrv::Dump(back, ledgerly) == again, "dump after build after dump is stable");
    } else {
        Check(!faults.empty(), "a refused text gives its faults");
        std::vector<std::string> lines = Lines(edited);
        for (const auto& f : faults) {
            Check(f.line >= 1 && f.line <= int(lines.size()) + 1, "a fault's line is in the text");
            size_t length = size_t(f.line) <= lines.size() ? lines[size_t(f.line) - 1].size() : 0;
            Check(f.column >= 1 && size_t(f.column) <= length + 1, "a fault's column is in its line");
            Check(!f.message.empty(), "a fault says what is wrong");
        }
    }
    return 0;
}
