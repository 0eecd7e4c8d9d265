// The simulated drives inside: how a DOS path finds its host file beneath the
// drive's directory (dos_paths.cpp), the DOS view of a host directory and
// its cache (dos_view.cpp), the file services (dos_files.cpp) and find
// first/next (dos_find.cpp).
//
// A drive is a sandbox.  Every host object is reached from the drive's own
// directory with openat2(RESOLVE_BENEATH): the kernel refuses any path, and
// any symlink met on it, that leads out of the drive.  Without openat2 the
// same walk is made by hand, one O_NOFOLLOW step at a time; so it is where
// the kernel refuses a symlink whose way leaves the drive's directory (an
// absolute one, or "../hd/X" from the drive hd): a way that comes back down
// by the names of the drive's real path ends inside and is what it names,
// opened beneath the drive's directory; any other way leads out.  Creates, deletes and
// renames act on an entry of a directory descriptor so obtained (the *at()
// calls), never on a path string.  The drive's own directory may itself be a
// symlink: that is where the user put the drive.
//
// What DOS sees of a host directory, its view:
// - regular files and directories whose host names have a DOS form (an 8.3
//   name in UTF-8 that code page 437 can show), and symlinks to such files
//   and directories that stay inside the drive, which behave as what they
//   name;
// - nothing else: FIFOs, sockets, devices, links to them, symlinks leading
//   out of the drive or nowhere, and names DOS cannot have do not exist for
//   DOS.  The reason is kept for Machine::HiddenHostNames.  Opening such a
//   name answers "file not found", as for any name DOS has not got; as DOS
//   would replace a file it sees, creating or renaming onto one is refused
//   (access denied), so that no DOS call destroys what DOS cannot see.
// - one host file per DOS name.  Where several host names have the same DOS
//   name (GENERIC.DRV and generic.drv), DOS sees one of them, the one spelt
//   as DOS stores the name if there is one, else the first in byte order;
//   the others are hidden as its case twins.  The seen one can be read, but
//   every call that would change, replace or remove either of them (create,
//   open for writing, delete, rename from or onto the name) is access denied:
//   no sequence of DOS calls can lose one of the twins.
//
// New names are stored as DOS stores them: in capitals, the code page 437
// bytes in UTF-8.  DOS's device names (CON, PRN, NUL, ... with any
// extension) reach DOS's devices, never a host file: the file calls refuse
// them (access denied); a directory may be so named, as DOSBox allows.
// A subdirectory's search for directories begins with "." and "..", as on
// DOS; the root has neither.
//
// Each DOS call looks at the directory as it is then: the entries it needs
// are read anew, or, where inotify watches the directory (a kept view, or a
// large directory's listing: dos_view.cpp), brought up to date from its
// events, which the kernel queues before the call that changed the directory
// returns.  Either way a change made by this or any other process on this
// host is seen by the next DOS call.  (A network file system changed from
// another host sends no events: such a change may go unseen while a view is
// kept; a listing is watched only on a file system changed on this host
// alone.)
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pc/heap_stack.h"
#include "pc/sim/machine_state.h"

namespace sim {

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            Reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    int Release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void Reset();

private:
    int fd_ = -1;
};

// Opens a path relative to the drive's directory, never leaving it (the
// kernel checks every component and every symlink met).  rel "" is the
// directory itself.  flags as for open(2); -1 with errno on failure.
int OpenBeneath(int root, const std::string& rel, int flags);
std::string JoinRel(const std::string& rel, const std::string& name);

// True when target (a symlink's, opened beneath the drive root) is the
// drive's directory itself or a directory at or above dir, the one that
// holds the link: judged by identity (device and inode), whatever names the
// link's text uses.  Such a link would make DOS's tree a loop (C:\UP\UP\...)
// or a second root below the first, which no DOS drive has: it leads out of
// the drive as DOS sees it.
bool LeadsBackUp(int root, int dir, const struct stat& target);

