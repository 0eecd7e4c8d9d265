// qvdrv's two conversions: a printer configuration record (NAME.DRV, 1613
// bytes and whatever the file holds beyond them) or the main configuration
// record ("Quorvex.CFG", 186 bytes) to a text a person can read and edit, and
// such a text back to the exact bytes.  The records' layouts, the key names
// and both escape-sequence notations are QVSETUP's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvdrv {

// A fault in a text: its line and column (both from 1) and what is wrong.
struct Fault {
    int line;
    int column;
    std::string message;
};

// True when bytes is a record qvdrv reads: 186 bytes (the main
// configuration) or 1613 bytes or more (a printer configuration).
bool IsRecordSize(size_t size);

// The text of a record of either size, its sequences in the Ledgerly
// notation when ledgerly is set, else in the 1-2-3 notation.  Every byte of
// the record is in it, so that Build gives back the same bytes: a value
// QVSETUP would not write is on a line that begins with "carry", after a
// comment that says what is odd about it.  Empty when
// the size is none of a record's.
std::string Dump(const std::vector<uint8_t>& bytes, bool ledgerly);

// The record a text must hold: either, or the one its file is for.
enum class Kind { kAny, kMain, kPrinter };

// Reads a text back into the bytes of its record.  A text that does not name
// its notation is read in the Ledgerly notation when ledgerly is set.  The
// text is held to the rules of a record QVSETUP writes; a value outside them
// is taken only from a line that begins with "carry" (as Dump writes it).  A
// text of the other record than wanted is a fault.  True with *bytes; false
// with every fault found, in the order of the text.
bool Build(const std::string& text, bool ledgerly, std::vector<uint8_t>* bytes, std::vector<Fault>* faults,
           Kind wanted = Kind::kAny);

}  // namespace qvdrv
