// Writing a record file so that a save never costs the user the file he had,
// whenever it is stopped, on a full disk too, and touches no file but its own.
//
// The new record first goes into a journal beside the file: "BASE.$J0" (or
// the first of "BASE.$J0" to "BASE.$J9" that is free: an existing file of
// such a name is never opened for writing), holding a mark that makes it
// ours, the file's name, the record and a checksum.  Then the file itself is
// rewritten in place (opened for reading and writing, the record written at
// its start), so that it keeps its attributes, its place on the disk and, on
// the host, its permissions, owner, links and holes; then the journal goes.
//
// A save stopped at any point leaves either the old file and at most a
// journal, or a file half rewritten and a complete journal.
// RepairInterruptedSaves settles both: a complete journal is written into its
// file again and removed, an incomplete one is removed.  A file of a
// journal's name that does not begin as ours is somebody else's and is left
// alone.
//
// When no journal can be written (a full disk, every name taken) the file is
// rewritten in place without one: that needs no free space for an existing
// file, and a save that can be done is never refused.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Writes the size bytes of record at the start of the file `name` (in the
// current directory, 8.3).  With keepTail the file must already be there, and
// the bytes it holds beyond the first size stay as they are; without it the
// file is created when missing and holds exactly the record afterwards.  A
// read-only file or a directory is never written.  True when the file holds
// the new record; false when it could not be written.
bool ReplaceRecordFile(const char* name, const uint8_t* record, uint16_t size, bool keepTail);

// Finishes or drops what saves stopped part-way left in the current directory.
void RepairInterruptedSaves();

// The largest record ReplaceRecordFile takes (a printer configuration).
enum : uint16_t { kLargestSavedRecord = 1613 };
