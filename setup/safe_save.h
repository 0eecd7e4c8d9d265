// Writing a record file so that a save never costs the user the file he had,
// whenever it is stopped, on a full disk too, and touches no file but its own.
//
// The new content first goes into a journal beside the file: "BASE.$J0" (or
// the first of "BASE.$J0" to "BASE.$J9" that is free: an existing file of
// such a name is never opened for writing).  The journal holds a mark that
// makes it ours, the file's name, the order of the save among the saves of
// that file, the new content, the old content as the file held it, and a
// checksum; it is committed to the disk before the file is touched.  Then
// the file itself is rewritten in place (opened for reading and writing, the
// content written at its start), so that it keeps its attributes, its place
// on the disk and, on the host, its permissions, owner, links and holes; it
// is committed, and the journal goes.
//
// A save that fails puts the old content back from the journal (or from
// memory when it had none) and removes the journal, so that nothing finishes
// later a save the user was told had failed.  Only a save stopped without a
// word (a power cut, a kill) is finished by RepairInterruptedSaves, and only
// with proof: a journal of ours, whole, the only one of its file, naming a
// file a save writes (Quorvex.CFG, a NAME.DRV), which can be removed
// afterwards, while the file still holds the old content, the new one or the
// two met at one cut.  A journal is first renamed to "BASE.$K0".."$K9" (the
// same digit), which shows it can be removed, then the file is written, then
// the journal goes.  Any other journal of ours is left as it is and noted
// (SaveNoteCount) for the program to tell the user; a journal cut short,
// which a save stopped before it touched its file leaves, is removed.  A
// file of a journal's name that does not begin as ours is somebody else's
// and is left alone.
//
// When no journal can be written (a full disk, every name taken, a journal
// of the file's that cannot be removed) the record is rewritten in place
// without one: that needs no free space for an existing file, and a save
// that can be done is never refused.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Writes the size bytes of record at the start of the file `name` (in the
// current directory, 8.3).  With keepTail the file must already be there, and
// the bytes it holds beyond the first size stay as they are; without it the
// file is created when missing and holds exactly the record afterwards.  A
// read-only file or a directory is never written.  True when the file holds
// the new record; false when it was not written, the file then as it was.
bool ReplaceRecordFile(const char* name, const uint8_t* record, uint16_t size, bool keepTail);

// The same for a file that is to hold exactly the record and then tailSize
// bytes of tail, under the same protocol; the tail is journalled too, so a
// save that finds no room for its journal is refused, the file as it was.
bool ReplaceRecordAndTail(const char* name, const uint8_t* record, uint16_t size, const uint8_t* tail,
                          uint32_t tailSize);

// Finishes, with proof, the saves that were stopped part-way in the current
// directory; notes the journals it leaves.
void RepairInterruptedSaves();

// How many journals of ours in the current directory name the file (a read:
// nothing is changed).
int16_t UnfinishedSavesOf(const char* name);

// The journals RepairInterruptedSaves has left since the program started,
// each once: its 8.3 name and why it was left, in plain words ("because ...").
int16_t SaveNoteCount();
void ForgetSaveNotes();  // at a program's start
const char* SaveNoteJournal(int16_t i);
const char* SaveNoteReason(int16_t i);

// A file the program has created and not yet finished (a new printer
// configuration, still empty): the program's own end through a fatal error
// removes it (RemoveUnfinishedFile), and so does, on the host, a signal that
// ends the program (pc/sim).  nullptr: none.
void SetUnfinishedFile(const char* name);
void RemoveUnfinishedFile();

// The largest record ReplaceRecordFile takes (a printer configuration).
enum : uint16_t { kLargestSavedRecord = 1613 };