// A plain name: an 8.3 name of ASCII capitals, digits and the marks a DOS
// name may hold, which is the DOS name of a host entry so spelt.  Its code
// is 8 bytes (never 0) whose order is that of the names as strings (DOS's
// order of a search), so a directory of such names is kept as an array of
// codes.  0 when name is not plain.
uint64_t PlainCode(const char* name, size_t n);
// The name of a code, NUL-ended; its length.
size_t PlainName(uint64_t code, char name[13]);
// The code of the plain name laid out as the 11 characters laid (a
// template without wildcards), 0 when none.
uint64_t PlainCodeOfLaidOut(const char* laid);
// Whether the name of a code matches the 11 characters of a template
// (FcbTemplate).
bool PlainMatches(uint64_t code, const char* pattern);

// The DOS view of one host directory (see above), compact: an entry that DOS
// sees as it is spelt (a regular file of a plain name, nearly every entry of
// a directory of product files) is kept as its code alone, 8 bytes, in a
// sorted array; the others in an array of entries whose names lie in one
// string of names, with two hash indexes of entry numbers (by host name, by
// DOS name), made at the first lookup, so a view filled for one search and
// read once builds none.  The order of entries is none: the calls that need
// one (find first's DOS order, the hidden listing's host order) sort what
// they take.
class DirView {
public:
    static constexpr uint32_t kNone = UINT32_MAX;
    // What Find and SeenEntry answer for an entry kept by its code: a
    // regular file whose host name is the DOS name asked for (no directory,
    // no link, seen).
    static constexpr uint32_t kPlain = UINT32_MAX - 2;
    struct Entry {
        uint32_t host = 0;      // offset of the host name in names_
        uint32_t dos = kNone;   // offset of the DOS name, kNone when hidden
        uint32_t twin = kNone;  // the next entry of the same DOS name
        uint8_t why = 0;        // the reason when hidden (whys_)
        bool directory = false;
        bool link = false;      // a symlink (to what DOS sees)
        bool live = false;
    };
    // Entry numbers of the entries not kept by code run below Size(); those
    // not Live() are gaps.  Host, Dos and Why take such a number, not kPlain
    // (whose name is the one it was found by).
    uint32_t Size() const { return uint32_t(entries_.size()); }
    bool Live(uint32_t e) const { return e == kPlain || entries_[e].live; }
    const char* Host(uint32_t e) const { return names_.data() + entries_[e].host; }
    // "" when hidden.
    const char* Dos(uint32_t e) const { return entries_[e].dos == kNone ? "" : names_.data() + entries_[e].dos; }
    bool Visible(uint32_t e) const { return e == kPlain || entries_[e].dos != kNone; }
    bool Directory(uint32_t e) const { return e != kPlain && entries_[e].directory; }
    bool Link(uint32_t e) const { return e != kPlain && entries_[e].link; }
    const std::string& Why(uint32_t e) const { return whys_[entries_[e].why]; }
    // The codes of the entries kept by code: PlainCount() of them, in no order.
    size_t PlainCount() const { return plain_.size() + plainTail_.size(); }
    uint64_t PlainAt(size_t i) const { return i < plain_.size() ? plain_[i] : plainTail_[i - plain_.size()]; }
    // Hands the codes over to *codes, the view keeping none (for a view
    // not kept, whose entries a search takes whole).
    void TakeCodes(std::vector<uint64_t>* codes);
    // Whether the view keeps this code.
    bool HasPlain(uint64_t code) const;
    // The entry of a host name, kNone when none.
    uint32_t Find(const std::string& host) const;
    // The entry DOS sees for a DOS name (kNone when none) and whether it has twins.
    uint32_t SeenEntry(const std::string& dosName, bool* twinned = nullptr) const;
    // The host name DOS sees for a DOS name ("" when none) and whether it has twins.
    std::string Seen(const std::string& dosName, bool* twinned = nullptr) const;
    // Whether the host name DOS sees for dosName names a directory.
    bool SeenDirectory(const std::string& host) const;
    // The host names, seen or not, of entries whose names are the DOS name
    // laid out as the 11 characters of a template (FcbTemplate), in any case.
    std::vector<std::string> NamesOf(const std::string& laid) const;
    // The entries DOS does not see, in the order of their host names, each
    // with its reason ("a case twin of X" for a twin).
    std::vector<std::pair<std::string, std::string>> Hidden() const;

    // An entry for host, which the view must not hold yet: seen as dos
    // (null: hidden for why).
    void Add(const std::string& host, const std::string* dos, bool directory, bool link, const std::string& why);
    // An entry for host, which the view must not hold yet: a regular file
    // or a directory whose DOS name is its capitals (a valid 8.3 name of ASCII).
    void AddPlain(const char* host, bool directory);
    // Forgets the entry of host, if any.
    void Remove(const std::string& host);

