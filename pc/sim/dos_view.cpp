// The DOS view of a host directory (see dos_drive.h) and the cache of views.
//
// A look at a directory that is not kept reads its entries (getdents, a few
// calls for thousands of names) and classifies only those whose DOS names
// the call asks for: one name for an open or a create, the names a pattern
// matches for a search, all of them only for the listing of what DOS does not
// see.  The entry's type comes from readdir; the status is asked for only
// for symlinks and where the file system does not tell the type.  The names
// read serve the next looks too while the directory's times show no change
// and it had not changed just before it was read (see kSettledSeconds): a
// run that only reads lists a large directory once.
//
// Keeping views saves even that pass: the kernel tells of every change to
// the directory (inotify, one event per entry created, removed or renamed,
// queued before the call that made it returns), and the view classifies just
// the names that changed, on its next use.  But inotify has its price: ending
// a process that set it up waits for the kernel (about 10 ms), which a
// one-shot run (a dump of one file, a report) would pay many times over.  So
// views are kept only once listing anew has cost about as much
// (kListingBudget entries read), or from the start where the machine is told
// to keep them.  Where inotify is not to be had, every look lists anew.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc/sim/dos_drive.h"
#include "pc/sim/dos_names.h"

namespace sim {

const std::string kWholeDirectory;
const std::string kNoEntries = "-";

std::string DirView::Seen(const std::string& dosName, bool* twinned) const {
    if (twinned) *twinned = false;
    auto it = byDos.find(dosName);
    if (it == byDos.end() || it->second.empty()) return "";
    if (twinned) *twinned = it->second.size() > 1;
    if (it->second.size() == 1) return *it->second.begin();
    // The host name spelt as DOS stores the name, else the first in byte order.
    std::string stored = DosNameToHost(dosName);
    if (it->second.count(stored)) return stored;
    return *it->second.begin();
}

namespace {

// Entries read by looks not kept before views are kept: reading one costs
// some 50-100 ns, so this is a few milliseconds, about what inotify's set-up
// and ending cost.
constexpr long kListingBudget = 100000;

// A directory whose times are this much older than the clock when it is
// listed is settled: the file system stamps any later change with a later
// time (its clock steps by a few milliseconds at most), so the listing
// stands while the times stay.
constexpr double kSettledSeconds = 0.1;

constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file or directory";
}

// Whether the ASCII host name may show as a DOS name the 11-character
// template matches: false only when its capitals, read as an 8.3 name,
// cannot (a quick pass before the full reading of HostNameToDos).  A name
// with other bytes, or too long for 8.3, is left to the full reading.
// The DOS name an entry may show as, for the index of a listing: a name of
// ASCII alone in capitals (whether it is a DOS name is judged when it is
// looked up), any other by its full reading; false when it has none.
bool KeyOf(const std::string& host, std::string* key) {
    bool ascii = true;
    for (char c : host) ascii = ascii && uint8_t(c) < 0x80;
    if (!ascii) {
        std::string why;
        return HostNameToDos(host, key, &why);
    }
    *key = host;
    for (char& c : *key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return true;
}

bool Dots(const char* n) { return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2])); }

bool MayMatch(const char* name, const std::string& t) {
    if (t.size() != 11) return false;
    char fcb[11];
    std::memset(fcb, ' ', sizeof fcb);
    size_t at = 0, end = 8;
    for (const char* c = name; *c; ++c) {
        if (uint8_t(*c) >= 0x80) return true;
        if (*c == '.') {
            if (end == 11) return true;
            at = 8;
            end = 11;
            continue;
        }
        if (at >= end) return true;
        fcb[at++] = *c >= 'a' && *c <= 'z' ? char(*c - 'a' + 'A') : *c;
    }
    for (size_t i = 0; i < 11; ++i)
        if (t[i] != '?' && t[i] != fcb[i]) return false;
    return true;
}

}  // namespace

// QUORVEX_NO_INOTIFY set: no views kept, as where the host's inotify
// instances or watches are used up (the tests run the drive tests so too).
// QUORVEX_KEEP_VIEWS set: views kept from the first look (the tests run the
// drive tests so too).
ViewCache::ViewCache()
    : allowed_(!std::getenv("QUORVEX_NO_INOTIFY")), keepAlways_(std::getenv("QUORVEX_KEEP_VIEWS") != nullptr) {}

