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

// The lowest segment from which a chain of 'M' blocks reaches a 'Z' block
// that ends at the top of conventional memory as the BIOS data area gives it
// (the word at 0040:0013, in KiB); -1 when there is none.
int FindFirstMcb(const sim::Machine& m);

// Points the list of lists at a word holding firstMcb, leaving the image's
// bytes alone when a word of that value exists in it.
void SetFirstMcb(sim::Machine& m, uint16_t firstMcb);

// The segment of vector 67h when the 8 bytes at its offset 000Ah name an EMS
// driver ("EMMXXXX0"); -1 otherwise.
int EmsDriverInImage(const sim::Machine& m);

// The whole program: arguments without the program name; the report goes to
// out, messages to err.  Returns the exit status.
int Run(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace kelvan_host
