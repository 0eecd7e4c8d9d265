/*
 * Turns the simulated PC's text screen into strings that tests can compare or print when they
 * fail. Each call reads the cells as they are at that moment. Glyphs come from ScreenRow, on which
 * both the plain screen text and the dump are built. The dump then walks the cells a second time
 * for their attributes, since glyphs alone would hide a wrong colour.
 */
#include "tests/support/screen.h"

#include <cstdio>

namespace testing_support {

std::string ScreenRow(const sim::Machine& m, int row, int from, int to) {
    std::string s;
    for (int c = from; c < to; ++c) s += sim::Cp437ToUtf8(m.CellChar(row, c));
    return s;
}

std::string ScreenText(const sim::Machine& m) {
    std::string s;
    for (int r = 0; r < 25; ++r) s += ScreenRow(m, r) + (r < 24 ? "\n" : "");
    return s;
}

std::string AttrRow(const sim::Machine& m, int row, int from, int to) {
    std::string s;
    char buf[4];
    for (int c = from; c < to; ++c) {
        std::snprintf(buf, sizeof buf, "%02X", m.CellAttr(row, c));
        if (c > from) s += ' ';
        s += buf;
    }
    return s;
}

std::string ScreenDump(const sim::Machine& m) {
    std::string s = "\n+--------------------------------------------------------------------------------+\n";
    for (int r = 0; r < 25; ++r) s += "|" + ScreenRow(m, r) + "| " + std::to_string(r) + "\n";
    s += "+--------------------------------------------------------------------------------+\n";
    // Attributes: one letter per distinct attribute, with a legend.
    std::string legend;
    // An attribute's index here, its order of first appearance, picks its letter: 0 gives a, 25 z,
    // 26 A, 51 Z, and from 52 on they share #. The legend loop must keep the same mapping as the
    // map.
    std::vector<int> seen;
    for (int r = 0; r < 25; ++r) {
        s += "|";
        for (int c = 0; c < 80; ++c) {
            int a = m.CellAttr(r, c);
            size_t i = 0;
            while (i < seen.size() && seen[i] != a) ++i;
            if (i == seen.size()) seen.push_back(a);
            s += char(i < 26 ? 'a' + i : i < 52 ? 'A' + i - 26 : '#');
        }
        s += "|\n";
    }
    char buf[16];
    for (size_t i = 0; i < seen.size(); ++i) {
        std::snprintf(buf, sizeof buf, " %c=%02X", char(i < 26 ? 'a' + i : i < 52 ? 'A' + i - 26 : '#'), seen[i]);
        s += buf;
    }
    char cur[64];
    std::snprintf(cur, sizeof cur, "\ncursor %d,%d shape %02X-%02X\n", m.CursorRow(), m.CursorColumn(),
                  m.cursorStart(), m.cursorEnd());
    return s + cur;
}

std::string Trimmed(const std::string& row) {
    std::string s = row;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Cp437(const std::string& bytes) {
    std::string s;
    // As an unsigned char, byte C4h is passed as 196, not as a negative number where char is
    // signed.
    for (unsigned char c : bytes) s += sim::Cp437ToUtf8(c);
    return s;
}

}  // namespace testing_support
