#include "pc/sim/dos_names.h"

#include <cstring>

namespace sim {

std::string UpperCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

static bool NameChar(unsigned char c) {
    if (c >= 128) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Splits name.ext, checking the lengths; wild allows '*' and '?'.
static bool Split(const std::string& n, bool wild, std::string* base, std::string* ext) {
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

std::string FcbTemplate(const std::string& pattern) {
    std::string b, e;
    std::string p = UpperCase(pattern);
    // A name ending in a dot has a blank extension: "*." finds the names
    // without one.
    if (p.size() > 1 && p.back() == '.' && p.find('.') == p.size() - 1) p.pop_back();
    if (!Split(p, true, &b, &e)) return "";
    auto field = [](const std::string& s, size_t width) {
        std::string out;
        for (char c : s) {
            if (out.size() >= width) break;
            if (c == '*') {
                out.append(width - out.size(), '?');
                break;
            }
            out.push_back(c);
        }
        out.append(width - out.size(), ' ');
        return out;
    };
    return field(b, 8) + field(e, 3);
}

bool FcbMatch(const std::string& t, const std::string& name) {
    std::string fcb = FcbTemplate(name);
    if (fcb.size() != 11 || t.size() != 11) return false;
    for (size_t i = 0; i < 11; ++i)
        if (t[i] != '?' && t[i] != fcb[i]) return false;
    return true;
}

}  // namespace sim