    // Host names changed since classified, each with its type where it is
    // known (DT_REG: a file this process made), else DT_UNKNOWN.
    std::map<std::string, unsigned char> stale;
    int watch = -1;               // inotify watch, -1 when not cached
    uint64_t stamp = 0;           // new at each change of the view
    // The template a view not kept was filled for: it holds exactly the
    // entries DOS sees that match it ("" otherwise).
    std::string madeFor;

private:
    uint32_t Store(const char* s, size_t n);
    void Put(const Entry& entry);
    void Index();
    void IndexEntry(uint32_t e);
    uint32_t* Slot(std::vector<uint32_t>& table, const char* key, size_t n, bool byDos) const;
    // The codes: plain_ sorted once plainSorted_ (until then as added),
    // plainTail_ (sorted) those added since, merged into plain_ now and then.
    void AddCode(uint64_t code);
    bool RemoveCode(uint64_t code);
    void SortCodes() const;
    mutable std::vector<uint64_t> plain_;
    std::vector<uint64_t> plainTail_;
    mutable bool plainSorted_ = false;
    std::vector<Entry> entries_;
    std::string names_;            // NUL-ended names
    size_t garbage_ = 0;           // bytes of names_ no entry uses
    std::vector<uint32_t> free_;   // gaps in entries_
    std::vector<std::string> whys_{""};
    // Open addressing; kNone is an empty slot, kGone a removed one.
    mutable std::vector<uint32_t> byHost_, byDos_;
    size_t usedHost_ = 0, usedDos_ = 0;
    bool indexed_ = false;
};

// What a look at a directory asks for: the entries whose DOS names an
// 11-character template (FcbTemplate) matches, all of them, or none.
extern const std::string kWholeDirectory;
extern const std::string kNoEntries;

// Whether every change to the directory open as dir is made on this host,
// where inotify tells of it, as on a local disk or tmpfs (a network file
// system's other clients send no events; FUSE and overlays may change
// beneath their own calls): only there is a listing watched.
bool ChangedHereOnly(int dir);

