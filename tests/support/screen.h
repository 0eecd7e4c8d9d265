// Test helpers that show the simulated PC's screen as text.
#pragma once

#include <string>
#include <vector>

#include "pc/sim/machine.h"

namespace testing_support {

// Row r of video memory as UTF-8 glyphs (80 of them), or columns [from, to).
std::string ScreenRow(const sim::Machine& m, int row, int from = 0, int to = 80);
// The whole screen: 25 rows joined with newlines.
std::string ScreenText(const sim::Machine& m);
// Attributes of a row as two hex digits per cell separated by spaces.
std::string AttrRow(const sim::Machine& m, int row, int from = 0, int to = 80);
// The screen followed by an attribute map, for failure messages.
std::string ScreenDump(const sim::Machine& m);
// A row with its trailing spaces removed.
std::string Trimmed(const std::string& utf8Row);
// UTF-8 text of code page 437 bytes.
std::string Cp437(const std::string& bytes);

}  // namespace testing_support
