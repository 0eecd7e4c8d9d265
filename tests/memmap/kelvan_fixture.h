// Shared set-up of the memory map utility's tests: a fresh simulated PC with
// a machine builder, the utility's tables cleared, and the pieces of the
// report that every run prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "memmap/kelvan.h"
#include "pc/sim/builder.h"
#include "pc/sim/machine.h"
#include "tests/support/same_text.h"

namespace kelvan_test {

// n single horizontal lines of code page 437.
inline std::string Rule(size_t n) { return std::string(n, '\xC4'); }

// Banner and DOS version line.
inline std::string Opening(const std::string& version = "5.0") {
    return "\nKELVAN Memory Map Utility  Version 1.00\nCopyright (C) 1993 Quorvex Software\nDos Version - " +
           version + "\n";
}

// text padded with spaces to width (a longer one is left whole).
inline std::string Padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The headings and the rule line under them.
inline std::string TableTop() {
    return "\n" + Padded("Program Name", kNameWidth) + "  Location   Size             Interrupt Vectors Used\n" +
           Rule(kNameWidth) + "  " + Rule(8) + "  " + Rule(6) + "  " + Rule(kVectorsRule) + "\n";
}

// The rule line before the last row.
inline std::string LastRule() { return "\n" + Rule(kLastRule); }

// One row of the program table, without the newline that begins it: the
// name in its column, the location in four hexadecimal digits, the size in
// six columns, and the vectors as they are listed ("08 1C", each printed
// with a space after it).
inline std::string Row(const std::string& name, unsigned location, unsigned bytes, const std::string& vectors = "") {
    char middle[32];
    std::snprintf(middle, sizeof middle, "    %04X    %6u  ", location, bytes);
    return Padded(name, kNameWidth) + middle + (vectors.empty() ? "" : vectors + " ");
}

// The start of a continuation line of the vectors column.
inline std::string VectorIndent() { return std::string(kVectorColumn, ' '); }

// The name column of the program rows, in order (names trimmed).
inline std::vector<std::string> Names(const std::string& report) {
    std::vector<std::string> names;
    size_t start = report.find(TableTop());
    if (start == std::string::npos) return names;
    size_t pos = start + TableTop().size();
    size_t stop = report.find("\n\n* Expanded", pos);
    if (stop == std::string::npos) stop = report.find("\nError reading", pos);
    if (stop == std::string::npos) stop = report.size();
    std::string body = report.substr(pos, stop - pos);
    size_t p = 0;
    while (p < body.size()) {
        size_t e = body.find('\n', p);
        if (e == std::string::npos) e = body.size();
        std::string line = body.substr(p, e - p);
        p = e + 1;
        if (line.empty() || line[0] == '\xC4' || line[0] == ' ') continue;
        // The name ends where the location's four spaces begin.
        size_t end = line.find("    ");
        names.push_back(line.substr(0, end == std::string::npos ? line.size() : end));
    }
    return names;
}

class KelvanTest : public ::testing::Test {
protected:
    sim::Machine m;
    sim::MachineBuilder b{m};

    void SetUp() override { ResetKelvan(); }

    // The whole report of one run on the machine as built.
    std::string Report() {
        m.console.clear();
        int status = sim::Run([] { return KelvanMain(); });
        EXPECT_EQ(status, 0);
        return m.console;
    }

    // The system's block (owner 0008h) and the shell, as every arena starts.
    void SystemAndShell(uint16_t systemParagraphs = 0x0100) {
        b.Block(0x0008, systemParagraphs);
        shell = b.ProgramEnvironmentAfter("C:\\COMMAND.COM", 0x00A0, {"COMSPEC=C:\\COMMAND.COM"});
    }
    // The utility itself last, with its environment, and free memory above.
    void UtilityAndEnd(uint16_t paragraphs = 0x0400) {
        utility = b.Program("C:\\QV\\KELVAN.EXE", paragraphs, {"PATH=C:\\DOS"});
        b.End();
    }

    sim::BuiltProgram shell;
    sim::BuiltProgram utility;
};

}  // namespace kelvan_test