// The views of the directories looked at.  A view is kept while the host
// tells of every change (inotify) once keeping pays (see dos_view.cpp);
// until then, and without inotify, each look lists the directory anew.
class ViewCache {
public:
    ViewCache();
    ~ViewCache();
    // The view of the directory open as dir, reached as rel from root (whose
    // status is rootStatus).  A view not kept holds the entries wanted (a
    // template, kWholeDirectory or kNoEntries), a kept one all; either lasts
    // until the next call.  keep: keep views from now on.
    // dirStatus: dir's status when known (a directory opened before).
    DirView& Get(int root, const struct stat& rootStatus, int dir, const std::string& rel, const std::string& wanted,
                 bool keep, const struct stat* dirStatus = nullptr);
    // The subdirectory host of the kept view parent as opened by an earlier
    // walk (its status in *st), or null.  It stays what the name holds while
    // the view shows no change: the kernel tells of any entry renamed,
    // removed or made there, and a symlink (whose target may change
    // unseen) is never kept.
    std::shared_ptr<Fd> OpenedDirectory(const DirView& parent, const std::string& host, struct stat* st);
    // Keeps the subdirectory host of parent, opened as fd with status st, for
    // OpenedDirectory (a few at a time).
    void KeepOpened(const DirView& parent, const std::string& host, std::shared_ptr<Fd> fd, const struct stat& st);
    // Whether views are kept now.
    bool kept() const { return keeping_; }
    // Whether the drive directory of this status has its own view kept: the
    // kernel would have told (and Drain forgotten the view) had it been
    // removed or moved since.
    bool Watching(const struct stat& root) const;
    // Brings the kept views up to date with the changes the host has told
    // of: once at the start of each DOS call's looks (a change made while the
    // call runs is seen by the next call).
    void Drain();
    // This process has just made host in the kept view v as a new regular
    // file (O_CREAT | O_EXCL): the event the kernel queued for it, read by
    // the next Drain, needs no look at the entry (any later event for the
    // name still does).
    void Made(const DirView& v, const std::string& host);

private:
    bool Keeping(bool asked);
    // The inotify instance, set up at the first need; false where the host
    // gives none.
    bool Inotify();
    // Classifies the entry host of type (readdir's d_type), whose DOS name,
    // when known, is *dosName; fresh: v holds no entry of that name.
    void Classify(DirView& v, int root, int dir, const std::string& rel, const std::string& host, unsigned char type,
                  const std::string* dosName = nullptr, bool fresh = false);
    // The names and types (readdir's d_type) of the entries of the directory
    // open as dir, whose status is *ds (null when unknown): the last listing
    // again while the directory is settled and unchanged, or while it is
    // watched, brought up to date with the names the host told of; else
    // read anew.
    struct Listing {
        dev_t dev = 0;
        ino_t ino = 0;
        timespec modified{}, changed{};
        bool settled = false;
        // The inotify watch of the directory (-1: none), made before the
        // directory was read, the names its events told of since, and
        // whether events were lost.
        int watch = -1;
        std::vector<std::string> told;
        bool lost = false;
        size_t gone = 0;  // items of names no longer there
        // An entry read: its name in names, readdir's type, and the DOS
        // name it shows as, if any, laid out as the 11 characters of a
        // template (FcbTemplate), so that a pattern is matched against it
        // as it is.
        struct Item {
            uint32_t name;
            uint8_t type;
            uint8_t kind;  // what DOS name it has (NameKind, dos_view.cpp)
            char laid[11];
        };
        std::string names;
        std::vector<Item> items;
        // The items by their laid-out DOS names (open addressing), made at
        // the first look for one name.
        std::vector<uint32_t> byName;
        bool indexed = false;
        int scans = 0;  // looks for one name made without the index
    };
    Listing& Entries(int dir, const struct stat* ds);
    // The watch a new listing of the directory open as dir (status ds) is to
    // have, set up before it is read; -1 for none.
    int WatchListing(int dir, const struct stat& ds);
    // Brings the watched listing up to date with the names told of; false
    // where reading it anew is cheaper or a name cannot be looked at.
    bool Update(int dir);
    void Unwatch();
    Listing listing_;  // of the directory looked at last
    static constexpr size_t kDentsBytes = 65536;
    std::unique_ptr<uint64_t[]> dents_;  // what getdents gives, kDentsBytes
    bool allowed_;     // inotify may be used
    bool keepAlways_;  // views kept from the first look
    bool watchAll_;    // every listing watched, whatever its size
    bool keeping_ = false;
    bool tried_ = false;
    bool inotifyTried_ = false;
    long listed_ = 0;  // entries read again by looks not kept
    std::set<std::pair<uint64_t, uint64_t>> listedOnce_;  // the directories (device, inode) read
    int inotify_ = -1;
    using ViewKey = std::array<uint64_t, 4>;  // root dev, ino, dir dev, ino
    std::map<ViewKey, std::unique_ptr<DirView>> views_;
    std::map<int, std::set<ViewKey>> watches_;  // one directory may be in several drives
    std::multiset<std::pair<int, std::string>> made_;           // (watch, host name) told by Made
    // The symlinks of each kept view, by their DOS names laid out (FcbTemplate).
    std::map<const DirView*, std::map<std::string, std::set<std::string>>> links_;
    DirView uncached_;
    uint64_t stamps_ = 0;
    struct Opened {
        const DirView* view = nullptr;  // compared, never followed: the stamp tells it is the same
        uint64_t stamp = 0;
        std::string host;
        std::shared_ptr<Fd> fd;
        struct stat status {};
    };
    Opened opened_[4];
    unsigned nextOpened_ = 0;
};

// Where a DOS path leads.
struct Resolved {
    uint16_t error = 0;        // 0 when the directory part was found
    char drive = 0;
    int root = -1;             // the drive's directory (the machine keeps it open)
    int dir = -1;              // the directory that holds the last component
    std::shared_ptr<Fd> ownDir;  // dir when it is not root (perhaps also kept by the views)
    std::string rel;           // its path below the drive's directory ("" for the root)
    std::string dosDirectory;  // its DOS path, without drive and leading '\'
    std::string given;         // the last component as given, trailing blanks removed
    std::string last;          // the last component as DOS names it (capitals)
    std::string hostName;      // the host name DOS sees for last ("" when none)
    bool isDirectory = false;
    bool twinned = false;      // hostName has case twins
    DirView* view = nullptr;
    std::string HostRel() const { return JoinRel(rel, hostName); }
};

