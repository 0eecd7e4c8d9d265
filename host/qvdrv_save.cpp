#include "host/qvdrv_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pc/pc.h"
#include "pc/sim/dos_names.h"
#include "pc/sim/machine.h"
#include "setup/safe_save.h"

namespace qvdrv {
namespace {

std::string Reason() { return std::strerror(errno); }

struct Place {
    std::string directory;  // host directory, mapped as C:\ .
    std::string name;       // the file's name in it, as given
};

bool IsMainName(const std::string& name) { return sim::UpperCase(name) == "QUORVEX.CFG"; }

Place PlaceOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// How many entries of the drive's directory have the DOS name dosName (a
// host name stands for the DOS name of its UTF-8 read as code page 437, in
// capitals), links and other kinds DOS does not see included, and the host
// name of the last in byte order: what the machine's view of the directory
// shows, which a large directory's listing already read serves.
int EntriesNamed(const sim::Machine& machine, const std::string& dosName, std::string* hostName) {
    std::vector<std::string> names = machine.HostNamesOf("C:\\" + dosName);
    if (!names.empty()) *hostName = names.back();
    return int(names.size());
}

// Whether the directory may hold a journal of the file of DOS name
// dosName: an entry of one of the names its journals have, BASE.$J0 to
// BASE.$J9 and the claimed BASE.$K0 to BASE.$K9, with BASE spelt as DOS
// stores it (capitals, code page 437 in UTF-8), as the file's name spells it
// or in small letters, and the extension's letter in either case; a file
// system that ignores case finds them in any.  An entry that cannot be
// looked at may be one.
bool MayHoldJournalOf(const Place& place, const std::string& dosName) {
    int dir = ::open(place.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return true;
    std::string stored = sim::DosNameToHost(dosName.substr(0, dosName.find('.')));
    std::string small = stored;
    for (char& c : small)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    std::vector<std::string> bases = {stored};
    for (const std::string& b : {place.name.substr(0, place.name.find('.')), small})
        if (std::find(bases.begin(), bases.end(), b) == bases.end()) bases.push_back(b);
    bool may = false;
    for (size_t i = 0; i < bases.size() && !may; ++i)
        for (const char* letter = "JjKk"; *letter && !may; ++letter)
            for (char digit = '0'; digit <= '9' && !may; ++digit) {
                std::string name = bases[i] + ".$" + *letter + digit;
                struct stat st;
                may = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
            }
    ::close(dir);
    return may;
}

bool ReadBack(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The save on the simulated PC.  A record alone is QVSETUP's save as it stands.  A
// printer configuration's text without a tail over a file that exists keeps
// what the file holds beyond the record, as QVSETUP's Exit does; a tail the
// file already holds is not written again; any other tail is journalled with
// the record, and the file then holds exactly the text's bytes.
bool Save(const char* name, const std::vector<uint8_t>& bytes, bool keepTail) {
    if (bytes.size() <= kLargestSavedRecord) {
        // A file DOS does not see after all (removed since) is made anew.
        // (Asked only then: each DOS call that names a file reads the whole
        // directory anew while it is changing.)
        if (keepTail && ReplaceRecordFile(name, bytes.data(), uint16_t(bytes.size()), true)) return true;
        if (keepTail && pc::DosGetAttributes(name).ok) return false;
        return ReplaceRecordFile(name, bytes.data(), uint16_t(bytes.size()), false);
    }
    if (keepTail) return ReplaceRecordFile(name, bytes.data(), kLargestSavedRecord, true);
    return ReplaceRecordAndTail(name, bytes.data(), kLargestSavedRecord, bytes.data() + kLargestSavedRecord,
                                uint32_t(bytes.size() - kLargestSavedRecord));
}

// The journals the repair left, one line each, with their host paths.
std::string Notes(const std::string& directory) {
    std::string text;
    for (int16_t i = 0; i < SaveNoteCount(); ++i)
        text += "qvdrv: note: " + directory + "/" + SaveNoteJournal(i) +
                " holds a save that was stopped part-way; it was left as it is, " + SaveNoteReason(i) + "\n";
    return text;
}

// A simulated PC whose drive C: is the directory.  One machine runs all a
// command's DOS programs, one after the other, so that they share what it
// knows of the directory (a large one is read once).
struct Drive {
    explicit Drive(const std::string& directory) {
        machine.hostSync = true;
        machine.MapDrive('C', directory);
        machine.SetCurrentDrive('C');
        machine.SetProgram("C:\\QVDRV.EXE");
    }
    int Run(const std::function<int()>& program) {
        ForgetSaveNotes();
        return sim::Run(program);
    }
    sim::Machine machine;
};

}  // namespace

bool SaveRecordFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* err,
                    const std::function<void(sim::Machine&)>& arrange) {
    const std::string who = "qvdrv: " + path + ": ";
    Place place = PlaceOf(path);
    // The name as DOS has it: "café.drv" is CAF\x82.DRV, the file DOS writes
    // for it and any host file of that DOS name in another case.
    std::string dosName, why;
    if (!sim::HostNameToDos(place.name, &dosName, &why)) {
        *err = who + (why == "not an 8.3 name"
                          ? std::string("not a name DOS can have (up to 8 characters, then a dot and up to 3, "
                                        "without spaces)")
                          : "not a name DOS can have (" + why + ")") +
               "; not written\n";
        return false;
    }
    if (!IsDirectory(place.directory)) {
        *err = who + "no such directory\n";
        return false;
    }
    // What stopped saves left beside the file is settled first, as
    // QVSETUP's start settles it, and the file is judged as that left it.
    Drive drive(place.directory);
    drive.Run([] {
        RepairInterruptedSaves();
        return 0;
    });
    *err += Notes(place.directory);
    // The file DOS writes: the one of the name in any case.  The name as
    // given is nearly always the file's own; only where it is not there is
    // the directory read for another spelling.  Case twins of a name that is
    // there are found where DOS refuses to write them (below).
    const std::string twinned = who +
                                "the directory holds more than one file of this name to DOS (in upper and lower "
                                "case); not written\n";
    std::string hostName = place.name;
    struct stat st;
    bool exists = ::lstat((place.directory + "/" + hostName).c_str(), &st) == 0;
    if (!exists) {
        if (EntriesNamed(drive.machine, dosName, &hostName) > 1) {
            *err = twinned;
            return false;
        }
        exists = ::lstat((place.directory + "/" + hostName).c_str(), &st) == 0;
    }
    const std::string file = place.directory + "/" + hostName;
    bool made = false;
    std::string madeFile;
    if (exists && S_ISLNK(st.st_mode) && ::stat(file.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            *err = who + Reason() + "\n";
            return false;
        }
        // A link to a file that does not exist yet: the file is made, then
        // saved into through the link.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0666);
        if (fd < 0) {
            *err = who + Reason() + "\n";
            return false;
        }
        ::close(fd);
        made = true;
        char full[PATH_MAX];
        if (::realpath(file.c_str(), full)) madeFile = full;
        ::stat(file.c_str(), &st);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        *err = who + "not a regular file\n";
        return false;
    }
    // A read-only file is never replaced, as QVSETUP replaces none (root
    // included, who could write it anyway).
    if (exists && !made && (!(st.st_mode & S_IWUSR) || ::access(file.c_str(), W_OK) != 0)) {
        *err = who + "the file is read-only; not written\n";
        return false;
    }
    // What the file is to hold: a printer configuration's text without a
    // tail keeps the file's; one with the tail the file has rewrites the
    // record alone.
    std::vector<uint8_t> expected = bytes;
    bool keepTail = false;
    if (exists && bytes.size() >= kLargestSavedRecord && !IsMainName(dosName)) {
        std::vector<uint8_t> present;
        if (!ReadBack(file, &present)) {
            *err = who + Reason() + "\n";
            return false;
        }
        if (bytes.size() == kLargestSavedRecord && present.size() > kLargestSavedRecord) {
            expected.insert(expected.end(), present.begin() + kLargestSavedRecord, present.end());
            keepTail = true;
        } else if (bytes.size() > kLargestSavedRecord) {
            keepTail = present.size() == bytes.size() && std::equal(bytes.begin() + kLargestSavedRecord, bytes.end(),
                                                                    present.begin() + kLargestSavedRecord);
        } else {
            keepTail = true;
        }
    }
    std::string name = dosName;
    if (arrange) arrange(drive.machine);
    int status = drive.Run([&] { return Save(name.c_str(), bytes, keepTail) ? 0 : 1; });
    if (status == sim::kPowerCut) {
        *err += who + "the save was stopped\n";
        return false;
    }
    if (status != 0) {
        if (!madeFile.empty()) ::unlink(madeFile.c_str());
        std::string other;
        if (EntriesNamed(drive.machine, dosName, &other) > 1) *err = twinned;
        else *err += who + "could not be written\n";
        return false;
    }
    // A file DOS made is stored under its DOS name (in capitals); it is the
    // file the user named, so it takes the name as typed.  (An existing file
    // of the same DOS name in another case was written where it is.)
    std::string written = file;
    if (!exists) {
        // The name DOS stores: a look at it alone (a directory of any size).
        const std::string madeName = sim::DosNameToHost(dosName);
        const std::string made = place.directory + "/" + madeName;
        struct stat ms;
        if (madeName != place.name && ::lstat(made.c_str(), &ms) == 0 && S_ISREG(ms.st_mode)) {
            if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) != 0) {
                *err = who + "written as " + madeName + ", but not renamed: " + Reason() + "\n";
                return false;
            }
        }
    }
    std::vector<uint8_t> back;
    if (!ReadBack(written, &back) || back != expected) {
        *err += who + "written, but does not read back the same\n";
        return false;
    }
    return true;
}

std::string UnfinishedSavesBeside(const std::string& path) {
    Place place = PlaceOf(path);
    struct stat st;
    // The journals are found by the file's DOS name ("café.drv" is
    // CAF\x82.DRV, which its journals name).
    std::string dosName, why;
    if (!sim::HostNameToDos(place.name, &dosName, &why) || !IsDirectory(place.directory)) return "";
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "";
    // Reading the directory costs in proportion to all it holds; nearly
    // always no journal is there, which a look at the few names one can have
    // shows at once.  Only where one of them is there does the save's own
    // search say whether it is a journal of this file.
    if (!MayHoldJournalOf(place, dosName)) return "";
    int found = 0;
    Drive(place.directory).Run([&] {
        found = UnfinishedSavesOf(dosName.c_str());
        return 0;
    });
    if (!found) return "";
    return "qvdrv: note: " + path + ": a save of it was stopped part-way (its journal " + place.name.substr(0, place.name.find('.')) +
           ".$J? lies beside it); QVSETUP's next start or a qvdrv build there finishes it, or leaves it and says why\n";
}

}  // namespace qvdrv
