// kelvan's command line and memory dumps read back into the simulated PC.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/kelvan_host.h"
#include "memmap/kelvan.h"

namespace kelvan_host {

namespace {

constexpr size_t kSmallestImage = 640 * 1024;

const char kHelp[] =
    "Usage: kelvan [--image FILE [--first-mcb SEG]] [--dos-version M.N]\n"
    "Prints KELVAN's memory map: the programs in memory with their sizes and\n"
    "interrupt vectors, and the expanded memory in use.\n"
    "  (no options)       report on a built-in sample PC (DOS 5 with an EMS driver)\n"
    "  --image FILE       report on a raw memory dump that starts at address 0\n"
    "                     (at least 640 KiB, normally 1 MiB or 1 MiB + 64 KiB)\n"
    "  --first-mcb SEG    segment of the first arena header, hexadecimal\n"
    "                     (default: found in the dump from the BIOS memory size)\n"
    "  --dos-version M.N  the DOS version the report assumes (default 5.0)\n"
    "  --help             this text\n"
    "A dump cannot answer an EMS driver's INT 67h calls: when the dump holds an\n"
    "EMS driver, the report ends with the EMS error line.\n";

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
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

}  // namespace

std::string LoadImage(sim::Machine& m, const std::vector<uint8_t>& image) {
    if (image.size() < kSmallestImage)
        return std::to_string(image.size()) + " bytes is too small for a memory image (at least 640 KiB)";
    if (image.size() > sim::Machine::kMemorySize)
        return "more than 1 MiB + 64 KiB is too large for a memory image";
    std::memset(m.memory(), 0, sim::Machine::kMemorySize);
    std::memcpy(m.memory(), image.data(), image.size());
    m.ems = sim::Machine::Ems();
    m.SetDosVersion(5, 0);
    return "";
}

int FindFirstMcb(const sim::Machine& m) {
    uint32_t top = uint32_t(m.Read16(0x40, 0x13)) * 64u;
    if (top == 0 || top > 0xFFFF) return -1;
    // reaches[s]: the chain from s reaches a 'Z' block ending at the top.
    std::vector<uint8_t> reaches(top, 0);
    for (uint32_t s = top; s-- > 0;) {
        uint8_t signature = m.Read8(uint16_t(s), 0);
        uint32_t end = s + m.Read16(uint16_t(s), 3) + 1u;
        if (signature == 'Z') reaches[s] = end == top;
        else if (signature == 'M') reaches[s] = end < top && reaches[end];
    }
    for (uint32_t s = 0; s < top; ++s)
        if (reaches[s]) return int(s);
    return -1;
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

int EmsDriverInImage(const sim::Machine& m) {
    uint16_t segment = m.Read16(0, 0x67 * 4 + 2);
    for (int i = 0; i < 8; ++i)
        if (m.Read8(segment, uint16_t(0x0A + i)) != uint8_t("EMMXXXX0"[i])) return -1;
    return segment;
}

int Run(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::string imagePath;
    bool haveImage = false, haveVersion = false, haveFirstMcb = false;
    uint8_t major = 5, minor = 0;
    uint16_t firstMcb = 0;
    auto fail = [&](const std::string& message) {
        err += "kelvan: " + message + "\n";
        return 2;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i], value;
        bool inlineValue = false;
        size_t eq = option.find('=');
        if (option.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option = option.substr(0, eq);
            inlineValue = true;
        }
        if (option == "--help" || option == "-h") {
            if (inlineValue) return fail("--help takes no value");
            out += kHelp;
            return 0;
        }
        bool takesValue = option == "--image" || option == "--dos-version" || option == "--first-mcb";
        if (!takesValue) {
            if (option.rfind("-", 0) == 0) return fail("unknown option " + args[i] + " (see kelvan --help)");
            return fail("unexpected argument " + args[i] + " (see kelvan --help)");
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) return fail(option + " needs a value (see kelvan --help)");
            value = args[++i];
        }
        if (option == "--image") {
            if (value.empty()) return fail("--image needs a file name");
            imagePath = value;
            haveImage = true;
        } else if (option == "--dos-version") {
            if (!ParseVersion(value, major, minor))
                return fail("bad DOS version '" + value + "' (give it as M.N, such as 5.0 or 3.30)");
            haveVersion = true;
        } else {
            if (!ParseSegment(value, firstMcb))
                return fail("bad segment '" + value + "' for --first-mcb (give up to 4 hexadecimal digits)");
            haveFirstMcb = true;
        }
    }
    if (haveFirstMcb && !haveImage) return fail("--first-mcb needs --image");

    sim::Machine machine;
    if (haveImage) {
        std::vector<uint8_t> image;
        std::string error;
        if (!ReadWholeFile(imagePath, image, error)) return fail("cannot read " + imagePath + ": " + error);
        error = LoadImage(machine, image);
        if (!error.empty()) return fail(imagePath + ": " + error);
        if (!haveFirstMcb) {
            int found = FindFirstMcb(machine);
            if (found < 0)
                return fail(imagePath +
                            ": no memory arena reaching the top of conventional memory found (give --first-mcb SEG)");
            firstMcb = uint16_t(found);
        }
        SetFirstMcb(machine, firstMcb);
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

}  // namespace kelvan_host
