#include "setup/safe_save.h"

#include "pc/pc.h"

namespace {

enum : uint16_t {
    kReadOnly = 0x01,
    kHidden = 0x02,
    kSystem = 0x04,
    kDirectory = 0x10,
    kJournalNames = 10,  // BASE.$J0 to BASE.$J9
};

// A journal, byte by byte:
//   0  8 bytes  kJournalMark
//   8 13 bytes  the file's name, NUL-padded
//  21  1 byte   kEndsWithRecord when the file holds nothing beyond the record
//  22  2 bytes  the record's size n, little-endian
//  24  n bytes  the record
//  24+n 2 bytes checksum of every byte before it (Fletcher-16)
const uint8_t kJournalMark[8] = {'Q', 'V', 'S', 'A', 'V', 'E', 'J', 0x1A};
enum : uint16_t {
    kMarkSize = 8,
    kNameAt = 8,
    kNameSize = 13,
    kFlagsAt = 21,
    kSizeAt = 22,
    kRecordAt = 24,
    kJournalOverhead = kRecordAt + 2,
    kLargestJournal = kLargestSavedRecord + kJournalOverhead,
};
enum : uint8_t { kEndsWithRecord = 1 };

// The journal being written, or the one being read back (one byte more than
// the largest, so that a longer file shows).
uint8_t journal[kLargestJournal + 1];
uint8_t repairFindData[pc::kFindDataSize];

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The name's base (up to its dot, at most 8 characters) with the extension
// "$J" and the digit.
void JournalName(const char* name, int16_t digit, char* out13) {
    int16_t n = 0;
    while (name[n] && name[n] != '.' && n < 8) {
        out13[n] = name[n];
        ++n;
    }
    out13[n++] = '.';
    out13[n++] = '$';
    out13[n++] = 'J';
    out13[n++] = char('0' + digit);
    out13[n] = 0;
}

// Both names have the same base, in any case.
bool SameBase(const char* a, const char* b) {
    int16_t n = 0;
    for (; a[n] && a[n] != '.' && b[n] && b[n] != '.'; ++n)
        if (Upper(a[n]) != Upper(b[n])) return false;
    return (a[n] == 0 || a[n] == '.') && (b[n] == 0 || b[n] == '.');
}

uint16_t Checksum(const uint8_t* bytes, uint16_t size) {
    uint16_t low = 0, high = 0;
    for (uint16_t i = 0; i < size; ++i) {
        low = uint16_t((low + bytes[i]) % 255);
        high = uint16_t((high + low) % 255);
    }
    return uint16_t(high << 8 | low);
}

bool WriteWhole(uint16_t handle, const uint8_t* bytes, uint16_t size) {
    pc::DosResult written = pc::DosWrite(handle, bytes, size);
    return written.ok && written.value == size;
}

// Creates a journal of a name nobody uses: create-new (DOS 3 and later) fails
// on an existing name instead of emptying the file; DOS 2 has no such call,
// and there a name that exists is passed over before the file is created.
bool CreateJournal(const char* name, char* journalName, uint16_t* handle) {
    bool createNew = (pc::DosVersion() & 0xFF) >= 3;
    for (int16_t digit = 0; digit < kJournalNames; ++digit) {
        JournalName(name, digit, journalName);
        pc::DosResult created;
        if (createNew) {
            created = pc::DosCreateNew(journalName, 0);
        } else {
            if (pc::DosGetAttributes(journalName).ok) continue;
            created = pc::DosCreate(journalName, 0);
        }
        if (created.ok) {
            *handle = created.value;
            return true;
        }
    }
    return false;
}

// Writes the journal of the record; false, with no journal left, when it
// cannot be written whole.
bool WriteJournal(const char* name, const uint8_t* record, uint16_t size, bool endsWithRecord,
                  char* journalName) {
    uint16_t handle;
    if (!CreateJournal(name, journalName, &handle)) return false;
    for (uint16_t k = 0; k < kMarkSize; ++k) journal[k] = kJournalMark[k];
    for (uint16_t k = 0; k < kNameSize; ++k) journal[kNameAt + k] = 0;
    for (uint16_t k = 0; k < kNameSize - 1 && name[k]; ++k) journal[kNameAt + k] = uint8_t(name[k]);
    journal[kFlagsAt] = endsWithRecord ? kEndsWithRecord : 0;
    journal[kSizeAt] = uint8_t(size);
    journal[kSizeAt + 1] = uint8_t(size >> 8);
    for (uint16_t k = 0; k < size; ++k) journal[kRecordAt + k] = record[k];
    uint16_t sum = Checksum(journal, uint16_t(kRecordAt + size));
    journal[kRecordAt + size] = uint8_t(sum);
    journal[kRecordAt + size + 1] = uint8_t(sum >> 8);

    bool ok = WriteWhole(handle, journal, uint16_t(kJournalOverhead + size));
    if (!pc::DosClose(handle).ok) ok = false;
    if (!ok) pc::DosDelete(journalName);
    return ok;
}

enum InPlace { kUntouched, kWritten, kBegun };

// The record at the start of the file, in place; with endsWithRecord the file
// is cut after it (a write of no bytes sets the file's end), and a missing
// file is created.  kUntouched when the file could not even be opened, or
// was missing and is so again: a file created here that cannot be written is
// removed, as an empty "Quorvex.CFG" would stop every later start.
InPlace WriteInPlace(const char* name, const uint8_t* record, uint16_t size, bool endsWithRecord) {
    pc::DosResult opened = pc::DosOpen(name, 2);
    bool created = false;
    if (!opened.ok && endsWithRecord && opened.value == pc::kDosFileNotFound) {
        opened = pc::DosCreate(name, 0);
        created = opened.ok;
    }
    if (!opened.ok) return kUntouched;
    bool ok = WriteWhole(opened.value, record, size);
    if (ok && endsWithRecord) ok = pc::DosWrite(opened.value, record, 0).ok;
    if (!pc::DosClose(opened.value).ok) ok = false;
    if (!ok && created && pc::DosDelete(name).ok) return kUntouched;
    return ok ? kWritten : kBegun;
}

// A name a journal may give as its file's: a plain name beside the journal,
// of the journal's own base, and not itself a journal's.
bool FitsJournal(const char* name, const char* journalName) {
    if (name[0] == 0) return false;
    const char* extension = nullptr;
    for (const char* p = name; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':' || *p == '*' || *p == '?') return false;
        if (*p == '.') extension = p + 1;
    }
    if (extension && extension[0] == '$' && Upper(extension[1]) == 'J') return false;
    return SameBase(name, journalName);
}

bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (Upper(*a) != Upper(*b)) return false;
    return *a == *b;
}

enum JournalState { kNotOurs, kIncomplete, kComplete };

// Reads the file of a journal's name into the journal buffer.  Ours when it
// begins with the mark, or with as much of it as was written before the
// save stopped; complete when it holds a whole record with its checksum.
// For a complete journal name receives the file's name and size the
// record's size.
JournalState ReadJournal(const char* journalName, char* name, uint16_t* size) {
    pc::DosResult opened = pc::DosOpen(journalName, 0);
    if (!opened.ok) return kNotOurs;
    pc::DosResult read = pc::DosRead(opened.value, journal, sizeof journal);
    pc::DosClose(opened.value);
    if (!read.ok) return kNotOurs;
    uint16_t length = read.value;
    for (uint16_t k = 0; k < kMarkSize && k < length; ++k)
        if (journal[k] != kJournalMark[k]) return kNotOurs;
    if (length < kJournalOverhead) return kIncomplete;
    *size = uint16_t(journal[kSizeAt] | journal[kSizeAt + 1] << 8);
    for (uint16_t k = 0; k < kNameSize; ++k) name[k] = char(journal[kNameAt + k]);
    // The size is checked before anything is read by it.
    if (*size > kLargestSavedRecord || length != kJournalOverhead + *size || name[kNameSize - 1] != 0)
        return kIncomplete;
    uint16_t sum = Checksum(journal, uint16_t(kRecordAt + *size));
    if (journal[kRecordAt + *size] != uint8_t(sum) || journal[kRecordAt + *size + 1] != uint8_t(sum >> 8))
        return kIncomplete;
    return kComplete;
}

