// kelvan's command line and memory dumps read back into the simulated PC.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/kelvan_host.h"
#include "host/terminal_text.h"
#include "memmap/kelvan.h"

namespace kelvan_host {

namespace {

constexpr size_t kSmallestImage = 640 * 1024;

const char kHelp[] =
    "Usage: kelvan [--image FILE [--first-mcb SEG]] [--dos-version M.N]\n"
    "              [--charset locale|dos]\n"
    "Prints KELVAN's memory map: the programs in memory with their sizes and\n"
    "interrupt vectors, and the expanded memory in use.\n"
    "  (no options)       report on a built-in sample PC (DOS 5 with an EMS driver)\n"
    "  --image FILE       report on a raw memory dump that starts at address 0\n"
    "                     (normally 1 MiB or 1 MiB + 64 KiB; at least the\n"
    "                     conventional memory, 640 KiB or what the BIOS says)\n"
    "  --first-mcb SEG    segment of the first arena header, hexadecimal\n"
    "                     (default: found in the dump, see below)\n"
    "  --dos-version M.N  the DOS version the report assumes (default 5.0; for a\n"
    "                     dump whose list of lists is laid out as DOS 2's or\n"
    "                     DOS 3.0's, 2.0 or 3.0)\n"
    "  --charset locale   the report in the locale's character set, on a terminal,\n"
    "                     in a pipe or in a file alike (the default): where the\n"
    "                     locale's codeset is UTF-8 each byte as its code page 437\n"
    "                     glyph (the rules as box drawing, a control byte from the\n"
    "                     dump as its glyph), otherwise ASCII with '-' for the\n"
    "                     rules and '?' for other bytes (\"terminal\" is the same)\n"
    "  --charset dos      the report's bytes exactly as KELVAN.EXE writes them\n"
    "                     (code page 437, lines ended by CR LF), to compare with\n"
    "                     DOS's\n"
    "  --help             this text\n"
    "  --version          the program's version\n"
    "Without --first-mcb the arena's start is what DOS itself would answer: the\n"
    "word below DOS's list of lists, found in the dump by the NUL device's header\n"
    "it holds.  A dump without one is searched for the lowest chain of arena\n"
    "headers that covers conventional memory up to the BIOS memory size (or to\n"
    "one paragraph below it, where DOS 5 and later link on to upper memory) with\n"
    "two blocks or more before its last.  A dump that ends before DOS's chain\n"
    "does is refused.\n"
    "When the dump holds more than one plausible chain, a note on standard error\n"
    "says which was taken.\n"
    "Messages on a terminal show control bytes (of file names, say; C1 controls\n"
    "too) as \\xNN.\n"
    "A dump cannot answer an EMS driver's INT 67h calls: when the dump holds an\n"
    "EMS driver, the report ends with the EMS error line.\n"
    "Exit status: 0 done; 2 a wrong use, a dump that cannot be read or in which\n"
    "no arena is found, or a report that cannot be written.\n";

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > sim::Machine::kMemorySize) break;  // too large anyway
    }
    bool failed = std::ferror(f) != 0;
    int code = errno;
    std::fclose(f);
    if (failed) {
        error = std::strerror(code);
        return false;
    }
    return true;
}

bool ParseVersion(const std::string& text, uint8_t& major, uint8_t& minor) {
    unsigned a = 0, b = 0;
    char dot = 0, extra = 0;
    int n = std::sscanf(text.c_str(), "%3u%c%3u%c", &a, &dot, &b, &extra);
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    if (n == 1) b = 0;
    else if (n != 3 || dot != '.') return false;
    if (a > 255 || b > 255) return false;
    for (char c : text)
        if (c != '.' && (c < '0' || c > '9')) return false;
    major = uint8_t(a);
    minor = uint8_t(b);
    return true;
}

bool ParseSegment(std::string text, uint16_t& segment) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = text.substr(2);
    else if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
    if (text.empty() || text.size() > 4) return false;
    unsigned value = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        value = value * 16 + unsigned(d);
    }
    segment = uint16_t(value);
    return true;
}

std::string Hex4(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string Hex5(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%05X", value);
    return text;
}

}  // namespace

