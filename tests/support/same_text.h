// Comparison of long multi-line texts (a report, a console) that names the
// first line where they part, instead of printing both texts whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace testing_support {

// A line with its control characters (CR, BEL, ...) as \xNN, so that they show.
inline std::string VisibleLine(const std::string& line) {
    std::string out;
    for (unsigned char c : line) {
        if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += char(c);
        }
    }
    return out;
}

// For EXPECT_PRED_FORMAT2: equal texts pass; otherwise the failure gives the
// number of the first line that differs (from 1), that line of each text, and
// the line counts.
inline ::testing::AssertionResult SameText(const char* gotExpr, const char* wantExpr, const std::string& got,
                                           const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    size_t start = 0;
    int line = 1;
    for (;;) {
        size_t gotEnd = got.find('\n', start);
        size_t wantEnd = want.find('\n', start);
        std::string g = got.substr(start, gotEnd == std::string::npos ? std::string::npos : gotEnd - start);
        std::string w = want.substr(start, wantEnd == std::string::npos ? std::string::npos : wantEnd - start);
        bool gotLast = gotEnd == std::string::npos, wantLast = wantEnd == std::string::npos;
        if (g != w || gotLast != wantLast) {
            auto count = [](const std::string& s) { return 1 + std::count(s.begin(), s.end(), '\n'); };
            return ::testing::AssertionFailure()
                   << gotExpr << " and " << wantExpr << " differ first on line " << line << ":\n"
                   << "  got  |" << VisibleLine(g) << "|"
                   << (gotLast ? " (its last line)" : "") << "\n"
                   << "  want |" << VisibleLine(w) << "|" << (wantLast ? " (its last line)" : "") << "\n"
                   << "  (" << count(got) << " lines against " << count(want) << ")";
        }
        start = gotEnd + 1;
        ++line;
    }
}

}  // namespace testing_support

// EXPECT_EQ for long texts: names the first line that differs.
#define EXPECT_SAME_TEXT(got, want) EXPECT_PRED_FORMAT2(::testing_support::SameText, got, want)
