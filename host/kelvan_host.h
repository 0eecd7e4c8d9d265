// The host side of kelvan: the built-in sample PC, memory dumps read back into
// the simulated PC, and the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/sim/machine.h"

namespace kelvan_host {

// A believable DOS 5 machine: the system's block, COMMAND.COM, the resident
// spooler with its environment released, Zindle and a module of its table,
// a mouse driver and a keyboard program with their vectors, an IRET vector,
// an EMS driver with two handles, and KELVAN itself last.
void BuildSamplePc(sim::Machine& m);

// Puts a raw memory dump (starting at address 0) into m; the rest of memory
// is zero and no EMS driver answers.  An empty result means success, else the
// reason it failed.
std::string LoadImage(sim::Machine& m, const std::vector<uint8_t>& image);

// The lowest segment from which a whole chain of arena headers ('M' blocks up
// to a 'Z' block, all inside the first megabyte) covers conventional memory
// to its top as the BIOS data area gives it (the word at 0040:0013, in KiB):
// one of its blocks ends at the top, or one paragraph below it where DOS 5
// and later keep the header that links on to the upper memory blocks.  A
// chain has at least two blocks before its 'Z' (the report's two fixed rows)
// and all its headers inside the dump's first imageSize bytes.  -1 when
// there is none.
int FindFirstMcb(const sim::Machine& m, uint32_t imageSize = sim::Machine::kMemorySize);

// Where the arena of a dump starts, and how that was found.
struct ArenaStart {
    int firstMcb = -1;         // the first arena header; -1: none found
    uint32_t listOfLists = 0;  // the address of DOS's list of lists it came from; 0: FindFirstMcb's
    std::vector<uint16_t> others;  // first headers of the other plausible chains
    uint8_t dosMajor = 0;          // 2 or 3: the list is laid out as DOS 2's or DOS 3.0's
    // When no chain is taken because DOS's own goes on beyond the end of the
    // dump: the header there, the chain's first header and its list of lists.
    int cutAt = -1;
    uint16_t cutFrom = 0;
    uint32_t cutListOfLists = 0;
};

// DOS's own answer when the dump holds it: a list of lists (found by the NUL
// device's header inside it, at the place DOS 2, 3.0 or 3.1 and later keep
// it) whose word at offset -2 starts a whole chain; of several, the first
// whose chain covers conventional memory.  When the chains of the lists in
// the dump run on beyond its end (imageSize bytes), none (cutAt says where).
// Otherwise FindFirstMcb.
ArenaStart FindArenaStart(const sim::Machine& m, uint32_t imageSize = sim::Machine::kMemorySize);

// Points the list of lists at the address of the one in the dump.
void UseListOfLists(sim::Machine& m, uint32_t listOfLists);

// Points the list of lists at a word holding firstMcb, leaving the image's
// bytes alone when a word of that value exists in it.
void SetFirstMcb(sim::Machine& m, uint16_t firstMcb);

// The segment of vector 67h when the 8 bytes at its offset 000Ah name an EMS
// driver ("EMMXXXX0"); -1 otherwise.
int EmsDriverInImage(const sim::Machine& m);

// Where the program's output goes, and the locale's character set.
struct Console {
    bool errIsTerminal = false;
    bool utf8 = false;        // the locale's codeset is UTF-8
    // The report as host text in the locale's character set (ForTerminal),
    // wherever it goes: what the program writes.  When clear, the report as
    // KELVAN wrote it on the simulated PC (code page 437, line feeds), for
    // callers that compare it; "--charset dos" gives DOS's bytes either way.
    bool localeText = false;
};

// The report's code page 437 bytes as host text: in UTF-8 each byte as its
// glyph (the rules as box drawing, a control byte such as 1Bh as its glyph,
// 7Fh as a house), otherwise in ASCII with '-' for the rule and '?' for every
// other byte outside 20h-7Eh.  Only the line feed passes as it is.
std::string ForTerminal(const std::string& dosText, bool utf8);

// A message for a terminal: every control byte but the line feed, 7Fh and
// the C1 controls (in UTF-8 also a byte of no well-formed character) written
// out as \xNN, so that a file name cannot reach the terminal as a control
// sequence.  Other bytes stay (the host's names are the terminal's).
std::string MessageForTerminal(const std::string& message, bool utf8 = true);

// The whole program: arguments without the program name; the report goes to
// out, messages to err, each as the console takes it (see --charset).
// Returns the exit status.
int Run(const std::vector<std::string>& args, std::string& out, std::string& err, const Console& console = {});

}  // namespace kelvan_host