std::string LoadImage(sim::Machine& m, const std::vector<uint8_t>& image) {
    // A machine with less conventional memory than 640 KiB (the BIOS data
    // area's word at 0040:0013, in KiB) is dumped whole in fewer bytes.
    size_t smallest = kSmallestImage;
    if (image.size() >= 0x415) {
        size_t kib = size_t(image[0x413] | image[0x414] << 8);
        if (kib >= 16 && kib < 640) smallest = kib * 1024;
    }
    if (image.size() < smallest)
        return std::to_string(image.size()) + " bytes is too small for a memory image (at least " +
               std::to_string(smallest / 1024) + " KiB, the conventional memory)";
    if (image.size() > sim::Machine::kMemorySize)
        return "more than 1 MiB + 64 KiB is too large for a memory image";
    std::memset(m.memory(), 0, sim::Machine::kMemorySize);
    std::memcpy(m.memory(), image.data(), image.size());
    m.ems = sim::Machine::Ems();
    m.SetDosVersion(5, 0);
    return "";
}

namespace {

uint8_t Linear8(const sim::Machine& m, uint32_t a) { return m.Read8(uint16_t(a >> 4), uint16_t(a & 15)); }
uint16_t Linear16(const sim::Machine& m, uint32_t a) { return uint16_t(Linear8(m, a) | Linear8(m, a + 1) << 8); }

// The top of conventional memory in paragraphs, from the BIOS memory size
// (the word at 0040:0013, in KiB); 0 when it makes no sense.
uint32_t ConventionalTop(const sim::Machine& m) {
    uint32_t top = uint32_t(m.Read16(0x40, 0x13)) * 64u;
    return top > 0xFFFF ? 0 : top;
}

// Where the chain of arena headers from first leads: whether every header on
// the way is an 'M' or a 'Z' block inside the first megabyte up to a 'Z',
// with at least two blocks before the 'Z' (the report's two fixed rows), and
// whether it covers conventional memory to its top: a block ends at the top,
// or one paragraph below it, where DOS 5 and later (and DOSBox) keep the
// header that links the upper memory blocks on.  A chain of two blocks or
// more whose next header lies beyond the end of the dump is cut off there.
struct Chain {
    bool valid = false;
    bool reachesTop = false;
    int cutAt = -1;  // the header beyond the dump at which the chain goes on
};

// The fewest blocks of a chain that is taken for an arena.
constexpr int kFewestBlocks = 3;

bool InImage(uint32_t segment, uint32_t imageSize) { return segment * 16u + 16u <= imageSize; }

Chain FollowChain(const sim::Machine& m, uint16_t first, uint32_t top, uint32_t imageSize) {
    Chain chain;
    uint32_t segment = first;
    int blocks = 0;
    // Each block moves the walk up by at least one paragraph, so the walk
    // ends within 64 Ki steps.
    for (;;) {
        if (!InImage(segment, imageSize)) {
            // A chain, not a stray word pointing outside the dump.
            if (blocks >= kFewestBlocks - 1) chain.cutAt = int(segment);
            return chain;
        }
        uint8_t signature = m.Read8(uint16_t(segment), 0);
        if (signature != 'M' && signature != 'Z') return chain;
        uint32_t end = segment + m.Read16(uint16_t(segment), 3) + 1u;
        if (end > 0x10000) return chain;
        ++blocks;
        if (top != 0 && (end == top || end + 1 == top)) chain.reachesTop = true;
        if (signature == 'Z') {
            chain.valid = blocks >= kFewestBlocks;
            return chain;
        }
        segment = end;
    }
}

// The list of lists, as DOS 2, 3.0 and 3.1 and later lay it out: where the
// NUL device's header lies in it.  The header's name "NUL     " is at its
// offset 0Ah and its attribute word (8004h: a character device, the NUL
// device) at offset 4.
const uint32_t kNulHeaderOffsets[] = {0x22, 0x28, 0x17};
const char kNulName[] = "NUL     ";

bool NulDeviceAt(const sim::Machine& m, uint32_t header) {
    for (uint32_t i = 0; i < 8; ++i)
        if (Linear8(m, header + 0x0A + i) != uint8_t(kNulName[i])) return false;
    return (Linear16(m, header + 4) & 0x8004) == 0x8004;
}

}  // namespace

