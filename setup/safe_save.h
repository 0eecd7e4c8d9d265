// Writing a record file so that a failure never costs the user the file he
// had.  The record goes into a new file beside the old one, "NAME.$$$"; only
// when that file is complete is the old one moved aside as "NAME.$$B", the
// new one given its name and the old one removed.  Until the new file has the
// name, the old file is untouched; if renaming fails, the old one is put back.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Replaces the file `name` (in the current directory, 8.3) by the size bytes
// of record.  With keepTail the file must already be there, and the bytes it
// holds beyond the first size follow the record in the new file, as they did
// in the old one.  A read-only file is never replaced.  True when the file
// holds the new content; false when it could not be done, with the file and
// the directory as they were (a new file that was begun is removed).
bool ReplaceRecordFile(const char* name, const uint8_t* record, uint16_t size, bool keepTail);
