#include "setup/safe_save.h"

#include "pc/pc.h"
#include "setup/printer/printer_config.h"

namespace {

enum : uint16_t {
    kReadOnly = 0x01,
    kHidden = 0x02,
    kSystem = 0x04,
    kDirectory = 0x10,
    kJournalNames = 10,  // BASE.$J0 to BASE.$J9
    kChunk = 512,        // the piece a journal is read and copied by
    kMainRecordSize = 186,
};

// A journal, byte by byte (numbers little-endian):
//   0  8 bytes  kJournalMark
//   8 13 bytes  the file's name, NUL-padded
//  21  1 byte   flags (kCut, kOldAbsent, kUndo)
//  22  2 bytes  the record's size: 186 (Quorvex.CFG) or 1613 (NAME.DRV)
//  24  4 bytes  the save's order among the saves of the file: one more than
//               the highest of the journals of the file it found
//  28  4 bytes  the old file's length (0 when it had none)
//  32  4 bytes  the span: how many bytes the save writes from the start
//  36           the new content, span bytes
//               the old content: the old file's first span bytes (all of
//               it with kCut), as many as it had
//               a checksum of every byte before it (Adler-32), with kUndo
//               taken as clear
// kCut: the file ends after the new content; otherwise what lies beyond the
// span stays.  kUndo: the save failed and said so; what it began is to be
// undone, not finished.  It is set in place, the one byte rewritten, when a
// failed save cannot put the old content back at once.
const uint8_t kJournalMark[8] = {'Q', 'V', 'J', 'O', 'U', 'R', 'N', 0x1A};
// Journals of the program's earlier versions (the new record only).
const uint8_t kEarlierMark[8] = {'Q', 'V', 'S', 'A', 'V', 'E', 'J', 0x1A};
enum : uint16_t {
    kMarkSize = 8,
    kNameAt = 8,
    kNameSize = 13,
    kFlagsAt = 21,
    kRecordSizeAt = 22,
    kOrderAt = 24,
    kOldLengthAt = 28,
    kSpanAt = 32,
    kHeaderSize = 36,
    kSumSize = 4,
};
enum : uint8_t { kCut = 1, kOldAbsent = 2, kUndo = 4 };

uint8_t header[kHeaderSize];
uint8_t chunk[kChunk];
uint8_t otherChunk[kChunk];
// The old record of the file being saved, for a save that has no journal.
uint8_t oldRecord[kLargestSavedRecord];
uint8_t repairFindData[pc::kFindDataSize];

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(uint8_t* p, uint32_t v) {
    for (int16_t k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}
uint32_t Smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

struct Adler {
    uint32_t a = 1, b = 0;
    void Add(const uint8_t* bytes, uint16_t size) {
        for (uint16_t i = 0; i < size; ++i) {
            a += bytes[i];
            if (a >= 65521) a -= 65521;
            b += a;
            if (b >= 65521) b -= 65521;
        }
    }
    uint32_t Value() const { return b << 16 | a; }
};

// The header as the checksum takes it: kUndo clear.
void AddHeader(Adler* sum, const uint8_t* h) {
    uint8_t flags = h[kFlagsAt];
    uint8_t copy[kHeaderSize];
    for (uint16_t k = 0; k < kHeaderSize; ++k) copy[k] = h[k];
    copy[kFlagsAt] = uint8_t(flags & ~kUndo);
    sum->Add(copy, kHeaderSize);
}

bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (Upper(*a) != Upper(*b)) return false;
    return *a == *b;
}

void CopyName(char* to, const char* from) {
    int16_t n = 0;
    for (; from[n] && n < kNameSize - 1; ++n) to[n] = from[n];
    to[n] = 0;
}

// The name's base (up to its dot, at most 8 characters) with the extension
// "$", the letter and the digit.
void JournalName(const char* name, char letter, int16_t digit, char* out13) {
    int16_t n = 0;
    while (name[n] && name[n] != '.' && n < 8) {
        out13[n] = name[n];
        ++n;
    }
    out13[n++] = '.';
    out13[n++] = '$';
    out13[n++] = letter;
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

bool WriteWhole(uint16_t handle, const uint8_t* bytes, uint16_t size) {
    pc::DosResult written = pc::DosWrite(handle, bytes, size);
    return written.ok && written.value == size;
}

bool ReadWhole(uint16_t handle, uint8_t* bytes, uint16_t size) {
    pc::DosResult read = pc::DosRead(handle, bytes, size);
    return read.ok && read.value == size;
}

bool SeekTo(uint16_t handle, uint32_t at) {
    uint32_t position = 0;
    return pc::DosSeek(handle, 0, int32_t(at), &position).ok && position == at;
}

bool LengthOf(uint16_t handle, uint32_t* length) {
    return pc::DosSeek(handle, 2, 0, length).ok && SeekTo(handle, 0);
}

// The file ends at `at` (a write of no bytes sets the end).
bool SetEnd(uint16_t handle, uint32_t at) { return SeekTo(handle, at) && pc::DosWrite(handle, chunk, 0).ok; }

// Committed and closed; false when either fails.
bool CommitAndClose(uint16_t handle) {
    bool ok = pc::DosCommit(handle).ok;
    if (!pc::DosClose(handle).ok) ok = false;
    return ok;
}

// ---- what a save writes

// The bytes a save puts at the file's start: the record, then the tail.
struct Content {
    const uint8_t* record;
    uint16_t size;
    const uint8_t* tail;
    uint32_t tailSize;
    uint32_t Span() const { return uint32_t(size) + tailSize; }
};

// Writes the content at the handle's position; sum, when given, takes it.
bool WriteContent(uint16_t handle, const Content& c, Adler* sum) {
    if (!WriteWhole(handle, c.record, c.size)) return false;
    if (sum) sum->Add(c.record, c.size);
    for (uint32_t done = 0; done < c.tailSize;) {
        uint16_t part = uint16_t(Smaller(c.tailSize - done, 32768));
        if (!WriteWhole(handle, c.tail + done, part)) return false;
        if (sum) sum->Add(c.tail + done, part);
        done += part;
    }
    return true;
}

// Copies count bytes from one handle's position to the other's; sum, when
// given, takes them.
bool CopyBytes(uint16_t from, uint16_t to, uint32_t count, Adler* sum) {
    for (uint32_t done = 0; done < count;) {
        uint16_t part = uint16_t(Smaller(count - done, kChunk));
        if (!ReadWhole(from, chunk, part) || !WriteWhole(to, chunk, part)) return false;
        if (sum) sum->Add(chunk, part);
        done += part;
    }
    return true;
}

bool MayBeThere(const char* journalName);

// Creates a journal of a name nobody uses: create-new (DOS 3 and later) fails
// on an existing name instead of emptying the file; DOS 2 has no such call,
// and there a name that exists is passed over before the file is created.
bool CreateJournal(const char* name, char* journalName, uint16_t* handle) {
    bool createNew = (pc::DosVersion() & 0xFF) >= 3;
    for (int16_t digit = 0; digit < kJournalNames; ++digit) {
        JournalName(name, 'J', digit, journalName);
        char claimed[13];
        JournalName(name, 'K', digit, claimed);
        // A digit whose claimed name is taken is passed over: the journal
        // could not be claimed under it.  (The search of the journals just
        // made shows most names free without a look.)
        if (MayBeThere(claimed) && pc::DosGetAttributes(claimed).ok) continue;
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

// What a save knows of the file before it writes.
struct Before {
    bool exists;
    uint32_t length;   // 0 when it does not exist
    uint32_t kept;     // how many of its bytes the journal keeps
    uint16_t handle;   // open for reading and writing from before the journal is written
    bool open;
};

// Writes the journal of the save, committed to the disk; false, with no
// journal left, when it cannot be written whole.
bool WriteJournal(const char* name, const Content& c, bool cut, uint32_t order, Before* old, char* journalName) {
    uint16_t handle;
    if (!CreateJournal(name, journalName, &handle)) return false;
    for (uint16_t k = 0; k < kMarkSize; ++k) header[k] = kJournalMark[k];
    for (uint16_t k = 0; k < kNameSize; ++k) header[kNameAt + k] = 0;
    for (uint16_t k = 0; k < kNameSize - 1 && name[k]; ++k) header[kNameAt + k] = uint8_t(name[k]);
    header[kFlagsAt] = uint8_t((cut ? kCut : 0) | (old->exists ? 0 : kOldAbsent));
    header[kRecordSizeAt] = uint8_t(c.size);
    header[kRecordSizeAt + 1] = uint8_t(c.size >> 8);
    Put32(header + kOrderAt, order);
    Put32(header + kOldLengthAt, old->length);
    Put32(header + kSpanAt, c.Span());
    Adler sum;
    AddHeader(&sum, header);
    bool ok = WriteWhole(handle, header, kHeaderSize) && WriteContent(handle, c, &sum);
    if (ok && old->kept) ok = SeekTo(old->handle, 0) && CopyBytes(old->handle, handle, old->kept, &sum);
    uint8_t value[kSumSize];
    Put32(value, sum.Value());
    if (ok) ok = WriteWhole(handle, value, kSumSize);
    if (!CommitAndClose(handle)) ok = false;
    if (!ok) pc::DosDelete(journalName);
    return ok;
}

uint32_t JournalSize(uint32_t span, uint32_t kept) { return kHeaderSize + span + kept + kSumSize; }

enum InPlace { kUntouched, kWritten, kBegun };

// The content at the start of the file, in place, through handle (the file
// open for reading and writing, closed here) or, when null, the file opened
// now; with cut the file ends after it, and a missing file is created
// (*created says so).  kUntouched when the file could not even be opened.
InPlace WriteInPlace(const char* name, const Content& c, bool cut, const uint16_t* handle, bool* created) {
    *created = false;
    uint16_t file;
    if (handle) {
        file = *handle;
        if (!SeekTo(file, 0)) {
            pc::DosClose(file);
            return kUntouched;
        }
    } else {
        pc::DosResult opened = pc::DosOpen(name, 2);
        if (!opened.ok && cut && opened.value == pc::kDosFileNotFound) {
            opened = pc::DosCreate(name, 0);
            *created = opened.ok;
        }
        if (!opened.ok) return kUntouched;
        file = opened.value;
    }
    bool ok = WriteContent(file, c, nullptr);
    if (ok && cut) ok = pc::DosWrite(file, chunk, 0).ok;
    if (!CommitAndClose(file)) ok = false;
    return ok ? kWritten : kBegun;
}

// ---- reading a journal

enum JournalState {
    kNotOurs,     // no mark of ours: somebody else's file
    kCutShort,    // ours, shorter than it says: its save never touched the file
    kDamaged,     // ours, whole in length but not as a save writes it
    kEarlier,     // a journal of an earlier version
    kWhole,       // ours, whole, its checksum right
};

struct Journal {
    char name[13];      // the journal's own name
    char file[13];      // the file it names
    JournalState state;
    uint8_t flags;
    uint16_t recordSize;
    uint32_t order, oldLength, span, kept;
};

uint32_t KeptOf(uint8_t flags, uint32_t oldLength, uint32_t span) {
    return (flags & kCut) ? oldLength : Smaller(oldLength, span);
}

// Reads the journal's header and checks it whole.
void ReadJournal(const char* journalName, Journal* j) {
    CopyName(j->name, journalName);
    j->file[0] = 0;
    j->state = kNotOurs;
    pc::DosResult opened = pc::DosOpen(journalName, 0);
    if (!opened.ok) return;
    uint16_t h = opened.value;
    uint32_t length = 0;
    pc::DosResult read = {false, 0};
    if (LengthOf(h, &length)) read = pc::DosRead(h, header, kHeaderSize);
    if (!read.ok) {
        pc::DosClose(h);
        return;
    }
    uint16_t got = read.value;
    bool ours = true, earlier = true;
    for (uint16_t k = 0; k < kMarkSize; ++k) {
        if (k < got && header[k] != kJournalMark[k]) ours = false;
        if (k < got && header[k] != kEarlierMark[k]) earlier = false;
    }
    if (!ours) {
        pc::DosClose(h);
        if (earlier && got >= kMarkSize) j->state = kEarlier;
        return;
    }
    j->state = kCutShort;
    if (got < kHeaderSize) {
        pc::DosClose(h);
        return;
    }
    for (uint16_t k = 0; k < kNameSize; ++k) j->file[k] = char(header[kNameAt + k]);
    j->file[kNameSize - 1] = 0;
    j->flags = header[kFlagsAt];
    j->recordSize = uint16_t(header[kRecordSizeAt] | header[kRecordSizeAt + 1] << 8);
    j->order = Get32(header + kOrderAt);
    j->oldLength = Get32(header + kOldLengthAt);
    j->span = Get32(header + kSpanAt);
    j->kept = KeptOf(j->flags, j->oldLength, j->span);
    // The sizes are checked before anything is read by them: a header no
    // save writes is no journal cut short.
    bool mainRecord = j->recordSize == kMainRecordSize && j->span == kMainRecordSize;
    bool printerRecord = j->recordSize == kLargestSavedRecord && j->span >= kLargestSavedRecord;
    if ((!mainRecord && !printerRecord) || j->span > 0x7FFFFFF || j->oldLength > 0x7FFFFFF) {
        pc::DosClose(h);
        j->state = kDamaged;
        return;
    }
    uint32_t expected = JournalSize(j->span, j->kept);
    if (length < expected) {
        pc::DosClose(h);
        return;
    }
    Adler sum;
    AddHeader(&sum, header);
    bool ok = length == expected;
    for (uint32_t done = kHeaderSize; ok && done < expected - kSumSize;) {
        uint16_t part = uint16_t(Smaller(expected - kSumSize - done, kChunk));
        ok = ReadWhole(h, chunk, part);
        if (ok) sum.Add(chunk, part);
        done += part;
    }
    uint8_t value[kSumSize];
    if (ok) ok = ReadWhole(h, value, kSumSize) && Get32(value) == sum.Value();
    pc::DosClose(h);
    j->state = ok ? kWhole : kDamaged;
}

// The file a journal names is one a save writes, beside the journal and of
// its base: a main configuration (Quorvex.CFG) with its 186 bytes, or a
// printer configuration's NAME.DRV with its 1613 and maybe a tail.
bool NamesOurFile(const Journal& j) {
    if (!SameBase(j.file, j.name)) return false;
    char base[13];
    int16_t n = 0;
    for (; j.file[n] && j.file[n] != '.' && n < 12; ++n) base[n] = j.file[n];
    base[n] = 0;
    if (!IsConfigName(base)) return false;
    // A main configuration: Quorvex.CFG, or a copy qvdrv wrote.
    if (SameName(j.file + n, ".CFG"))
        return j.recordSize == kMainRecordSize && j.span == kMainRecordSize && (j.flags & kCut);
    if (!SameName(j.file + n, ".DRV")) return false;
    if (j.recordSize != kLargestSavedRecord || j.span < kLargestSavedRecord) return false;
    return j.span == kLargestSavedRecord || (j.flags & kCut);
}

// ---- the proof

enum FileState {
    kNoProof,    // neither the old content, nor the new, nor the two at one cut
    kIsOld,
    kIsNew,
    kBetween,    // the new content up to a cut, the old after it
    kGone,       // the file is not there, and it was
    kCannotRead,
};

// Compares the file with the journal's new content and its old.  A save
// stopped part-way leaves the new content up to a cut and the old after it;
// one being undone (kUndo), the old content up to a cut, the new up to
// another, and the old after that.
FileState Judge(const Journal& j, uint16_t journal) {
    bool oldAbsent = (j.flags & kOldAbsent) != 0, cut = (j.flags & kCut) != 0, undo = (j.flags & kUndo) != 0;
    pc::DosResult attributes = pc::DosGetAttributes(j.file);
    if (!attributes.ok) return oldAbsent ? kIsOld : kGone;
    pc::DosResult opened = pc::DosOpen(j.file, 0);
    if (!opened.ok) return kCannotRead;
    uint16_t file = opened.value;
    uint32_t length = 0;
    if (!LengthOf(file, &length)) {
        pc::DosClose(file);
        return kCannotRead;
    }
    uint32_t oldLength = oldAbsent ? 0 : j.oldLength;
    // Where the save writes: its span, and with kCut all of the file.
    uint32_t judged = cut ? length : Smaller(length, j.span);
    uint32_t newEnd = Smaller(length, j.span);
    const uint32_t kNone = 0xFFFFFFFF;
    uint32_t common = 0;                 // the start the file shares with the new content
    uint32_t firstDifference = kNone;    // the first byte unlike the old content
    uint32_t lastDifference = 0;         // one past the last byte unlike the old content
    uint32_t unlikeNewAfter = kNone;     // the first byte unlike the new one from firstDifference on
    bool differs = false, ok = true;
    for (uint32_t at = 0; ok && at < judged;) {
        uint16_t part = uint16_t(Smaller(judged - at, kChunk));
        ok = ReadWhole(file, chunk, part);
        // The old content's bytes, as far as the journal has them.
        uint16_t kept = at < j.kept ? uint16_t(Smaller(j.kept - at, part)) : 0;
        if (ok && kept) ok = SeekTo(journal, kHeaderSize + j.span + at) && ReadWhole(journal, otherChunk, kept);
        for (uint16_t i = 0; ok && i < part; ++i) {
            if (i >= kept || chunk[i] != otherChunk[i]) {
                lastDifference = at + i + 1;
                if (firstDifference == kNone) firstDifference = at + i;
            }
        }
        uint16_t fresh = at < newEnd ? uint16_t(Smaller(newEnd - at, part)) : 0;
        if (ok && fresh) ok = SeekTo(journal, kHeaderSize + at) && ReadWhole(journal, otherChunk, fresh);
        for (uint16_t i = 0; ok && i < part; ++i) {
            bool unlikeNew = i >= fresh || chunk[i] != otherChunk[i];
            if (unlikeNew) differs = true;
            if (!differs) ++common;
            if (unlikeNew && firstDifference != kNone && at + i >= firstDifference && unlikeNewAfter == kNone)
                unlikeNewAfter = at + i;
        }
        at += part;
    }
    pc::DosClose(file);
    if (!ok) return kCannotRead;
    if (lastDifference == 0 && length == oldLength) return kIsOld;
    if (common == j.span && (cut ? length == j.span : true)) return kIsNew;
    // The new content runs from the cut (the start, for a save being
    // finished) to the last byte unlike the old.
    if (undo ? (unlikeNewAfter != kNone && unlikeNewAfter < lastDifference) : lastDifference > common) return kNoProof;
    // The lengths a save leaves: the old one while it writes within it, the
    // written part's beyond it.
    if (length == oldLength) return kBetween;
    if (length > oldLength && length <= j.span && lastDifference == length) return kBetween;
    return kNoProof;
}

// Writes into the file what the journal says it is to hold: the new content
// (with kCut the file ends after it; a missing file, which had none, is
// created), or with undo the old content back (the file's end where it was;
// a file there was none of is removed).
bool Apply(const Journal& j, uint16_t journal, bool undo) {
    bool oldAbsent = (j.flags & kOldAbsent) != 0, cut = (j.flags & kCut) != 0;
    if (undo && oldAbsent) {
        pc::DosResult gone = pc::DosDelete(j.file);
        return gone.ok || gone.value == pc::kDosFileNotFound;
    }
    pc::DosResult opened = pc::DosOpen(j.file, 2);
    if (!opened.ok && !undo && oldAbsent && opened.value == pc::kDosFileNotFound) opened = pc::DosCreate(j.file, 0);
    if (!opened.ok) return false;
    uint16_t file = opened.value;
    uint32_t from = kHeaderSize + (undo ? j.span : 0);
    uint32_t count = undo ? j.kept : j.span;
    uint32_t length = 0;
    bool ok = LengthOf(file, &length) && SeekTo(journal, from) && CopyBytes(journal, file, count, nullptr);
    if (ok && undo && length != j.oldLength) ok = SetEnd(file, j.oldLength);
    if (ok && !undo && cut) ok = pc::DosWrite(file, chunk, 0).ok;
    if (!CommitAndClose(file)) ok = false;
    return ok;
}

// ---- notes for the user

enum : int16_t { kMaxNotes = 8 };
char noteJournals[kMaxNotes][13];
const char* noteReasons[kMaxNotes];
int16_t noteCount = 0;

void Note(const char* journalName, const char* reason) {
    for (int16_t i = 0; i < noteCount; ++i)
        if (SameName(noteJournals[i], journalName)) return;
    if (noteCount == kMaxNotes) return;
    CopyName(noteJournals[noteCount], journalName);
    noteReasons[noteCount++] = reason;
}

// ---- settling one journal

// The journals of the directory (*.$J? and the claimed *.$K?), read once.
enum : int16_t { kMaxJournals = 16 };
Journal found[kMaxJournals];
int16_t foundCount = 0;

// Whether a found name is a journal's (BASE.$J? or BASE.$K?).
bool IsJournalName(const char* name) {
    int16_t n = 0;
    while (name[n] && name[n] != '.') ++n;
    return name[n] == '.' && name[n + 1] == '$' && (name[n + 2] == 'J' || name[n + 2] == 'K');
}

// The journal names the last search met, of any kind of entry (hidden,
// a directory), and whether it met them all (it ended with no more files
// and had room for each).
char metNames[kMaxJournals][13];
int16_t metCount = 0;
bool metAll = false;

// One search finds both kinds: each search reads the whole directory.  The
// journals are the plain files among them (as a search for files alone
// would find them).
void FindJournals() {
    pc::DosSetFindData(repairFindData);
    metCount = 0;
    bool room = true;
    pc::DosResult f = pc::DosFindFirst("*.$??", kHidden | kSystem | kDirectory);
    for (; f.ok && foundCount < kMaxJournals; f = pc::DosFindNext()) {
        char name[13];
        for (uint16_t k = 0; k < 13; ++k) name[k] = char(repairFindData[pc::kFindName + k]);
        name[12] = 0;
        if (!IsJournalName(name)) continue;
        if (metCount < kMaxJournals) CopyName(metNames[metCount++], name);
        else room = false;
        if ((repairFindData[pc::kFindAttribute] & (kHidden | kSystem | kDirectory)) == 0)
            CopyName(found[foundCount++].name, name);
    }
    metAll = room && !f.ok && (f.value == pc::kDosNoMoreFiles || f.value == pc::kDosFileNotFound);
}

// Whether an entry of this journal name may be there: not when the last
// search, which met every journal name, did not meet it.
bool MayBeThere(const char* journalName) {
    if (!metAll) return true;
    for (int16_t i = 0; i < metCount; ++i)
        if (SameName(metNames[i], journalName)) return true;
    return false;
}

// A journal's base is that of a file a save writes; a name such as
// "AUX.$J0" is a device to DOS, never opened.
bool JournalBaseFits(const char* journalName) {
    char base[13];
    int16_t n = 0;
    for (; journalName[n] && journalName[n] != '.' && n < 12; ++n) base[n] = journalName[n];
    base[n] = 0;
    return IsConfigName(base);
}

void ReadAllJournals() {
    foundCount = 0;
    FindJournals();
    for (int16_t i = 0; i < foundCount; ++i) {
        char name[13];
        CopyName(name, found[i].name);
        if (JournalBaseFits(name)) {
            ReadJournal(name, &found[i]);
        } else {
            found[i].state = kNotOurs;
            found[i].file[0] = 0;
        }
    }
}

// How many whole journals of ours name the file.
int16_t WholeJournalsOf(const char* file) {
    int16_t n = 0;
    for (int16_t i = 0; i < foundCount; ++i)
        if (found[i].state == kWhole && SameName(found[i].file, file)) ++n;
    return n;
}

bool IsClaimed(const char* journalName) {
    int16_t n = 0;
    while (journalName[n]) ++n;
    return n >= 2 && Upper(journalName[n - 2]) == 'K';
}

void Settle(const Journal& j) {
    if (j.state == kNotOurs) return;
    if (j.state == kCutShort) {
        pc::DosDelete(j.name);
        return;
    }
    if (j.state == kEarlier) return Note(j.name, "because an earlier version of the program wrote it");
    if (j.state == kDamaged) return Note(j.name, "because it is damaged");
    if (!NamesOurFile(j)) return Note(j.name, "because it names a file that no save writes");
    if (WholeJournalsOf(j.file) > 1) return Note(j.name, "because another journal of the same file lies beside it");
    pc::DosResult own = pc::DosGetAttributes(j.name);
    if (!own.ok || (own.value & kReadOnly)) return Note(j.name, "because it is read-only and could not be removed");
    pc::DosResult attributes = pc::DosGetAttributes(j.file);
    if (attributes.ok && (attributes.value & kDirectory)) return Note(j.name, "because the file it names is a directory");
    if (attributes.ok && (attributes.value & kReadOnly)) return Note(j.name, "because the file it names is read-only");

    pc::DosResult opened = pc::DosOpen(j.name, 0);
    if (!opened.ok) return Note(j.name, "because it could not be read");
    uint16_t journal = opened.value;
    bool undo = (j.flags & kUndo) != 0;
    FileState state = Judge(j, journal);
    const char* reason = nullptr;
    bool done = false;
    if (state == kNoProof) reason = "because the file it names has changed since";
    else if (state == kGone) reason = "because the file it names is no longer there";
    else if (state == kCannotRead) reason = "because the file it names could not be read";
    else if (state == (undo ? kIsOld : kIsNew)) done = true;
    char name[13];
    CopyName(name, j.name);
    if (!reason && !done && pc::DosGetAttributes(j.file).ok) {
        // A file that cannot be opened for writing now (in use, a case
        // twin) keeps its journal for a later start.
        pc::DosResult writable = pc::DosOpen(j.file, 2);
        if (writable.ok) pc::DosClose(writable.value);
        else reason = "because the file it names could not be opened for writing";
    }
    if (!reason && !done) {
        // Claimed first: a journal that cannot be renamed could not be
        // removed either, and is never written from.
        if (!IsClaimed(name)) {
            char claimed[13];
            int16_t n = 0;
            while (name[n]) ++n;
            CopyName(claimed, name);
            claimed[n - 2] = 'K';
            pc::DosClose(journal);
            if (!pc::DosRename(name, claimed).ok) return Note(name, "because it could not be removed");
            CopyName(name, claimed);
            opened = pc::DosOpen(name, 0);
            if (!opened.ok) return Note(name, "because it could not be read");
            journal = opened.value;
        }
        if (!Apply(j, journal, undo)) reason = "because the file it names could not be written";
    }
    pc::DosClose(journal);
    if (reason) return Note(name, reason);
    if (!pc::DosDelete(name).ok) Note(name, "because it could not be removed");
}

// Removes the journals of ours that name the file and can be of no more use:
// each a save of it the last start left (it could not prove it, or the file
// could not be written then), or one cut short.  The save about to begin
// supersedes them.  False when one of them stays; *order is one more than the
// highest order found.
bool DropJournalsOf(const char* name, uint32_t* order) {
    ReadAllJournals();
    *order = 1;
    bool clear = true;
    for (int16_t i = 0; i < foundCount; ++i) {
        const Journal& j = found[i];
        if (j.state == kNotOurs || j.state == kEarlier || j.state == kDamaged) continue;
        if (!SameBase(j.name, name)) continue;
        if (j.state == kWhole && !SameName(j.file, name)) continue;
        if (j.state == kWhole && j.order >= *order) *order = j.order + 1;
        if (!pc::DosDelete(j.name).ok && j.state == kWhole) clear = false;
    }
    return clear;
}

uint32_t ClustersOf(uint32_t bytes, uint32_t clusterBytes) { return (bytes + clusterBytes - 1) / clusterBytes; }

// A file that grows by the save (a new printer configuration, still empty;
// the first "Quorvex.CFG") needs free clusters of its own: the journal is
// written only when the disk has room for both, so that it never takes the
// room the save itself needs.  A file that does not grow is rewritten in
// the clusters it has.
bool RoomForJournal(uint32_t journalSize, uint32_t span, const Before& old) {
    uint32_t had = old.length;
    uint32_t grows = had >= span ? 0 : span;
    pc::DiskSpace space = pc::DosGetFreeSpace(0);
    uint32_t clusterBytes = uint32_t(space.sectorsPerCluster) * space.bytesPerSector;
    if (space.sectorsPerCluster == 0xFFFF || clusterBytes == 0) return true;
    uint32_t needed = ClustersOf(journalSize, clusterBytes);
    if (grows) needed += ClustersOf(grows, clusterBytes) - ClustersOf(had, clusterBytes);
    return space.freeClusters >= needed;
}

// Puts the old content back after a save that began and failed, and leaves
// nothing that could finish it later.
void Undo(const char* name, const Before& old, bool created, bool journalled, const char* journalName) {
    if (created) {
        pc::DosDelete(name);
    } else if (journalled) {
        Journal j;
        ReadJournal(journalName, &j);
        bool undone = false;
        if (j.state == kWhole) {
            pc::DosResult opened = pc::DosOpen(journalName, 0);
            if (opened.ok) {
                // A write that failed before it changed anything leaves
                // nothing to put back.
                undone = Judge(j, opened.value) == kIsOld || Apply(j, opened.value, true);
                pc::DosClose(opened.value);
            }
        }
        if (!undone) {
            // Marked to be undone by the next start; a journal that cannot
            // even be marked goes, rather than finish the save later.
            pc::DosResult opened = pc::DosOpen(journalName, 2);
            bool marked = opened.ok && SeekTo(opened.value, kFlagsAt) && ReadWhole(opened.value, header, 1);
            if (marked) {
                header[0] = uint8_t(header[0] | kUndo);
                marked = SeekTo(opened.value, kFlagsAt) && WriteWhole(opened.value, header, 1);
            }
            if (opened.ok && !CommitAndClose(opened.value)) marked = false;
            if (marked) return;
        }
    } else if (old.exists) {
        // No journal: the old record (and up to 1613 bytes of all it held)
        // is in memory.
        pc::DosResult opened = pc::DosOpen(name, 2);
        uint32_t length = 0;
        if (opened.ok && LengthOf(opened.value, &length)) {
            WriteWhole(opened.value, oldRecord, uint16_t(Smaller(old.length, kLargestSavedRecord)));
            if (length > old.length) SetEnd(opened.value, old.length);
        }
        if (opened.ok) CommitAndClose(opened.value);
    }
    if (journalled) pc::DosDelete(journalName);
}

bool Save(const char* name, const Content& c, bool cut) {
    if (c.size > kLargestSavedRecord) return false;
    pc::DosResult attributes = pc::DosGetAttributes(name);
    Before old = {attributes.ok, 0, 0, 0, false};
    if (old.exists && (attributes.value & (kReadOnly | kDirectory))) return false;
    if (!cut && !old.exists) return false;
    uint32_t span = c.Span();
    if (old.exists) {
        // The old content: its record kept in memory, the rest read into
        // the journal.  A file that cannot be read and written is not
        // written; it stays open for the writing, which then needs no look
        // at the directory the journal has just changed.
        pc::DosResult opened = pc::DosOpen(name, 2);
        if (!opened.ok) return false;
        old.handle = opened.value;
        old.open = true;
        uint16_t record = 0;
        bool ok = LengthOf(old.handle, &old.length);
        if (ok) {
            record = uint16_t(Smaller(old.length, kLargestSavedRecord));
            ok = ReadWhole(old.handle, oldRecord, record);
        }
        if (!ok) {
            pc::DosClose(old.handle);
            return false;
        }
        old.kept = cut ? old.length : Smaller(old.length, span);
    }
    uint32_t order = 1;
    bool clear = DropJournalsOf(name, &order);
    uint32_t journalSize = JournalSize(span, old.kept);
    char journalName[13];
    bool journalled = clear && journalSize <= 0x7FFFFFF && RoomForJournal(journalSize, span, old) &&
                      WriteJournal(name, c, cut, order, &old, journalName);
    metAll = false;  // the search is the save's own: the next one looks again
    // A tail is journalled or not written: no copy of the old one is kept.
    if (!journalled && c.tailSize) {
        if (old.open) pc::DosClose(old.handle);
        return false;
    }
    bool created = false;
    InPlace written = WriteInPlace(name, c, cut, old.open ? &old.handle : nullptr, &created);
    if (written == kWritten) {
        if (journalled) pc::DosDelete(journalName);
        return true;
    }
    if (written == kBegun) Undo(name, old, created, journalled, journalName);
    else if (journalled) pc::DosDelete(journalName);
    return false;
}

// The file the program has created and not finished.
char unfinished[13];

}  // namespace

bool ReplaceRecordFile(const char* name, const uint8_t* record, uint16_t size, bool keepTail) {
    Content c = {record, size, nullptr, 0};
    return Save(name, c, !keepTail);
}

bool ReplaceRecordAndTail(const char* name, const uint8_t* record, uint16_t size, const uint8_t* tail,
                          uint32_t tailSize) {
    Content c = {record, size, tail, tailSize};
    return Save(name, c, true);
}

void RepairInterruptedSaves() {
    ReadAllJournals();
    // Settling one may rename or remove it: the list is copied first.
    static Journal settling[kMaxJournals];
    int16_t count = foundCount;
    for (int16_t i = 0; i < count; ++i) settling[i] = found[i];
    for (int16_t i = 0; i < count; ++i) Settle(settling[i]);
}

int16_t UnfinishedSavesOf(const char* name) {
    ReadAllJournals();
    int16_t n = 0;
    for (int16_t i = 0; i < foundCount; ++i)
        if (found[i].state != kNotOurs && SameBase(found[i].name, name) &&
            (found[i].state != kWhole || SameName(found[i].file, name)))
            ++n;
    return n;
}

int16_t SaveNoteCount() { return noteCount; }
void ForgetSaveNotes() { noteCount = 0; }
const char* SaveNoteJournal(int16_t i) { return i >= 0 && i < noteCount ? noteJournals[i] : ""; }
const char* SaveNoteReason(int16_t i) { return i >= 0 && i < noteCount ? noteReasons[i] : ""; }

void SetUnfinishedFile(const char* name) {
    if (name) CopyName(unfinished, name);
    else unfinished[0] = 0;
    pc::SetFileToRemoveOnSignal(name);
}

void RemoveUnfinishedFile() {
    if (!unfinished[0]) return;
    // Only while it is still the empty file that was created.
    pc::DosResult opened = pc::DosOpen(unfinished, 0);
    uint32_t length = 1;
    if (opened.ok) {
        LengthOf(opened.value, &length);
        pc::DosClose(opened.value);
    }
    if (opened.ok && length == 0 && pc::DosDelete(unfinished).ok) {
        // A journal of its failed save has nothing left to put back.
        uint32_t order;
        DropJournalsOf(unfinished, &order);
    }
    SetUnfinishedFile(nullptr);
}