int FindFirstMcb(const sim::Machine& m, uint32_t imageSize) {
    uint32_t top = ConventionalTop(m);
    if (top == 0) return -1;
    // blocks[s]: the number of blocks (at most kFewestBlocks) of the whole
    // chain from s, 0 when it is not whole; reaches[s]: it covers memory to
    // the top.
    std::vector<uint8_t> reaches(0x10000, 0), blocks(0x10000, 0);
    for (uint32_t s = 0x10000; s-- > 0;) {
        if (!InImage(s, imageSize)) continue;
        uint8_t signature = m.Read8(uint16_t(s), 0);
        uint32_t end = s + m.Read16(uint16_t(s), 3) + 1u;
        if (signature != 'M' && signature != 'Z') continue;
        if (end > 0x10000) continue;
        bool endsAtTop = end == top || end + 1 == top;
        if (signature == 'Z') {
            blocks[s] = 1;
            reaches[s] = endsAtTop;
        } else if (end < 0x10000 && blocks[end]) {
            blocks[s] = uint8_t(std::min(kFewestBlocks, blocks[end] + 1));
            reaches[s] = endsAtTop || reaches[end];
        }
    }
    for (uint32_t s = 0; s < top; ++s)
        if (reaches[s] && blocks[s] >= kFewestBlocks) return int(s);
    return -1;
}

ArenaStart FindArenaStart(const sim::Machine& m, uint32_t imageSize) {
    ArenaStart found;
    uint32_t top = ConventionalTop(m);
    // DOS's own answer first: every list of lists in the dump whose first
    // arena header word starts a whole chain.
    std::vector<std::pair<uint32_t, uint16_t>> lists;  // (its address, the first header)
    std::vector<uint32_t> layouts;                      // where each holds the NUL device
    for (uint32_t a = 0; a + 8 <= 0x100000; ++a) {
        if (Linear8(m, a) != 'N' || Linear8(m, a + 1) != 'U' || Linear8(m, a + 2) != 'L') continue;
        for (uint32_t offset : kNulHeaderOffsets) {
            if (a < offset + 0x0A + 2) continue;
            uint32_t list = a - 0x0A - offset;
            if (!NulDeviceAt(m, list + offset)) continue;
            uint16_t first = Linear16(m, list - 2);
            Chain chain = FollowChain(m, first, top, imageSize);
            if (chain.valid) {
                lists.push_back({list, first});
                layouts.push_back(offset);
            } else if (chain.cutAt >= 0 && found.cutAt < 0) {
                found.cutAt = chain.cutAt;
                found.cutFrom = first;
                found.cutListOfLists = list;
            }
        }
    }
    // Of several, the first whose chain covers conventional memory, else
    // the first.
    size_t taken = 0;
    while (taken < lists.size() && !FollowChain(m, lists[taken].second, top, imageSize).reachesTop) ++taken;
    if (taken == lists.size()) taken = 0;
    if (!lists.empty()) {
        found.firstMcb = lists[taken].second;
        found.listOfLists = lists[taken].first;
        // DOS 2 and DOS 3.0 each lay the list out their own way.
        if (layouts[taken] == 0x17) found.dosMajor = 2;
        if (layouts[taken] == 0x28) found.dosMajor = 3;
        for (const auto& l : lists)
            if (l.second != lists[taken].second &&
                std::find(found.others.begin(), found.others.end(), l.second) == found.others.end())
                found.others.push_back(l.second);
    }
    if (found.firstMcb >= 0) return found;
    // DOS's own chain goes on beyond the end of the dump: whatever the rest
    // of the dump holds is not the arena DOS walks.
    if (found.cutAt >= 0) return found;
    // Otherwise the lowest header from which a chain covers conventional
    // memory; each other chain that does so and is not part of it is named.
    int first = FindFirstMcb(m, imageSize);
    if (first < 0) return found;
    found.firstMcb = first;
    std::vector<uint8_t> onChain(0x10000, 0);
    auto mark = [&](uint32_t s) {
        while (s < 0x10000 && !onChain[s]) {
            onChain[s] = 1;
            if (m.Read8(uint16_t(s), 0) != 'M') break;
            s = s + m.Read16(uint16_t(s), 3) + 1u;
        }
    };
    mark(uint32_t(first));
    for (uint32_t s = uint32_t(first) + 1; s < top; ++s) {
        if (onChain[s]) continue;
        Chain chain = FollowChain(m, uint16_t(s), top, imageSize);
        if (!chain.valid || !chain.reachesTop) continue;
        found.others.push_back(uint16_t(s));
        mark(s);
    }
    return found;
}

