// INSTALL's disk work: where the product files are, whether they are all
// there and how large, whether the target drive exists and has room, the
// target directory, and the copy of every file through CopyBuffer.
#include "install/install.h"

#include "pc/pc.h"
#include "product/spooler_path.h"

char sourcePath[kSourcePathSize];
uint16_t sourceLength = 0;
char targetPath[kTargetPathSize];
uint16_t targetLength = 0;
uint32_t totalBytes = 0;
uint8_t findData[43];

const char SystemFileList[][12] = {
    "README.DOC ", "QVSETUP.EXE", "QV.EXE     ", "QV.QUE     ", "KELVAN.EXE ", "COLLATE.EXE", "",
};

namespace {

const char kDriverPattern[] = "*.DRV";
const char kSpoolFile[] = "PRNTSCRN.SPL";
const char kCopyingTo[] = "\r\nCopying files to ";
enum : uint16_t { kEnvironmentSearch = 16384 };

// The program path in the environment block (DOS 3 and later): after the
// first two NUL bytes in a row and the count word that follows them.  False
// when there is none or it would not leave room for a file name.
bool ProgramPathFromEnvironment() {
    uint16_t environment = pc::PeekWord(pc::ProgramPsp(), 0x2C);
    uint16_t at = 0;
    while (!(pc::PeekByte(environment, at) == 0 && pc::PeekByte(environment, uint16_t(at + 1)) == 0)) {
        if (++at >= kEnvironmentSearch - 1) return false;
    }
    at = uint16_t(at + 4);
    uint16_t length = 0;
    for (;;) {
        char c = char(pc::PeekByte(environment, uint16_t(at + length)));
        if (length >= kSourcePathSize - kNameRoom) return false;
        sourcePath[length] = c;
        if (c == 0) break;
        ++length;
    }
    // The directory is the path up to its last '\'.
    while (length > 0 && sourcePath[length - 1] != '\\') --length;
    if (length == 0) return false;
    sourcePath[length] = 0;
    sourceLength = length;
    return true;
}

// Drive letter, ":\" and directory, a current directory as DOS gives it (at
// most 63 characters, without the drive and the first '\'), into path: "D:\"
// for a root, else "D:\DIR", and with closed "D:\DIR\".  Its length.
uint16_t DirectoryPath(char* path, char letter, char* directory, bool closed) {
    directory[63] = 0;
    path[0] = letter;
    path[1] = ':';
    path[2] = '\\';
    TextCopy(path + 3, directory);
    uint16_t length = TextLength(path);
    if (closed && length > 3) {
        path[length++] = '\\';
        path[length] = 0;
    }
    return length;
}

// The current drive and directory: "D:\" for a root, else "D:\DIR\".
void CurrentDirectoryAsSource() {
    char letter = char('A' + pc::DosGetCurrentDrive());
    char directory[64];
    if (!pc::DosGetCurrentDirectory(0, directory).ok) directory[0] = 0;
    sourceLength = DirectoryPath(sourcePath, letter, directory, true);
}

uint32_t FoundSize() {
    return uint32_t(findData[pc::kFindSize]) | uint32_t(findData[pc::kFindSize + 1]) << 8 |
           uint32_t(findData[pc::kFindSize + 2]) << 16 | uint32_t(findData[pc::kFindSize + 3]) << 24;
}

// Puts a name after the source directory and starts a search for it.
pc::DosResult FindInSource(const char* name) {
    TextCopy(sourcePath + sourceLength, name);
    pc::DosResult found = pc::DosFindFirst(sourcePath, 0);
    sourcePath[sourceLength] = 0;
    return found;
}

[[noreturn]] void MissingFile(const char* name) {
    RestoreInstallDisplay();
    ReportError(kMsgSystemFileNotFound);
    WriteText(name);
    pc::DosExit(kInstallFileMissing);
}

[[noreturn]] void CopyFailed(const char* step, const char* name) {
    RestoreInstallDisplay();
    ReportError(step);
    WriteText(name);
    pc::DosExit(kInstallCopyFailed);
}

// INSTALL's own files in a target directory: at most one at a time, named
// "QVINST0.$$$" to "QVINST9.$$$" (the first of them that can be made new),
// each holding one record that says what it is.  A mark (the test for the
// source directory) is made and removed again at once; a note is made before
// an update sets an old file aside and says which file was moved where, with
// the old file's date, time and size as DOS found them.  A run stopped
// between the two leaves the note: the next run into the directory takes it
// as proof, and only then puts the old file back (or, once the new file is
// whole and the old one gone, removes the note alone).  A file of such a
// name that does not hold a record of INSTALL's is the user's and is left as
// it is.
enum : uint16_t {
    kWorkMagic = 0,     // "QVINST", the kind, 1Ah
    kWorkProduct = 8,      // the product file's name (13 bytes, NUL-filled)
    kWorkAside = 21,    // the name its old file was moved to
    kWorkFound = 34,    // the old file's time, date and size (8 bytes of the find data)
    kWorkCheck = 42,    // 16-bit check of the bytes before it
    kWorkSize = 44,
};
const char kWorkName[] = "QVINST0.$$$";
enum : uint8_t { kWorkDigit = 6, kMarkKind = 'M', kAsideKind = 'A' };

uint8_t workRecord[kWorkSize];
uint8_t asideFind[pc::kFindDataSize];  // find data of its own: the *.DRV search is kept in findData
char workFile[kTargetPathSize];        // the note of the update under way, or the mark
char oldFile[kSourcePathSize];         // where the old file is while its new copy is written
char newFile[kSourcePathSize];         // the product file's name in the target, without blanks
bool oldFileAside = false;

bool DosThreeOrLater() { return (pc::DosVersion() & 0xFF) >= 3; }

// Creates a file that does not exist yet, never emptying one that does: DOS
// 3 refuses an existing name itself (5Bh); DOS 2 has no such call, and the
// name is looked for first.
pc::DosResult CreateNewFile(const char* path) {
    if (DosThreeOrLater()) return pc::DosCreateNew(path, 0);
    if (pc::DosGetAttributes(path).ok) return {false, pc::kDosFileExists};
    return pc::DosCreate(path, 0);
}

uint16_t WorkCheck(const uint8_t* record) {
    uint16_t check = 0x5157;
    for (uint16_t i = 0; i < kWorkCheck; ++i) check = uint16_t((check << 1 | check >> 15) + record[i]);
    return check;
}

void NameInto(uint8_t* field, const char* name) {
    uint16_t i = 0;
    for (; i < 12 && name[i]; ++i) field[i] = uint8_t(name[i]);
    for (; i < 13; ++i) field[i] = 0;
}

// Fills workRecord as a record of the kind; an update's names are those of
// newFile and oldFile after the directory's directoryLength characters, and
// its time, date and size those of asideFind.
void PrepareRecord(uint8_t kind, uint16_t directoryLength) {
    for (uint16_t i = 0; i < kWorkSize; ++i) workRecord[i] = 0;
    for (uint16_t i = 0; i < 6; ++i) workRecord[i] = uint8_t(kWorkName[i]);
    workRecord[6] = kind;
    workRecord[7] = 0x1A;
    if (kind == kAsideKind) {
        NameInto(workRecord + kWorkProduct, newFile + directoryLength);
        NameInto(workRecord + kWorkAside, oldFile + directoryLength);
        for (uint16_t i = 0; i < 8; ++i) workRecord[kWorkFound + i] = asideFind[pc::kFindTime + i];
    }
    uint16_t check = WorkCheck(workRecord);
    workRecord[kWorkCheck] = uint8_t(check);
    workRecord[kWorkCheck + 1] = uint8_t(check >> 8);
}

// Makes a work file holding workRecord in the directory path (ending in
// '\', directoryLength characters); its name follows the directory in path.
// False (path cut back) when none of the ten names can be made new or the
// record cannot be written whole: nothing is then left.
bool MakeWorkFile(char* path, uint16_t directoryLength) {
    TextCopy(path + directoryLength, kWorkName);
    for (char digit = '0'; digit <= '9'; ++digit) {
        path[directoryLength + kWorkDigit] = digit;
        pc::DosResult made = CreateNewFile(path);
        if (!made.ok) continue;
        pc::DosResult written = pc::DosWrite(made.value, workRecord, kWorkSize);
        bool closed = pc::DosClose(made.value).ok;
        if (written.ok && written.value == kWorkSize && closed) return true;
        pc::DosDelete(path);
        break;
    }
    path[directoryLength] = 0;
    return false;
}

// The find data of the ordinary file path in asideFind; the *.DRV search
// in findData goes on.
bool FindAside(const char* path) {
    pc::DosSetFindData(asideFind);
    bool found = pc::DosFindFirst(path, 0).ok;
    pc::DosSetFindData(findData);
    return found;
}

// In oldFile, the name an update gives the old file of newFile (whose name
// begins at from) while it writes the new one: the extension replaced by
// ".$O" and the digit.
void AsideName(uint16_t from, char digit) {
    TextCopy(oldFile, newFile);
    while (oldFile[from] && oldFile[from] != '.') ++from;
    TextCopy(oldFile + from, ".$O0");
    oldFile[from + 3] = digit;
}

// The extensions of the product files an update replaces.
const char kReplacedExtensions[] = "DOCEXEQUEDRV";

// The note of an update that did not end, in the directory path
// (directoryLength characters, ending in '\'), record read from it: the old
// file is put back when it is where the note says, as the note found it;
// then the note goes.  An old file not there (never moved, or removed once
// the new file was whole) leaves only the note to remove.  True when the
// note may be removed.
bool PutBackFromNote(char* path, uint16_t directoryLength, const uint8_t* record) {
    const char* name = reinterpret_cast<const char*>(record + kWorkProduct);
    const char* aside = reinterpret_cast<const char*>(record + kWorkAside);
    // The note names a product file of the directory, by a name with no
    // path or wildcard in it, and the name its own update gives the old
    // file ("QV.EXE" and "QV.$O3"); or it is no note of ours.
    if (name[12] != 0) return false;
    const char* extension = nullptr;
    for (const char* c = name; *c; ++c) {
        if (uint8_t(*c) <= ' ' || *c == '\\' || *c == '/' || *c == ':' || *c == '*' || *c == '?') return false;
        if (*c == '.') extension = c + 1;
    }
    bool replaced = false;
    for (const char* e = kReplacedExtensions; *e && extension; e += 3)
        replaced = replaced || (extension[0] == e[0] && extension[1] == e[1] && extension[2] == e[2] && !extension[3]);
    TextCopy(newFile, path);
    TextCopy(newFile + directoryLength, name);
    bool named = false;
    for (char digit = '0'; digit <= '9' && !named; ++digit) {
        AsideName(directoryLength, digit);
        named = TextCompare(oldFile + directoryLength, aside) == 0;
    }
    if (!replaced || !named) return false;
    if (!FindAside(oldFile)) return true;
    for (uint16_t i = 0; i < 8; ++i)
        if (asideFind[pc::kFindTime + i] != record[kWorkFound + i]) return true;  // another file: the user's
    // What is under the name now is the stopped update's new copy, whole
    // or in part.
    pc::DosDelete(newFile);
    return pc::DosRename(oldFile, newFile).ok;
}

// What a stopped run of INSTALL left in the directory path (ending in '\'):
// marks are removed, notes of an update carried out as above.  Files of the
// work names that hold no record of INSTALL's are left alone; so is a note
// whose old file cannot be put back.
void TidyStoppedRun(const char* directory) {
    char path[kSourcePathSize];
    TextCopy(path, directory);
    uint16_t length = TextLength(path);
    TextCopy(path + length, kWorkName);
    uint8_t record[kWorkSize + 1];
    for (char digit = '0'; digit <= '9'; ++digit) {
        path[length + kWorkDigit] = digit;
        pc::DosResult file = pc::DosOpen(path, 0);
        if (!file.ok) continue;
        pc::DosResult read = pc::DosRead(file.value, record, kWorkSize + 1);
        pc::DosClose(file.value);
        if (!read.ok) continue;
        // A work file stopped while it was made is empty or the start of a
        // record; a whole one is a record of INSTALL's by its check.
        bool ours = true;
        for (uint16_t i = 0; i < read.value && i < 6; ++i) ours = ours && record[i] == uint8_t(kWorkName[i]);
        if (read.value == kWorkSize) {
            ours = ours && record[7] == 0x1A &&
                   uint16_t(record[kWorkCheck] | record[kWorkCheck + 1] << 8) == WorkCheck(record);
            if (ours && record[6] == kAsideKind) ours = PutBackFromNote(path, length, record);
            else ours = ours && record[6] == kMarkKind;
        } else if (read.value > kWorkSize) {
            ours = false;
        }
        if (ours) pc::DosDelete(path);
    }
}

// An update replaces the target's files of the product's names, and never
// empties one in place: the old file is renamed aside ("NAME.$O0" or the
// first of "NAME.$O0" to "NAME.$O9" that is free), after a note of the move
// (see above), while the new one is written under its name as a file made
// new; it is removed, and then the note, once the new one is whole.  A copy
// that fails (a full disk) puts it back, so that the user keeps the file he
// had.  Where the old file cannot be set aside (a directory that takes no
// new file, every NAME.$O? taken, a file DOS would not replace: read-only,
// hidden, system, a directory), the copy stops at that file with its
// creation's error and nothing changed.
// The renames are given the names without the trailing spaces of the list.
bool MoveAsideOldFile() {
    oldFileAside = false;
    TextCopy(newFile, targetPath);
    uint16_t end = TextLength(newFile);
    while (end > targetLength && newFile[end - 1] == ' ') --end;
    newFile[end] = 0;
    if (!FindAside(newFile) || (asideFind[pc::kFindAttribute] & 0x1F) != 0) return false;
    TextCopy(workFile, targetPath);
    for (char digit = '0'; digit <= '9'; ++digit) {
        AsideName(targetLength, digit);
        if (pc::DosGetAttributes(oldFile).ok) continue;
        PrepareRecord(kAsideKind, targetLength);
        if (!MakeWorkFile(workFile, targetLength)) return false;
        // A rename never replaces a file that exists.
        if (pc::DosRename(newFile, oldFile).ok) return oldFileAside = true;
        pc::DosDelete(workFile);
    }
    return false;
}

// The old file back under its name, and the note gone; on any failure both
// stay for the next run.
void PutBackOldFile() {
    if (oldFileAside && pc::DosRename(oldFile, newFile).ok) pc::DosDelete(workFile);
    oldFileAside = false;
}

// A copy that fails once its target file is created removes that file (whose
// name is in targetPath): a part of a file is no product file, and a
// truncated printer configuration would no longer be listed by QVSETUP.  The
// file it was to replace comes back.
[[noreturn]] void CopyFailedRemoving(const char* step, const char* name, uint16_t target, bool open) {
    if (open) pc::DosClose(target);
    if (pc::DosDelete(targetPath).ok) PutBackOldFile();
    CopyFailed(step, name);
}

// A break during the copy stops it as a failure does, the file being
// written removed and the one it was to replace back, and aborts the
// installation: a part of a product is never reported as installed.
[[noreturn]] void CopyStopped(uint16_t source, uint16_t target) {
    pc::DosClose(target);
    if (pc::DosDelete(targetPath).ok) PutBackOldFile();
    pc::DosClose(source);
    AbortInstallation();
}

// Clusters a file of size bytes takes.
uint32_t ClustersOf(uint32_t size, uint32_t clusterBytes) {
    return size / clusterBytes + (size % clusterBytes != 0 ? 1 : 0);
}

enum : uint16_t { kDirectoryEntryBytes = 32 };

// The clusters every product file and printer configuration takes, each in
// whole clusters, on drives of 512 << i bytes a cluster (i = 0 to 7, the
// sizes DOS's drives have), counted once, by CheckSystemFiles's search; and
// how many files they are.
enum : uint8_t { kClusterSizes = 8, kSmallestClusterShift = 9 };
uint32_t clustersBySize[kClusterSizes];
uint32_t filesCounted = 0;

void CountFound() {
    uint32_t size = FoundSize();
    totalBytes += size;
    ++filesCounted;
    for (uint8_t i = 0; i < kClusterSizes; ++i) {
        uint8_t shift = uint8_t(kSmallestClusterShift + i);
        clustersBySize[i] += (size >> shift) + ((size & ((1u << shift) - 1)) != 0 ? 1 : 0);
    }
}

// Clusters the installation takes on a drive of clusterBytes a cluster: every
// product file and printer configuration, the spool file when the source has
// one (a new directory has none, so it is copied), each in whole clusters,
// and the entries of the directory that holds them ("." and ".." included).
// A cluster size outside those counted is counted by a search of its own.
uint32_t ClustersNeeded(uint32_t clusterBytes) {
    uint32_t clusters = 0;
    uint32_t entries = 2 + filesCounted;
    uint8_t i = 0;
    while (i < kClusterSizes && (512u << i) != clusterBytes) ++i;
    if (i < kClusterSizes) {
        clusters = clustersBySize[i];
    } else {
        for (int f = 0; SystemFileList[f][0]; ++f)
            if (FindInSource(SystemFileList[f]).ok) clusters += ClustersOf(FoundSize(), clusterBytes);
        for (pc::DosResult found = FindInSource(kDriverPattern); found.ok; found = pc::DosFindNext())
            clusters += ClustersOf(FoundSize(), clusterBytes);
    }
    if (FindInSource(kSpoolFile).ok) {
        clusters += ClustersOf(FoundSize(), clusterBytes);
        ++entries;
    }
    return clusters + ClustersOf(entries * kDirectoryEntryBytes, clusterBytes);
}

enum : uint16_t { kDosNameSize = 80 };  // "D:\", 63 characters, '\' and the terminator

uint8_t Capital(char c) { return uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// The directory that path names (a drive letter, ':' and a directory, with or
// without a final '\') as DOS itself names it: "D:\" for a root, else
// "D:\DIR\", in capitals, with "." and ".." resolved and a relative path
// taken from the drive's current directory.  DOS tells it by making the
// directory the drive's current one for a moment; the drive's current
// directory is then put back.  False when the directory cannot be entered.
bool DosNameOf(const char* path, char* name) {
    uint8_t letter = Capital(path[0]);
    if (letter < 'A' || letter > 'Z' || path[1] != ':') return false;
    uint8_t drive = uint8_t(letter - 'A' + 1);
    char directory[kSourcePathSize];
    uint16_t length = 0;
    for (; path[length] && length < kSourcePathSize - 1; ++length) directory[length] = path[length];
    // A final '\' belongs to a root only ("D:\"); "D:\DIR\" is not entered.
    if (length > 3 && directory[length - 1] == '\\') --length;
    directory[length] = 0;

    char saved[64], now[64];
    if (!pc::DosGetCurrentDirectory(drive, saved).ok) return false;
    if (!pc::DosChangeDirectory(directory).ok) return false;
    bool known = pc::DosGetCurrentDirectory(drive, now).ok;
    char back[kDosNameSize];
    DirectoryPath(back, char(letter), saved, false);
    pc::DosChangeDirectory(back);
    if (!known) return false;
    DirectoryPath(name, char(letter), now, true);
    return true;
}

// The target directory as DOS names it, as UnfitDirectory found it.
char targetDosName[kDosNameSize];

// The names of the two directories as DOS gives them are the same.
bool SameDosName() {
    char sourceName[kDosNameSize];
    return DosNameOf(sourcePath, sourceName) && TextCompare(targetDosName, sourceName) == 0;
}

enum Marked { kNotMarked, kSeenInSource, kNotInSource };

// A mark, a work file (above), made in the target directory (path ending in
// '\', with room for a name) and looked for in the source directory: there
// only when the two are one directory, whatever names lead to it (a second
// drive letter on the same directory, SUBST, a network drive, a link on the
// host).  kNotMarked when no file could be made.
Marked MarkIsInSource(char* target) {
    uint16_t length = TextLength(target);
    PrepareRecord(kMarkKind, length);
    if (!MakeWorkFile(target, length)) return kNotMarked;
    // The mark's name follows the directory in target.  A file of that name
    // in the source that stays when the mark is removed is another file
    // (the user's, or a stopped run's in the installer's directory), not the
    // mark.
    TextCopy(sourcePath + sourceLength, target + length);
    bool seen = pc::DosGetAttributes(sourcePath).ok;
    if (pc::DosDelete(target).ok && seen) seen = !pc::DosGetAttributes(sourcePath).ok;
    sourcePath[sourceLength] = 0;
    target[length] = 0;
    return seen ? kSeenInSource : kNotInSource;
}

// The target directory (ending in '\') is the source directory, however the
// two are reached: each product file would be emptied by its own copy.
bool IsSourceDirectory(char* target) {
    sourcePath[sourceLength] = 0;
    if (TextCompare(target, sourcePath) == 0) return true;
    Marked marked = MarkIsInSource(target);
    // A directory where no file can be made (read-only, full) is told by the
    // names DOS gives the two ("C:QV\" or "C:\QV\..\QV\" for C:\QV\).
    if (marked == kNotMarked) return SameDosName();
    return marked == kSeenInSource;
}

// The directory text names the root or a path in which QVSETUP would not run
// (longer than kMaxSpoolerPathLength), judged by the directory DOS arrives at
// ("\QV\..", "\." and "." at the root are the root too).  The path ends in
// '\'.  True as well when DOS cannot enter it.
bool UnfitDirectory(const char* path) {
    if (!DosNameOf(path, targetDosName)) return true;
    uint16_t length = TextLength(targetDosName);
    return length <= 3 || length - 1 > kMaxSpoolerPathLength;
}

// A plain absolute path ("C:\A\B", no "." or "..") is the name DOS gives
// the directory, so its length can be judged before anything is made.
bool PlainPathTooLong(const char* path) {
    if (path[2] != '\\') return false;
    uint16_t length = 0;
    for (; path[length]; ++length)
        if (path[length] == '.') return false;
    if (length > 3 && path[length - 1] == '\\') --length;
    return length > kMaxSpoolerPathLength;
}

}  // namespace

void FindSourceDirectory() {
    if ((pc::DosVersion() & 0xFF) >= 3 && ProgramPathFromEnvironment()) return;
    CurrentDirectoryAsSource();
}

void CheckSystemFiles() {
    pc::DosSetFindData(findData);
    totalBytes = 0;
    filesCounted = 0;
    for (uint8_t i = 0; i < kClusterSizes; ++i) clustersBySize[i] = 0;
    for (int i = 0; SystemFileList[i][0]; ++i) {
        if (!FindInSource(SystemFileList[i]).ok) MissingFile(SystemFileList[i]);
        CountFound();
    }
    pc::DosResult found = FindInSource(kDriverPattern);
    if (!found.ok) MissingFile(kDriverPattern);
    while (found.ok) {
        CountFound();
        found = pc::DosFindNext();
    }
}

const char* CheckTargetDrive(uint8_t letter) {
    if (letter < 'C') return kMsgInvalidDrive;
    pc::DiskSpace space = pc::DosGetFreeSpace(uint8_t(letter - 0x40));
    if (space.sectorsPerCluster == 0xFFFF) return kMsgInvalidDrive;
    uint32_t clusterBytes = uint32_t(space.sectorsPerCluster) * space.bytesPerSector;
    if (clusterBytes == 0) return kMsgInvalidDrive;
    uint64_t freeBytes = Multiply32x32(clusterBytes, space.freeClusters);
    // Free space beyond 32 bits is more than any set of files can need.
    if ((freeBytes >> 32) == 0 && uint32_t(freeBytes) < totalBytes) return kMsgNotEnoughSpace;
    // Each file takes whole clusters: counted in bytes, a disk with a few
    // clusters too few passes and the copy fails half-way.
    if (ClustersNeeded(clusterBytes) > space.freeClusters) return kMsgNotEnoughSpace;
    return nullptr;
}

const char* MakeTargetDirectory(char* path) {
    directoryExisted = false;
    // The root of a drive is no directory of its own: the product files
    // would be spread over it.  It is named by a directory text of a single
    // backslash, and by an empty one too: DOS answers the creation of "C:"
    // as that of a directory that exists, which the appended backslash
    // turns into the root.
    if (path[2] == 0 || (path[2] == '\\' && path[3] == 0)) return kMsgInvalidDirectory;
    // QVSETUP refuses to run in a directory of a longer path: an installation
    // there could not be used.
    if (PlainPathTooLong(path)) return kMsgInvalidDirectory;
    pc::DosResult made = pc::DosMakeDirectory(path);
    if (!made.ok) {
        if (made.value != pc::kDosAccessDenied) return kMsgInvalidDirectory;
        directoryExisted = true;
    }
    uint16_t length = TextLength(path);
    path[length] = '\\';
    path[length + 1] = 0;
    // The root written another way ("\QV\..", "\.", "." while the root is
    // current; DOS answers making "." or ".." as making a directory that
    // exists), or a relative path that leads too deep.
    if (UnfitDirectory(path)) {
        // A directory made here for nothing goes again.
        path[length] = 0;
        if (made.ok) pc::DosRemoveDirectory(path);
        directoryExisted = false;
        return kMsgInvalidDirectory;
    }
    if (!directoryExisted) return nullptr;
    // A stopped run's mark and notes, before anything else is made here.
    TidyStoppedRun(path);
    if (IsSourceDirectory(path)) return kMsgSameDirectory;
    return nullptr;
}

void CopyFile(const char* name) {
    if (BreakRequested()) AbortInstallation();
    WriteText(name);
    TextCopy(sourcePath + sourceLength, name);
    pc::DosResult source = pc::DosOpen(sourcePath, 0);
    if (!source.ok) CopyFailed("Opening ", name);
    TextCopy(targetPath + targetLength, name);
    oldFileAside = false;
    // A file the target holds under the name is set aside, and the new one
    // made again (an existing spool file is the user's and is never
    // replaced).
    pc::DosResult target = CreateNewFile(targetPath);
    if (!target.ok && target.value == pc::kDosFileExists && TextCompare(name, kSpoolFile) != 0 && MoveAsideOldFile())
        target = CreateNewFile(targetPath);
    if (!target.ok) {
        PutBackOldFile();
        CopyFailed("Creating ", name);
    }
    for (;;) {
        pc::DosResult read = pc::DosReadFar(source.value, CopyBuffer, 0, kCopyPiece);
        if (!read.ok) CopyFailedRemoving("Reading ", name, target.value, true);
        pc::DosResult written = pc::DosWriteFar(target.value, CopyBuffer, 0, read.value);
        // A write that stores fewer bytes than were read (a full disk) is a
        // failure too: the copy would be incomplete.
        if (!written.ok || written.value != read.value) CopyFailedRemoving("Writing ", name, target.value, true);
        if (BreakRequested()) CopyStopped(source.value, target.value);
        if (read.value < kCopyPiece) break;
    }
    if (!pc::DosClose(target.value).ok) CopyFailedRemoving("Closing ", name, target.value, false);
    bool sourceClosed = pc::DosClose(source.value).ok;
    // The new file is whole: the old one goes (after the source is closed,
    // as the source may be the old file under another name), then its note.
    if (oldFileAside && pc::DosDelete(oldFile).ok) pc::DosDelete(workFile);
    oldFileAside = false;
    if (!sourceClosed) CopyFailed("Closing ", name);
    sourcePath[sourceLength] = 0;
    targetPath[targetLength] = 0;
    WriteText("\r");
}

void CopyAllFiles() {
    // A mark a stopped run left in the source directory (when it was
    // checked as a target) goes too.
    TidyStoppedRun(sourcePath);
    WriteText(kCopyingTo);
    WriteText(targetPath);
    WriteText("\r\n");
    targetLength = TextLength(targetPath);
    for (int i = 0; SystemFileList[i][0]; ++i) CopyFile(SystemFileList[i]);

    // Every printer configuration, in the order of the search; the name is
    // padded so that it covers the longest name before it.
    pc::DosResult found = FindInSource(kDriverPattern);
    while (found.ok) {
        char name[kNameRoom];
        int i = 0;
        for (; i < 13 && findData[pc::kFindName + i]; ++i) name[i] = char(findData[pc::kFindName + i]);
        name[i] = 0;
        TextFit(name, 13);
        CopyFile(name);
        found = pc::DosFindNext();
    }

    // An existing spool file is the user's and is never replaced.
    TextCopy(targetPath + targetLength, kSpoolFile);
    pc::DosResult existing = pc::DosOpen(targetPath, 0);
    targetPath[targetLength] = 0;
    if (existing.ok) pc::DosClose(existing.value);
    else CopyFile(kSpoolFile);
}

// The 386's MUL gives the whole product; no 64-bit routine is called.
uint64_t Multiply32x32(uint32_t a, uint32_t b) { return uint64_t(a) * b; }

// ---- text routines

uint16_t TextLength(const char* text) {
    uint16_t n = 0;
    while (text[n]) ++n;
    return n;
}

void TextCopy(char* to, const char* from) {
    uint16_t i = 0;
    do to[i] = from[i];
    while (from[i++]);
}

int TextCompare(const char* a, const char* b) {
    for (uint16_t i = 0;; ++i) {
        uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

void TextFit(char* text, uint16_t width) {
    uint16_t n = TextLength(text);
    while (n < width) text[n++] = ' ';
    text[width] = 0;
}

void TextUpper(char* text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
}
