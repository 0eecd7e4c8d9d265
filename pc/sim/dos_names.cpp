#include "pc/sim/dos_names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pc/sim/machine.h"

namespace sim {

// Only a to z change; bytes from 128 up keep their value, so the two cases of an accented letter
// stay different names.
std::string UpperCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

// The bytes a DOS name may hold: letters, digits, the code page's upper
// half and these marks (a table: every name of every listing is read so).
struct NameChars {
    bool allowed[256] = {};
    constexpr NameChars() {
        for (int c = 0; c < 256; ++c)
            allowed[c] = c >= 128 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        for (const char* m = "!#$%&'()-@^_`{}~"; *m; ++m) allowed[uint8_t(*m)] = true;
    }
};
constexpr NameChars kNameChars;

static bool NameChar(unsigned char c) { return kNameChars.allowed[c]; }

// Splits name.ext, checking the lengths; wild allows '*' and '?'.
static bool Split(const std::string& n, bool wild, std::string* base, std::string* ext) {
    // The first dot splits the name; a second one lands in the extension, where NameChar refuses
    // it, so A.B.C fails.
    size_t dot = n.find('.');
    *base = n.substr(0, dot);
    *ext = dot == std::string::npos ? "" : n.substr(dot + 1);
    if (base->empty() || base->size() > 8 || ext->size() > 3) return false;
    if (dot != std::string::npos && ext->empty()) return false;
    for (const std::string* part : {base, ext})
        for (unsigned char c : *part)
            if (!NameChar(c) && !(wild && (c == '*' || c == '?'))) return false;
    return true;
}

bool IsValidDosName(const std::string& name) {
    std::string b, e;
    return Split(name, false, &b, &e);
}

bool IsDeviceName(const std::string& name) {
    static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "CLOCK$", "COM1",
                                           "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
    size_t base = std::min(name.find('.'), name.size());
    if (base < 3 || base > 6) return false;
    for (const char* d : kDevices)
        if (std::strlen(d) == base && name.compare(0, base, d) == 0) return true;
    return false;
}

std::string FcbTemplate(const std::string& pattern) {
    size_t n = pattern.size(), dot = pattern.find('.');
    // A name ending in a dot has a blank extension: "*." finds the names
    // without one.
    if (n > 1 && dot == n - 1) dot = --n;
    if (dot > n) dot = n;
    // name.ext: a name of one to eight, an extension (after a dot) of one to
    // three, of the characters of names and the wildcards.
    size_t extLength = dot < n ? n - dot - 1 : 0;
    if (dot == 0 || dot > 8 || extLength > 3 || (dot < n && extLength == 0)) return "";
    char fcb[11];
    auto field = [&](size_t from, size_t length, size_t at, size_t width) {
        size_t out = 0;
        for (size_t i = 0; i < length; ++i) {
            char c = pattern[from + i];
            if (!NameChar(uint8_t(c)) && c != '*' && c != '?') return false;
            if (out >= width) continue;
            if (c == '*') {
                while (out < width) fcb[at + out++] = '?';
                continue;
            }
            fcb[at + out++] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
        while (out < width) fcb[at + out++] = ' ';
        return true;
    };
    if (!field(0, dot, 0, 8) || !field(dot + 1, extLength, 8, 3)) return "";
    return std::string(fcb, sizeof fcb);
}

bool LayOut(const char* name, size_t n, char laid[11]) {
    std::memset(laid, ' ', 11);
    size_t at = 0, end = 8;
    bool plain = n > 0 && name[0] != '.';
    for (size_t i = 0; plain && i < n; ++i) {
        unsigned char c = uint8_t(name[i]);
        if (c == '.') {
            plain = end == 8 && i + 1 < n;
            at = 8;
            end = 11;
        } else if (at < end && NameChar(c)) {
            laid[at++] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c);
        } else {
            plain = false;
        }
    }
    return plain;
}

bool LaidOutMatches(const char* t, const char* laid) {
    for (size_t i = 0; i < 11; ++i)
        if (t[i] != '?' && t[i] != laid[i]) return false;
    return true;
}

bool FcbMatch(const std::string& t, const std::string& name) {
    if (t.size() != 11) return false;
    // A plain name (the usual case, matched against every entry a search
    // looks at) is laid out here; anything else as the template of a pattern.
    char laid[11];
    if (LayOut(name.data(), name.size(), laid)) return LaidOutMatches(t.data(), laid);
    std::string fcb = FcbTemplate(name);
    return fcb.size() == 11 && LaidOutMatches(t.data(), fcb.data());
}

// Decodes one UTF-8 sequence at s[*i]; false when the bytes are not UTF-8.
static bool NextCodePoint(const std::string& s, size_t* i, uint32_t* cp) {
    auto byte = [&](size_t k) { return uint8_t(s[k]); };
    uint8_t b = byte(*i);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || *i + size_t(extra) >= s.size()) return false;
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(*i + size_t(k)) & 0xC0) != 0x80) return false;
        c = c << 6 | (byte(*i + size_t(k)) & 0x3Fu);
    }
    // The smallest value each length may carry: the bytes C0 AF decode to 2F hex, below 80 hex,
    // and are refused.
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[extra]) return false;  // an overlong form
    *i += size_t(extra) + 1;
    *cp = c;
    return true;
}

bool HostNameToDos(const std::string& hostName, std::string* dosName, std::string* why) {
    // A name of ASCII alone (nearly every name a directory holds) is read
    // here, without copies; any other below.
    bool ascii = true;
    size_t dot = std::string::npos, n = hostName.size();
    for (size_t i = 0; ascii && i < n; ++i) {
        unsigned char c = uint8_t(hostName[i]);
        if (c >= 0x80) ascii = false;
        else if (c == '.' && dot == std::string::npos) dot = i;
    }
    if (ascii) {
        size_t base = dot == std::string::npos ? n : dot;
        bool valid = base >= 1 && base <= 8 && (dot == std::string::npos || (n - dot - 1 >= 1 && n - dot - 1 <= 3));
        for (size_t i = 0; valid && i < n; ++i) valid = i == dot || NameChar(uint8_t(hostName[i]));
        if (!valid) {
            *why = "not an 8.3 name";
            return false;
        }
        dosName->assign(hostName);
        for (char& c : *dosName)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return true;
    }
    std::string dos;
    for (size_t i = 0; i < hostName.size();) {
        uint32_t cp;
        if (!NextCodePoint(hostName, &i, &cp)) {
            *why = "not UTF-8";
            return false;
        }
        if (cp < 0x80) {
            dos.push_back(char(cp));
            continue;
        }
        int byte = -1;
        for (int b = 0x80; b < 0x100 && byte < 0; ++b)
            if (Cp437ToUnicode(uint8_t(b)) == cp) byte = b;
        if (byte < 0) {
            *why = "a character code page 437 lacks";
            return false;
        }
        dos.push_back(char(byte));
    }
    if (!IsValidDosName(dos)) {
        *why = "not an 8.3 name";
        return false;
    }
    *dosName = UpperCase(dos);
    return true;
}

std::string DosNameToHost(const std::string& dosName) {
    std::string host;
    for (char c : dosName) {
        if (uint8_t(c) < 0x80) host.push_back(c);
        else host += Cp437ToUtf8(uint8_t(c));
    }
    return host;
}

}  // namespace sim