// One file of a journal's name: ours is written into its file when complete,
// then removed; anything else is left alone.
void RepairJournal(const char* journalName) {
    char name[kNameSize];
    uint16_t size = 0;
    JournalState state = ReadJournal(journalName, name, &size);
    if (state == kNotOurs) return;
    if (state == kComplete && FitsJournal(name, journalName)) {
        bool endsWithRecord = (journal[kFlagsAt] & kEndsWithRecord) != 0;
        pc::DosResult attributes = pc::DosGetAttributes(name);
        // A file that cannot be written now keeps its journal for the next
        // try: the record is the user's last save.  A printer configuration
        // removed since (its save never removes it) is not brought back.
        if (attributes.ok && (attributes.value & (kReadOnly | kDirectory))) return;
        if ((attributes.ok || endsWithRecord) && WriteInPlace(name, journal + kRecordAt, size, endsWithRecord) != kWritten)
            return;
    }
    pc::DosDelete(journalName);
}

// Removes the complete journals of ours that name the file: each is a save
// of it that the last start could not finish (the file was read-only then,
// or could not be created).  The save about to begin supersedes them; left,
// one would be written over it at the next start.
void DropJournalsOf(const char* name) {
    char pattern[13];
    JournalName(name, 0, pattern);
    int16_t end = 0;
    while (pattern[end]) ++end;
    pattern[end - 1] = '?';
    pc::DosSetFindData(repairFindData);
    for (pc::DosResult found = pc::DosFindFirst(pattern, 0); found.ok; found = pc::DosFindNext()) {
        char journalName[13];
        for (uint16_t k = 0; k < 13; ++k) journalName[k] = char(repairFindData[pc::kFindName + k]);
        journalName[12] = 0;
        char named[kNameSize];
        uint16_t size = 0;
        if (ReadJournal(journalName, named, &size) == kComplete && SameName(named, name)) pc::DosDelete(journalName);
    }
}

uint32_t ClustersOf(uint32_t bytes, uint32_t clusterBytes) { return (bytes + clusterBytes - 1) / clusterBytes; }

// A file that grows by the save (a new printer configuration, still empty;
// the first "Quorvex.CFG") needs free clusters of its own: the journal is
// written only when the disk has room for both, so that it never takes the
// room the save itself needs.  A file that does not grow is rewritten in
// the clusters it has.
bool RoomForJournal(const char* name, uint16_t size, bool exists) {
    uint32_t had = 0;
    if (exists) {
        pc::DosSetFindData(repairFindData);
        if (!pc::DosFindFirst(name, kHidden | kSystem).ok) return true;
        had = uint32_t(repairFindData[pc::kFindSize]) | uint32_t(repairFindData[pc::kFindSize + 1]) << 8 |
              uint32_t(repairFindData[pc::kFindSize + 2]) << 16 | uint32_t(repairFindData[pc::kFindSize + 3]) << 24;
        if (had >= size) return true;
    }
    pc::DiskSpace space = pc::DosGetFreeSpace(0);
    uint32_t clusterBytes = uint32_t(space.sectorsPerCluster) * space.bytesPerSector;
    if (space.sectorsPerCluster == 0xFFFF || clusterBytes == 0) return true;
    uint32_t needed = ClustersOf(uint32_t(size) + kJournalOverhead, clusterBytes) + ClustersOf(size, clusterBytes) -
                      ClustersOf(had, clusterBytes);
    return space.freeClusters >= needed;
}

}  // namespace

bool ReplaceRecordFile(const char* name, const uint8_t* record, uint16_t size, bool keepTail) {
    if (size > kLargestSavedRecord) return false;
    pc::DosResult attributes = pc::DosGetAttributes(name);
    bool exists = attributes.ok;
    if (exists && (attributes.value & (kReadOnly | kDirectory))) return false;
    if (keepTail && !exists) return false;

    DropJournalsOf(name);
    char journalName[13];
    bool journalled = RoomForJournal(name, size, exists) && WriteJournal(name, record, size, !keepTail, journalName);
    InPlace written = WriteInPlace(name, record, size, !keepTail);
    if (journalled) {
        // A rewrite that began and failed leaves the journal, from which the
        // next start completes it; one that never touched the file leaves the
        // old file, and the journal goes.
        if (written == kBegun) return false;
        pc::DosDelete(journalName);
    }
    return written == kWritten;
}

void RepairInterruptedSaves() {
    pc::DosSetFindData(repairFindData);
    pc::DosResult found = pc::DosFindFirst("*.$J?", 0);
    while (found.ok) {
        char journalName[13];
        for (uint16_t k = 0; k < 13; ++k) journalName[k] = char(repairFindData[pc::kFindName + k]);
        journalName[12] = 0;
        RepairJournal(journalName);
        found = pc::DosFindNext();
    }
}