bool ViewCache::Keeping(bool asked) {
    if (inotify_ >= 0) return true;
    if (!allowed_ || tried_ || !(asked || keepAlways_ || listed_ >= kListingBudget)) return false;
    tried_ = true;  // once: where the host has no inotify to give, it is not asked again
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The kept views need the last listing no more (only a directory that
    // cannot be watched is listed again).
    if (inotify_ >= 0) listing_ = Listing();
    return inotify_ >= 0;
}

ViewCache::~ViewCache() {
    if (inotify_ >= 0) close(inotify_);
}

void ViewCache::Drain() {
    if (inotify_ < 0) return;
    alignas(inotify_event) char buffer[16384];
    while (true) {
        ssize_t n = read(inotify_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // The kernel gives as many events as fit: room left for the largest
        // one means the queue held no more (an event queued since belongs to
        // a change made while this call runs, seen by the next call).
        bool emptied = sizeof buffer - size_t(n) >= sizeof(inotify_event) + NAME_MAX + 1;
        for (ssize_t at = 0; at < n;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                // Events were lost: forget every view.
                for (auto& w : watches_) inotify_rm_watch(inotify_, w.first);
                watches_.clear();
                views_.clear();
                continue;
            }
            auto w = watches_.find(e->wd);
            if (w == watches_.end()) continue;
            if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (!(e->mask & IN_IGNORED)) inotify_rm_watch(inotify_, e->wd);
                for (const auto& key : w->second) views_.erase(key);
                watches_.erase(w);
                continue;
            }
            if (e->len)
                for (const auto& key : w->second) {
                    auto v = views_.find(key);
                    if (v != views_.end()) v->second->stale.insert(e->name);
                }
        }
        if (emptied) return;
    }
}