void SetFirstMcb(sim::Machine& m, uint16_t firstMcb) {
    m.SetFirstMcb(firstMcb);
    const uint8_t* p = m.memory();
    for (uint32_t a = 0; a + 1 < 0x100000; ++a) {
        if (uint16_t(p[a] | p[a + 1] << 8) != firstMcb) continue;
        m.SetListOfLists(uint16_t(a >> 4), uint16_t((a & 15) + 2));
        return;
    }
    // Nowhere in the dump: the inter-application area of the BIOS data
    // area holds it, a place the report never reads.
    m.Write16(0x40, 0xF0, firstMcb);
    m.SetListOfLists(0x40, 0xF2);
}

void UseListOfLists(sim::Machine& m, uint32_t listOfLists) {
    // Any segment:offset of that address will do; the word below it must be
    // reachable from the same segment.
    uint32_t below = listOfLists - 2;
    m.SetListOfLists(uint16_t(below >> 4), uint16_t((below & 15) + 2));
    m.SetFirstMcb(Linear16(m, below));
}

int EmsDriverInImage(const sim::Machine& m) {
    uint16_t segment = m.Read16(0, 0x67 * 4 + 2);
    for (int i = 0; i < 8; ++i)
        if (m.Read8(segment, uint16_t(0x0A + i)) != uint8_t("EMMXXXX0"[i])) return -1;
    return segment;
}

std::string ForTerminal(const std::string& dosText, bool utf8) {
    const uint8_t kRule = 0xC4;
    std::string text;
    text.reserve(dosText.size() * (utf8 ? 3 : 1));
    for (char c : dosText) {
        uint8_t byte = uint8_t(c);
        if (byte == '\n') text += '\n';
        else if (utf8) text += sim::Cp437ToUtf8(byte);
        else if (byte >= 0x20 && byte < 0x7F) text += c;
        else text += byte == kRule ? '-' : '?';
    }
    return text;
}

std::string MessageForTerminal(const std::string& message, bool utf8) {
    return host_text::TerminalText(message, utf8);
}

namespace {

enum class Charset { kLocale, kDos };

int RunProgram(const std::vector<std::string>& args, std::string& out, std::string& err, Charset& charset) {
    std::string imagePath;
    bool haveImage = false, haveVersion = false, haveFirstMcb = false;
    uint8_t major = 5, minor = 0;
    uint16_t firstMcb = 0;
    auto fail = [&](const std::string& message) {
        err += "kelvan: " + message + "\n";
        return 2;
    };
    // A wrong use is told as the other host programs tell it.
    auto usage = [&](const std::string& message) { return fail(message + "\nTry 'kelvan --help'."); };
    bool optionsEnd = false;  // after "--" nothing is an option
    for (size_t i = 0; i < args.size(); ++i) {
        if (!optionsEnd && args[i] == "--") {
            optionsEnd = true;
            continue;
        }
        if (optionsEnd) return usage("unexpected argument '" + args[i] + "'");
        std::string option = args[i], value;
        bool inlineValue = false;
        size_t eq = option.find('=');
        if (option.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option = option.substr(0, eq);
            inlineValue = true;
        }
        if (option == "--help" || option == "-h") {
            if (inlineValue) return usage("--help takes no value");
            out += kHelp;
            return 0;
        }
        if (option == "--version") {
            if (inlineValue) return usage("--version takes no value");
            out += "kelvan " QUORVEX_VERSION "\n";
            return 0;
        }
        bool takesValue = option == "--image" || option == "--dos-version" || option == "--first-mcb" ||
                          option == "--charset";
        if (!takesValue) {
            if (option.rfind("-", 0) == 0) return usage("unknown option '" + args[i] + "'");
            return usage("unexpected argument '" + args[i] + "'");
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) return usage(option + " needs a value");
            value = args[++i];
        }
        if (option == "--image") {
            if (value.empty()) return usage("--image needs a file name");
            imagePath = value;
            haveImage = true;
        } else if (option == "--charset") {
            if (value == "dos") charset = Charset::kDos;
            else if (value == "locale" || value == "terminal") charset = Charset::kLocale;
            else return usage("bad character set '" + value + "' for --charset (give locale or dos)");
        } else if (option == "--dos-version") {
            if (!ParseVersion(value, major, minor))
                return usage("bad DOS version '" + value + "' (give it as M.N, such as 5.0 or 3.30)");
            haveVersion = true;
        } else {
            if (!ParseSegment(value, firstMcb))
                return usage("bad segment '" + value + "' for --first-mcb (give up to 4 hexadecimal digits)");
            haveFirstMcb = true;
        }
    }
    if (haveFirstMcb && !haveImage) return usage("--first-mcb needs --image");

