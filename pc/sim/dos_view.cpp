// The DOS view of a host directory (see dos_drive.h) and the cache of views.
//
// Listing and classifying a directory costs a pass over all its entries; a
// drive with thousands of files would pay it on every open.  So a view is
// kept, and the kernel tells of every change to the directory (inotify, one
// event per entry created, removed or renamed, queued before the call that
// made it returns): the view then classifies just the names that changed, on
// its next use.  Where inotify is not to be had, every use lists anew.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "pc/sim/dos_drive.h"
#include "pc/sim/dos_names.h"

namespace sim {

std::string DirView::Seen(const std::string& dosName, bool* twinned) const {
    if (twinned) *twinned = false;
    auto it = byDos.find(dosName);
    if (it == byDos.end() || it->second.empty()) return "";
    if (twinned) *twinned = it->second.size() > 1;
    // The host name spelt as DOS stores the name, else the first in byte order.
    std::string stored = DosNameToHost(dosName);
    if (it->second.count(stored)) return stored;
    return *it->second.begin();
}

namespace {

constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file or directory";
}

}  // namespace

// QUORVEX_NO_INOTIFY set: no views kept, as where the host's inotify
// instances or watches are used up (the tests run the drive tests so too).
ViewCache::ViewCache() {
    if (!std::getenv("QUORVEX_NO_INOTIFY")) inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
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
    }
}

void ViewCache::Classify(DirView& v, int root, int dir, const std::string& rel, const std::string& host) {
    auto old = v.hosts.find(host);
    if (old != v.hosts.end()) {
        if (!old->second.dosName.empty()) {
            auto group = v.byDos.find(old->second.dosName);
            group->second.erase(host);
            if (group->second.empty()) v.byDos.erase(group);
        }
        v.hosts.erase(old);
    }
    struct stat st;
    if (fstatat(dir, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone
    ViewEntry e;
    std::string dos;
    if (!HostNameToDos(host, &dos, &e.why)) {
        v.hosts[host] = e;
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        Fd target(OpenBeneath(root, JoinRel(rel, host), O_PATH));
        if (!target.ok()) {
            e.why = errno == ENOENT ? "a symlink to nothing" : "a symlink leading out of the drive";
            v.hosts[host] = e;
            return;
        }
        if (fstat(target.get(), &st) != 0) return;
        if (LeadsBackUp(root, dir, st)) {
            e.why = "a symlink leading out of the drive (to the directory it is in, or one above it)";
            v.hosts[host] = e;
            return;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            e.why = std::string("a symlink to ") + KindOf(st.st_mode);
            v.hosts[host] = e;
            return;
        }
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        e.why = KindOf(st.st_mode);
        v.hosts[host] = e;
        return;
    }
    e.dosName = dos;
    e.directory = S_ISDIR(st.st_mode);
    v.hosts[host] = e;
    v.byDos[dos].insert(host);
}

DirView& ViewCache::Get(int root, const struct stat& rs, int dir, const std::string& rel) {
    Drain();
    struct stat ds;
    bool known = dir == root ? (ds = rs, true) : fstat(dir, &ds) == 0;
    std::vector<uint64_t> key{uint64_t(rs.st_dev), uint64_t(rs.st_ino), uint64_t(ds.st_dev), uint64_t(ds.st_ino)};
    if (known && inotify_ >= 0) {
        auto it = views_.find(key);
        if (it != views_.end()) {
            DirView& v = *it->second;
            std::set<std::string> stale;
            stale.swap(v.stale);
            for (const auto& host : stale) Classify(v, root, dir, rel, host);
            return v;
        }
    }
    // A new view: watched first, so that nothing changed while it is listed
    // goes unnoticed.
    int watch = -1;
    if (known && inotify_ >= 0)
        watch = inotify_add_watch(inotify_, ("/proc/self/fd/" + std::to_string(dir)).c_str(), kWatchMask);
    DirView* v;
    if (watch >= 0) {
        auto& slot = views_[key];
        slot.reset(new DirView);
        v = slot.get();
        v->watch = watch;
        watches_[watch].insert(key);
    } else {
        uncached_ = DirView();
        v = &uncached_;
    }
    if (DIR* d = fdopendir(dup(dir))) {
        rewinddir(d);
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") Classify(*v, root, dir, rel, n);
        }
        closedir(d);
    }
    v->stale.clear();
    return *v;
}

}  // namespace sim