void ViewCache::Classify(DirView& v, int root, int dir, const std::string& rel, const std::string& host,
                         unsigned char type, const std::string* dosName, bool inOrder) {
    // In order: a new view filled in the order of the host names, each put
    // at the end of the maps (in time of one step where the DOS names come
    // in the same order, as names in capitals do).
    auto put = [&](const ViewEntry& e) {
        if (inOrder) v.hosts.emplace_hint(v.hosts.end(), host, e);
        else v.hosts[host] = e;
    };
    v.stamp = ++stamps_;
    auto old = inOrder ? v.hosts.end() : v.hosts.find(host);
    if (old != v.hosts.end()) {
        if (!old->second.dosName.empty()) {
            auto group = v.byDos.find(old->second.dosName);
            group->second.erase(host);
            if (group->second.empty()) v.byDos.erase(group);
        }
        v.hosts.erase(old);
    }
    // The type readdir gave, else the entry's status.
    struct stat st;
    switch (type) {
        case DT_REG: st.st_mode = S_IFREG; break;
        case DT_DIR: st.st_mode = S_IFDIR; break;
        case DT_FIFO: st.st_mode = S_IFIFO; break;
        case DT_SOCK: st.st_mode = S_IFSOCK; break;
        case DT_CHR: st.st_mode = S_IFCHR; break;
        case DT_BLK: st.st_mode = S_IFBLK; break;
        default:
            if (fstatat(dir, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone
    }
    ViewEntry e;
    std::string dos;
    if (dosName) dos = *dosName;
    else if (!HostNameToDos(host, &dos, &e.why)) {
        put(e);
        return;
    }
    e.link = S_ISLNK(st.st_mode);
    if (e.link) {
        Fd target(OpenBeneath(root, JoinRel(rel, host), O_PATH));
        if (!target.ok()) {
            e.why = errno == ENOENT ? "a symlink to nothing" : "a symlink leading out of the drive";
            put(e);
            return;
        }
        if (fstat(target.get(), &st) != 0) return;
        if (LeadsBackUp(root, dir, st)) {
            e.why = "a symlink leading out of the drive (to the directory it is in, or one above it)";
            put(e);
            return;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            e.why = std::string("a symlink to ") + KindOf(st.st_mode);
            put(e);
            return;
        }
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        e.why = KindOf(st.st_mode);
        put(e);
        return;
    }
    e.dosName = dos;
    e.directory = S_ISDIR(st.st_mode);
    put(e);
    if (inOrder) v.byDos.emplace_hint(v.byDos.end(), dos, std::set<std::string>())->second.insert(host);
    else v.byDos[dos].insert(host);
}

ViewCache::Listing& ViewCache::Entries(int dir, const struct stat* ds) {
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    if (ds && listing_.settled && listing_.dev == ds->st_dev && listing_.ino == ds->st_ino &&
        same(listing_.modified, ds->st_mtim) && same(listing_.changed, ds->st_ctim))
        return listing_;
    listing_ = Listing();
    if (ds) {
        listing_.dev = ds->st_dev;
        listing_.ino = ds->st_ino;
        listing_.modified = ds->st_mtim;
        listing_.changed = ds->st_ctim;
        // Settled: its times lie further back than the file system's clock
        // steps, so that any later change gives it other times.
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        auto before = [&](const timespec& t) {
            return double(now.tv_sec - t.tv_sec) + double(now.tv_nsec - t.tv_nsec) / 1e9 > kSettledSeconds;
        };
        listing_.settled = before(ds->st_mtim) && before(ds->st_ctim);
    }
    if (DIR* d = fdopendir(dup(dir))) {
        rewinddir(d);
        while (dirent* e = readdir(d)) {
            if (Dots(e->d_name)) continue;
            ++listed_;
            listing_.entries.emplace_back(e->d_name, e->d_type);
        }
        closedir(d);
    }
    return listing_;
}

DirView& ViewCache::Get(int root, const struct stat& rs, int dir, const std::string& rel, const std::string& wanted,
                        bool keep, const struct stat* dirStatus) {
    struct stat ds;
    auto keyOf = [&](const struct stat& d) {
        return std::vector<uint64_t>{uint64_t(rs.st_dev), uint64_t(rs.st_ino), uint64_t(d.st_dev), uint64_t(d.st_ino)};
    };
    // A kept view needs only the directory's identity, which a descriptor
    // keeps; anything else takes its status now (the times of a listing).
    bool known = dir == root                                                       ? (ds = rs, true)
                 : dirStatus && inotify_ >= 0 && views_.count(keyOf(*dirStatus)) ? (ds = *dirStatus, true)
                                                                                  : fstat(dir, &ds) == 0;
    std::vector<uint64_t> key = keyOf(ds);
    if (known && inotify_ >= 0) {
        auto it = views_.find(key);
        if (it != views_.end()) {
            DirView& v = *it->second;
            std::set<std::string> stale;
            stale.swap(v.stale);
            for (const auto& host : stale) Classify(v, root, dir, rel, host, DT_UNKNOWN);
            return v;
        }
    }
    // A new view: watched first, so that nothing changed while it is listed
    // goes unnoticed.
    int watch = -1;
    if (known && Keeping(keep))
        watch = inotify_add_watch(inotify_, ("/proc/self/fd/" + std::to_string(dir)).c_str(), kWatchMask);
    DirView* v;
    bool all = true;
    if (watch >= 0) {
        auto& slot = views_[key];
        slot.reset(new DirView);
        v = slot.get();
        v->stamp = ++stamps_;
        v->watch = watch;
        watches_[watch].insert(key);
    } else {
        uncached_ = DirView();
        v = &uncached_;
        all = wanted == kWholeDirectory;
    }
    if (watch >= 0) {
        if (DIR* d = fdopendir(dup(dir))) {
            rewinddir(d);
            while (dirent* e = readdir(d))
                if (!Dots(e->d_name)) Classify(*v, root, dir, rel, e->d_name, e->d_type);
            closedir(d);
        }
    } else {
        Listing& l = Entries(dir, known ? &ds : nullptr);
        std::string dos, why;
        auto take = [&](size_t i) {
            const auto& e = l.entries[i];
            if (all) Classify(*v, root, dir, rel, e.first, e.second);
            else if (HostNameToDos(e.first, &dos, &why) && FcbMatch(wanted, dos))
                Classify(*v, root, dir, rel, e.first, e.second, &dos);
        };
        if (!all && wanted.size() == 11 && wanted.find('?') == std::string::npos) {
            // One name: the entries of that name in any case, by the index.
            if (!l.indexed) {
                for (size_t i = 0; i < l.entries.size(); ++i)
                    if (KeyOf(l.entries[i].first, &dos)) l.byName.emplace(dos, i);
                l.indexed = true;
            }
            std::string name = wanted.substr(0, wanted.find_last_not_of(' ', 7) + 1);
            if (wanted.substr(8) != "   ") name += "." + wanted.substr(8, wanted.find_last_not_of(' ') - 7);
            auto range = l.byName.equal_range(name);
            for (auto it = range.first; it != range.second; ++it) take(it->second);
        } else {
            // The entries wanted, classified in the order of their host names.
            std::vector<uint32_t> taken;
            for (size_t i = 0; i < l.entries.size(); ++i)
                if (all || MayMatch(l.entries[i].first.c_str(), wanted)) taken.push_back(uint32_t(i));
            std::sort(taken.begin(), taken.end(), [&](uint32_t a, uint32_t b) {
                return std::strcmp(l.entries[a].first.c_str(), l.entries[b].first.c_str()) < 0;
            });
            for (uint32_t i : taken) {
                const auto& e = l.entries[i];
                if (all) Classify(*v, root, dir, rel, e.first, e.second, nullptr, true);
                else if (HostNameToDos(e.first, &dos, &why) && FcbMatch(wanted, dos))
                    Classify(*v, root, dir, rel, e.first, e.second, &dos, true);
            }
        }
    }
    v->stale.clear();
    return *v;
}

bool ViewCache::Watching(const struct stat& root) const {
    if (inotify_ < 0) return false;
    uint64_t dev = uint64_t(root.st_dev), ino = uint64_t(root.st_ino);
    return views_.count(std::vector<uint64_t>{dev, ino, dev, ino}) != 0;
}

std::shared_ptr<Fd> ViewCache::OpenedDirectory(const DirView& parent, const std::string& host, struct stat* st) {
    if (parent.watch < 0) return nullptr;
    for (const Opened& o : opened_)
        if (o.fd && o.view == &parent && o.stamp == parent.stamp && o.host == host) {
            *st = o.status;
            return o.fd;
        }
    return nullptr;
}

void ViewCache::KeepOpened(const DirView& parent, const std::string& host, std::shared_ptr<Fd> fd,
                           const struct stat& st) {
    if (parent.watch < 0) return;
    auto e = parent.hosts.find(host);
    if (e == parent.hosts.end() || !e->second.directory || e->second.link) return;
    Opened& o = opened_[nextOpened_++ % (sizeof opened_ / sizeof opened_[0])];
    o.view = &parent;
    o.stamp = parent.stamp;
    o.host = host;
    o.fd = std::move(fd);
    o.status = st;
}

}  // namespace sim