    sim::Machine machine;
    if (haveImage) {
        std::vector<uint8_t> image;
        std::string error;
        if (!ReadWholeFile(imagePath, image, error)) return fail("cannot read " + imagePath + ": " + error);
        error = LoadImage(machine, image);
        if (!error.empty()) return fail(imagePath + ": " + error);
        if (haveFirstMcb) {
            SetFirstMcb(machine, firstMcb);
        } else {
            ArenaStart start = FindArenaStart(machine, uint32_t(image.size()));
            if (start.firstMcb < 0 && start.cutAt >= 0)
                return fail(imagePath + ": the dump ends at " + std::to_string(image.size()) +
                            " bytes, and DOS's arena (from " + Hex4(start.cutFrom) + "h, by the list of lists at " +
                            Hex5(start.cutListOfLists) + "h) goes on at " + Hex4(unsigned(start.cutAt)) +
                            "h beyond it (give a dump of the first megabyte, or --first-mcb SEG)");
            if (start.firstMcb < 0)
                return fail(imagePath +
                            ": no memory arena reaching the top of conventional memory found (give --first-mcb SEG)");
            if (start.dosMajor != 0) machine.SetDosVersion(start.dosMajor, 0);
            if (start.listOfLists != 0)
                UseListOfLists(machine, start.listOfLists);
            else
                SetFirstMcb(machine, uint16_t(start.firstMcb));
            if (!start.others.empty()) {
                err += "kelvan: " + imagePath + ": took the arena from " + Hex4(unsigned(start.firstMcb)) + "h (" +
                       (start.listOfLists != 0 ? "DOS's list of lists at address " + Hex5(start.listOfLists) + "h"
                                               : std::string("the lowest chain reaching the top of memory")) +
                       "); other plausible chains start at";
                // A dump full of stray headers names the first few of them.
                const size_t kNamed = 8;
                for (size_t k = 0; k < start.others.size() && k < kNamed; ++k) err += " " + Hex4(start.others[k]) + "h";
                if (start.others.size() > kNamed) err += " and " + std::to_string(start.others.size() - kNamed) + " more";
                err += " (give --first-mcb SEG to take one)\n";
            }
        }
        int ems = EmsDriverInImage(machine);
        if (ems >= 0)
            err += "kelvan: " + imagePath + " holds an EMS driver (EMMXXXX0 at " + Hex4(unsigned(ems)) +
                   ":000A), and a memory dump cannot answer its INT 67h calls: the EMS report shows the error "
                   "line\n";
    } else {
        BuildSamplePc(machine);
    }
    if (haveVersion) machine.SetDosVersion(major, minor);
    int status = sim::Run([] { return KelvanMain(); });
    out += machine.console;
    return status < 0 ? 0 : status;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::string& out, std::string& err, const Console& console) {
    Charset charset = Charset::kLocale;
    std::string report, messages;
    int status = RunProgram(args, report, messages, charset);
    if (charset == Charset::kDos) {
        // DOS ends each line with CR LF.
        for (char c : report) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    } else if (console.localeText) {
        out += ForTerminal(report, console.utf8);
    } else {
        out += report;
    }
    err += console.errIsTerminal ? MessageForTerminal(messages, console.utf8) : messages;
    return status;
}

}  // namespace kelvan_host