// The drive's own directory (kept open by the machine) and its status; -1
// when the drive has none.  The kept views are brought up to date first
// (ViewCache::Drain): while the directory's view is kept, its status is the
// one asked before.
int DriveDirectory(Machine& m, char drive, struct stat* status);

// Splits a DOS path and finds its directory beneath the drive; the last
// component may hold wildcards when wildcards is set.
Resolved Resolve(Machine& m, const char* path, bool wildcards);

// The DOS state of a machine (Machine::State::impl).
struct OpenFile {
    int fd;
    std::string dosPath;
    int access = O_RDWR;  // O_RDONLY, O_WRONLY or O_RDWR, as opened
    off_t position = 0;   // the handle's file position (kept here: the host's is not used)
};
// A search's matches, put in the order of their DOS names as they are taken:
// a program that reads only the first few of thousands has only those few
// sorted.  Where a DOS name has case twins, the one DOS sees is taken.
struct Search {
    std::vector<std::string> front;  // "." and "..", found first
    char drive = 0;
    std::string rel;                 // the directory searched, below the drive's
    // A match: the entry of view (which DOS sees), a twin or not.
    void Add(const DirView& view, uint32_t entry);
    // A match kept by its code (a regular file spelt as DOS stores it).
    void AddPlain(uint64_t code) { plain.push_back(code); }
    // Room for n more of them.
    void ReservePlain(size_t n) { plain.reserve(plain.size() + n); }
    // All of view's entries kept by code, which it hands over.
    void TakePlain(DirView& view) { view.TakeCodes(&plain); }
    // Begins giving the matches; directories among them only when asked for.
    void Start(bool directories);
    // The host name of the next match; false when there are no more.
    bool Next(std::string* host);
    void End();

private:
    struct Match {
        uint64_t high;           // the DOS name's first 8 bytes, the first most significant
        uint32_t low;            // its other 4
        uint32_t host : 30;      // offset of the host name in names, kSameName when it is the DOS name
        uint32_t stored : 1;     // the host name is spelt as DOS stores the DOS name
        uint32_t directory : 1;
    };
    static constexpr uint32_t kSameName = (1u << 30) - 1;
    // The host name of m (in buffer when it is the DOS name).
    const char* HostOf(const Match& m, char buffer[13]) const;
    std::string names;
    std::vector<Match> matches;
    // The matches kept by code, put in order as they are taken, as matches
    // are; a name of both is the one of plain that DOS sees.
    std::vector<uint64_t> plain;
    size_t frontNext = 0;
    size_t next = 0;    // the next match to give
    size_t sorted = 0;  // matches before this are in order, whole groups of twins
    size_t plainNext = 0, plainSorted = 0;
    bool directories = false;
    void SortMore();
    void SortMorePlain();
};
struct DosState {
    std::map<uint16_t, OpenFile> files;
    std::vector<Search> searches;
    uint8_t* findData = nullptr;
    // The near heap: the rule's bookkeeping, and the host memory of each
    // block not yet freed with its offset in the heap.
    pc::HeapStack heapStack;
    std::map<void*, uint16_t> heap;
    ViewCache views;
    // The drives' own directories, kept open: reopened when the drive is
    // mapped elsewhere or its directory has been removed.
    struct Root {
        std::string path;
        Fd fd;
        struct stat status {};  // as last asked
    };
    std::map<char, Root> roots;
    // The power cut armed by KillAfterDosCalls: calls left before it (-1: none).
    int callsBeforeCut = -1;
    std::vector<FileOp> cutKinds;
    // A counter that makes the names 5Ah chooses differ from call to call.
    uint32_t temporaryCounter = 0;
    std::vector<PortWrite> portWrites;
};

inline pc::DosResult Fail(uint16_t e) { return {false, e}; }
inline pc::DosResult Ok(uint16_t v) { return {true, v}; }

}  // namespace sim

namespace sim {

// Runs the body of a file service and counts the call for the power cut.
template <class Body>
auto Counted(FileOp op, Body body) -> decltype(body()) {
    auto result = body();
    CountDosCall(Machine::Current(), op);
    return result;
}

}  // namespace sim
