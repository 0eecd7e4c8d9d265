// DOS paths on the simulated drives: a path is split into drive, directories
// and last component, and its directory is opened beneath the drive's host
// directory, each component found in the DOS view of the one before.
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "pc/sim/dos_drive.h"
#include "pc/sim/dos_names.h"

namespace sim {

void Fd::Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

std::string JoinRel(const std::string& rel, const std::string& name) {
    if (rel.empty()) return name;
    if (name.empty()) return rel;
    return rel + "/" + name;
}

namespace {

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string c = path.substr(start, end - start);
        if (!c.empty() && c != ".") parts.push_back(c);
        start = end + 1;
    }
    return parts;
}

// The drive's directory as the kernel names it (its real path), in
// components; false when the kernel does not tell (no /proc).
bool DrivePath(int root, std::vector<std::string>* parts) {
    char real[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(root)).c_str(), real, sizeof real);
    if (n <= 0 || size_t(n) >= sizeof real || real[0] != '/') return false;
    *parts = Components(std::string(real, size_t(n)));
    return true;
}

// The walk by hand: one component at a time from a directory descriptor,
// nothing followed by the kernel (O_NOFOLLOW), each symlink read and its
// target walked in its place.  A symlink's way may leave the drive's
// directory and come back ("../hd/X" from the drive hd, or an absolute
// target): above the drive's directory the walk opens nothing, it only
// follows the names of the drive's real path back down, and any other name
// there leads out (EXDEV), as does a path that ends above it.  So whatever
// the way, what is opened is opened beneath the drive's directory.  Used
// without openat2 (kernels before 5.6, or a checker that does not know the
// call), and where openat2 refused a path that left the drive on its way.
int OpenByHand(int root, const std::string& rel, int flags) {
    std::vector<std::string> todo;  // components still to walk, the next last
    auto push = [&](const std::string& path) {
        std::vector<std::string> parts;
        for (size_t start = 0; start <= path.size();) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            parts.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    push(rel);
    std::vector<Fd> below;  // the directories walked into below the drive's
    std::vector<std::string> drivePath;
    int asked = -1;  // whether the drive's path was read (-1: not yet)
    auto knowsPath = [&] {
        if (asked < 0) asked = DrivePath(root, &drivePath);
        return asked == 1;
    };
    size_t up = 0;  // levels above the drive's directory
    int links = 0;
    while (!todo.empty()) {
        std::string part = todo.back();
        todo.pop_back();
        if (part.empty() || part == ".") continue;
        if (up > 0) {
            // Above the drive's directory: back down its own path only.
            if (part == "..") up = std::min(up + 1, drivePath.size());
            else if (part == drivePath[drivePath.size() - up]) --up;
            else {
                errno = EXDEV;
                return -1;
            }
            continue;
        }
        int current = below.empty() ? root : below.back().get();
        if (part == "..") {
            if (!below.empty()) below.pop_back();
            else if (knowsPath() && !drivePath.empty()) up = 1;
            else {
                errno = EXDEV;
                return -1;
            }
            continue;
        }
        struct stat st;
        if (fstatat(current, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = readlinkat(current, part.c_str(), target, sizeof target);
            if (n <= 0 || size_t(n) >= sizeof target) return -1;
            if (++links > 40) {
                errno = ELOOP;
                return -1;
            }
            std::string t(target, size_t(n));
            if (t[0] == '/') {
                if (!knowsPath()) {
                    errno = EXDEV;
                    return -1;
                }
                below.clear();  // from the top: the drive's path back down
                up = drivePath.size();
            }
            push(t);
            continue;
        }
        bool last = true;
        for (const auto& t : todo) last = last && (t.empty() || t == ".");
        if (last) return openat(current, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
        Fd next(openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.ok()) return -1;
        below.push_back(std::move(next));
    }
    // A way that ends above the drive's directory ("..", "/") leads out.
    if (up > 0) {
        errno = EXDEV;
        return -1;
    }
    return openat(below.empty() ? root : below.back().get(), ".", flags | O_CLOEXEC);
}

}  // namespace

bool LeadsBackUp(int root, int dir, const struct stat& target) {
    if (!S_ISDIR(target.st_mode)) return false;
    auto same = [&](const struct stat& s) { return s.st_dev == target.st_dev && s.st_ino == target.st_ino; };
    struct stat rs, st;
    if (fstat(root, &rs) != 0 || fstat(dir, &st) != 0) return true;
    if (same(rs)) return true;
    // Up from the directory that holds the link, by the host's own parents,
    // to the drive's directory.  Each step is one level of a real path, so
    // the walk ends; it is bounded all the same (a path of 4096 bytes has
    // fewer levels), and a directory above which nothing is (the host's
    // root) ends it too.
    Fd up;
    int at = dir;
    for (int level = 0; level < 2048; ++level) {
        if (same(st)) return true;
        if (st.st_dev == rs.st_dev && st.st_ino == rs.st_ino) return false;
        Fd parent(openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat ps;
        if (!parent.ok() || fstat(parent.get(), &ps) != 0) return true;
        if (ps.st_dev == st.st_dev && ps.st_ino == st.st_ino) return false;
        up = std::move(parent);
        at = up.get();
        st = ps;
    }
    return true;
}

int OpenBeneath(int root, const std::string& rel, int flags) {
    // QUORVEX_NO_OPENAT2 set: the walk by hand, as on a kernel without openat2
    // (the tests run the drive tests both ways).
    static bool missing = std::getenv("QUORVEX_NO_OPENAT2") != nullptr;
    if (!missing) {
        open_how how{};
        how.flags = uint64_t(flags | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const char* p = rel.empty() ? "." : rel.c_str();
        long fd;
        do fd = syscall(SYS_openat2, root, p, &how, sizeof how);
        while (fd < 0 && errno == EINTR);
        // EXDEV: the path leads out, or meets an absolute symlink, which the
        // kernel refuses wherever it points; the walk by hand tells which.
        // EAGAIN: a rename anywhere on the system raced a ".." on the way, and
        // the kernel could not prove it stayed beneath; the walk by hand has no
        // such race (it opens one component at a time with O_NOFOLLOW).
        if (fd >= 0 || (errno != ENOSYS && errno != EXDEV && errno != EAGAIN)) return int(fd);
        if (errno == ENOSYS) missing = true;
    }
    return OpenByHand(root, rel, flags);
}

int DriveDirectory(Machine& m, char drive, struct stat* status) {
    // The drive's own directory may be a symlink: that is where the user put it.
    DosState::Root& root = Inside(m).impl->roots[drive];
    ViewCache& views = Inside(m).impl->views;
    views.Drain();
    const std::string& path = m.DriveRoot(drive);
    if (root.path == path && root.fd.ok()) {
        if (views.Watching(root.status)) {
            *status = root.status;
            return root.fd.get();
        }
        if (fstat(root.fd.get(), status) == 0 && status->st_nlink > 0) {
            root.status = *status;
            return root.fd.get();
        }
    }
    root.path = path;
    root.fd = Fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.fd.ok() || fstat(root.fd.get(), status) != 0) root.fd.Reset();
    else root.status = *status;
    return root.fd.get();
}

Resolved Resolve(Machine& m, const char* path, bool wildcards) {
    Resolved r;
    std::string p = path ? path : "";
    char drive = m.CurrentDrive();
    if (p.size() >= 2 && p[1] == ':') {
        drive = char(std::toupper(uint8_t(p[0])));
        p = p.substr(2);
    }
    r.drive = drive;
    if (!m.DriveMapped(drive)) {
        r.error = pc::kDosPathNotFound;
        return r;
    }
    std::vector<std::string> parts;
    bool absolute = !p.empty() && (p[0] == '\\' || p[0] == '/');
    if (!absolute) {
        std::string cwd = m.CurrentDirectory(drive);
        size_t start = 0;
        while (start < cwd.size()) {
            size_t end = cwd.find_first_of("\\/", start);
            if (end == std::string::npos) end = cwd.size();
            if (end > start) parts.push_back(UpperCase(cwd.substr(start, end - start)));
            start = end + 1;
        }
    }
    std::vector<std::string> given;
    for (size_t start = 0; start <= p.size();) {
        size_t end = p.find_first_of("\\/", start);
        if (end == std::string::npos) end = p.size();
        given.push_back(p.substr(start, end - start));
        start = end + 1;
    }
    if (absolute) given.erase(given.begin());
    std::string last;
    for (size_t i = 0; i < given.size(); ++i) {
        std::string c = given[i];
        while (!c.empty() && c.back() == ' ') c.pop_back();
        // A dot with nothing after it is an empty extension: "NOEXT." is NOEXT.
        if (c.size() > 1 && c != ".." && c.find('.') == c.size() - 1) c.pop_back();
        if (i + 1 == given.size()) {
            last = c;
            break;
        }
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (parts.empty()) {
                r.error = pc::kDosPathNotFound;
                return r;
            }
            parts.pop_back();
            continue;
        }
        if (!IsValidDosName(c)) {
            r.error = pc::kDosPathNotFound;
            return r;
        }
        parts.push_back(UpperCase(c));
    }
    r.given = last;
    // "X\.." is the directory that holds X ("\QV\.." is the root), and X
    // must be there.
    std::string dropped;
    if (last == "..") {
        if (parts.empty()) {
            r.error = pc::kDosPathNotFound;
            return r;
        }
        dropped = parts.back();
        parts.pop_back();
        last = parts.empty() ? "" : parts.back();
        if (!parts.empty()) parts.pop_back();
    } else if (last == ".") {
        if (!parts.empty()) {
            last = parts.back();
            parts.pop_back();
        } else last = "";
    }
    struct stat rootStatus;
    int root = DriveDirectory(m, drive, &rootStatus);
    if (root < 0) {
        r.error = pc::kDosPathNotFound;
        return r;
    }
    r.root = r.dir = root;
    ViewCache& views = Inside(m).impl->views;  // brought up to date by DriveDirectory
    bool keep = m.keepDirectoryViews;
    // Each look asks for the one name it needs; the last component's for its
    // name, or the names its wildcards match, or (none given) all.
    auto look = [&](int dir, const std::string& rel, const std::string& wanted,
                    const struct stat* dirStatus = nullptr) -> DirView& {
        return views.Get(r.root, rootStatus, dir, rel, wanted, keep, dirStatus);
    };
    auto named = [](const std::string& name) {
        std::string t = FcbTemplate(name);
        return t.empty() || t.find('?') != std::string::npos ? kNoEntries : t;
    };
    struct stat dirStatus;
    bool dirKnown = false;  // dirStatus is r.dir's, kept with its descriptor
    for (const auto& part : parts) {
        DirView& v = look(r.dir, r.rel, named(part), dirKnown ? &dirStatus : nullptr);
        std::string host = v.Seen(part);
        if (host.empty() || !v.SeenDirectory(host)) {
            r.error = pc::kDosPathNotFound;
            return r;
        }
        std::string rel = JoinRel(r.rel, host);
        // The directory as an earlier walk opened it while the view shows
        // the name unchanged, else opened now beneath the drive.
        std::shared_ptr<Fd> next = views.OpenedDirectory(v, host, &dirStatus);
        dirKnown = next != nullptr;
        if (!next) {
            next = std::make_shared<Fd>(OpenBeneath(r.root, rel, O_RDONLY | O_DIRECTORY));
            if (!next->ok()) {
                r.error = pc::kDosPathNotFound;
                return r;
            }
            if (views.kept() && fstat(next->get(), &dirStatus) == 0) {
                views.KeepOpened(v, host, next, dirStatus);
                dirKnown = true;
            }
        }
        r.ownDir = std::move(next);
        r.dir = r.ownDir->get();
        r.rel = rel;
        r.dosDirectory += (r.dosDirectory.empty() ? "" : "\\") + part;
    }
    r.last = UpperCase(last);
    std::string lastWanted = r.last.empty() ? kWholeDirectory : named(r.last);
    if (wildcards && r.last.find_first_of("*?") != std::string::npos) {
        lastWanted = FcbTemplate(r.last);
        if (lastWanted.empty()) lastWanted = kNoEntries;
    }
    r.view = &look(r.dir, r.rel, lastWanted, dirKnown ? &dirStatus : nullptr);
    if (!r.last.empty() && (!wildcards || r.last.find_first_of("*?") == std::string::npos)) {
        r.hostName = r.view->Seen(r.last, &r.twinned);
        if (!r.hostName.empty()) r.isDirectory = r.view->SeenDirectory(r.hostName);
    }
    if (!dropped.empty()) {
        bool found = r.last.empty() || r.isDirectory;
        std::string rel = r.last.empty() ? r.rel : JoinRel(r.rel, r.hostName);
        Fd inner(found && !r.last.empty() ? OpenBeneath(r.root, rel, O_RDONLY | O_DIRECTORY) : -1);
        if (found && (r.last.empty() || inner.ok())) {
            DirView& v = look(r.last.empty() ? r.dir : inner.get(), rel, named(dropped));
            std::string host = v.Seen(dropped);
            found = !host.empty() && v.SeenDirectory(host);
            r.view = &look(r.dir, r.rel, lastWanted, dirKnown ? &dirStatus : nullptr);  // r's own directory's view again
        } else {
            found = false;
        }
        if (!found) r.error = pc::kDosPathNotFound;
    }
    return r;
}

std::vector<std::string> Machine::HostNamesOf(const std::string& dosPath) const {
    Resolved r = Resolve(const_cast<Machine&>(*this), dosPath.c_str(), false);
    std::string laid = FcbTemplate(r.last);
    if (r.error || !r.view || laid.find('?') != std::string::npos) return {};
    return r.view->NamesOf(laid);
}

}  // namespace sim
