// The simulated DOS's file and directory services on drives mapped to host
// directories: open, the three creates, read, write, close, seek, delete,
// rename, attributes, and making and changing directories.  See dos_drive.h
// for what a drive shows and refuses.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pc/sim/dos_drive.h"
#include "pc/sim/dos_names.h"

namespace sim {

std::string Machine::HostPath(const std::string& dosPath) const {
    Resolved r = Resolve(const_cast<Machine&>(*this), dosPath.c_str(), false);
    if (r.error) return "";
    std::string root = DriveRoot(r.drive);
    if (r.last.empty()) return JoinRel(root, r.rel);
    return root + "/" + JoinRel(r.rel, r.hostName.empty() ? DosNameToHost(r.last) : r.hostName);
}

std::vector<std::pair<std::string, std::string>> Machine::HiddenHostNames(const std::string& dosDirectory) const {
    std::vector<std::pair<std::string, std::string>> hidden;
    std::string path = dosDirectory;
    if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
    Resolved r = Resolve(const_cast<Machine&>(*this), path.c_str(), false);
    if (r.error || !r.view) return hidden;
    return r.view->Hidden();
}

namespace {

uint16_t NewHandle(const Machine& m) {
    for (uint16_t h = 5; h < 20; ++h)
        if (!Inside(m).impl->files.count(h)) return h;
    return 0;
}

// Opens the host file DOS sees for r without blocking whatever the host has
// put there since: anything but a regular file is closed again.
Fd OpenSeenFile(const Resolved& r, int flags, struct stat* st) {
    Fd fd(OpenBeneath(r.root, r.HostRel(), flags | O_NONBLOCK | O_NOCTTY));
    if (!fd.ok()) return fd;
    if (fstat(fd.get(), st) != 0 || !S_ISREG(st->st_mode)) return Fd();
    return fd;  // O_NONBLOCK changes nothing for a regular file
}

// The host file DOS sees for r, held (O_PATH) for its status in *st and no
// more: empty when it is gone or is not a regular file.
Fd StatSeenFile(const Resolved& r, struct stat* st) {
    Fd fd(OpenBeneath(r.root, r.HostRel(), O_PATH));
    if (!fd.ok() || fstat(fd.get(), st) != 0 || !S_ISREG(st->st_mode)) return Fd();
    return fd;
}

bool ReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

// A new entry in r's directory under the name DOS stores: refused when any
// host entry holds that name, seen by DOS or not.  The view is told it is
// this new regular file.
Fd CreateEntry(Machine& m, const Resolved& r, const std::string& dosName) {
    std::string host = DosNameToHost(dosName);
    Fd fd(openat(r.dir, host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
    if (fd.ok() && r.view) Inside(m).impl->views.Made(*r.view, host);
    return fd;
}

pc::DosResult Adopt(Machine& m, uint16_t h, Fd fd, const char* path, int access = O_RDWR) {
    Inside(m).impl->files[h] = {fd.Release(), path, access};
    return Ok(h);
}

OpenFile* FileOf(Machine& m, uint16_t h) {
    auto it = Inside(m).impl->files.find(h);
    return it == Inside(m).impl->files.end() ? nullptr : &it->second;
}

}  // namespace
}  // namespace sim

namespace pc {
using sim::Counted;
using sim::Fail;
using sim::FileOp;
using sim::Machine;
using sim::Ok;
using sim::Resolve;
static Machine& M() { return Machine::Current(); }

// The start of a service on a path: an injected fault of op (if any) is
// taken, and the path is resolved; error is the DOS error the service fails
// with, if any.  No service on a path changes a file's bytes but the create
// that empties one, which fills in the memory of a put-off far read first.
static sim::Resolved Start(Machine& m, FileOp op, const char* path) {
    SettleFarMemoryFor(m, path, 128);  // a DOS path is at most 128 bytes
    if (op != FileOp::GetAttributes && op != FileOp::SetAttributes)
        if (auto f = TakeFault(m, op, path)) {
            sim::Resolved failed;
            failed.error = f->error ? f->error : uint16_t(kDosAccessDenied);
            return failed;
        }
    sim::Resolved r = Resolve(m, path, false);
    // DOS would reach its device, not a file: the simulated PC has none to
    // give, and refuses rather than let a host file stand in for it.  A
    // directory of such a name is made as DOSBox makes it (MD PRN).
    if (!r.error && op != FileOp::MakeDirectory && sim::IsDeviceName(r.last)) r.error = kDosAccessDenied;
    return r;
}

// A service on a path, counted as op: body(m, r) with r the path resolved
// once Start has found nothing to fail with.
template <typename Body>
static DosResult OnPath(FileOp op, const char* path, Body body) {
    return Counted(op, [&]() -> DosResult {
        Machine& m = M();
        auto r = Start(m, op, path);
        if (r.error) return Fail(r.error);
        return body(m, r);
    });
}

DosResult DosGetAttributes(const char* path) {
    return OnPath(FileOp::GetAttributes, path, [&](Machine&, const sim::Resolved& r) -> DosResult {
        if (r.hostName.empty()) return Fail(kDosFileNotFound);
        if (r.isDirectory) return Ok(0x10);
        struct stat st;
        sim::Fd fd = sim::StatSeenFile(r, &st);
        if (!fd.ok()) return Fail(kDosFileNotFound);
        return Ok(sim::ReadOnly(st) ? 0x21 : 0x20);
    });
}

DosResult DosSetAttributes(const char* path, uint16_t attributes) {
    return OnPath(FileOp::SetAttributes, path, [&](Machine&, const sim::Resolved& r) -> DosResult {
        if (r.hostName.empty()) return Fail(kDosFileNotFound);
        // The directory and volume label bits are not set this way.
        if (attributes & 0x18) return Fail(kDosAccessDenied);
        if (r.isDirectory) return Ok(0);
        if (r.twinned) return Fail(kDosAccessDenied);
        // Read-only is the host's write permission (hidden, system and
        // archive have no host form and change nothing there).
        struct stat st;
        sim::Fd fd = sim::StatSeenFile(r, &st);
        if (!fd.ok()) return Fail(kDosFileNotFound);
        mode_t mode = st.st_mode & 07777;
        mode = (attributes & 1) ? mode_t(mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : mode_t(mode | S_IWUSR);
        if (chmod(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), mode) != 0) return Fail(kDosAccessDenied);
        return Ok(0);
    });
}

DosResult DosCreate(const char* path, uint16_t attributes) {
    (void)attributes;
    return OnPath(FileOp::Create, path, [&](Machine& m, const sim::Resolved& r) -> DosResult {
        if (!sim::IsValidDosName(r.last)) return Fail(kDosPathNotFound);
        if (r.isDirectory || r.twinned) return Fail(kDosAccessDenied);
        uint16_t h = sim::NewHandle(m);
        if (!h) return Fail(kDosTooManyFiles);
        if (r.hostName.empty()) {
            sim::Fd fd = sim::CreateEntry(m, r, r.last);
            if (!fd.ok()) return Fail(kDosAccessDenied);
            return sim::Adopt(m, h, std::move(fd), path);
        }
        // An existing file is emptied and kept under its host name (the
        // bytes of a put-off read from it are in the memory first).
        SettleFar(m);
        struct stat st;
        sim::Fd fd = sim::OpenSeenFile(r, O_RDWR, &st);
        if (!fd.ok() || sim::ReadOnly(st)) return Fail(kDosAccessDenied);
        if (ftruncate(fd.get(), 0) != 0) return Fail(kDosAccessDenied);
        return sim::Adopt(m, h, std::move(fd), path);
    });
}

DosResult DosCreateNew(const char* path, uint16_t attributes) {
    (void)attributes;
    return OnPath(FileOp::Create, path, [&](Machine& m, const sim::Resolved& r) -> DosResult {
        if (!sim::IsValidDosName(r.last)) return Fail(kDosPathNotFound);
        if (!r.hostName.empty()) return Fail(kDosFileExists);
        uint16_t h = sim::NewHandle(m);
        if (!h) return Fail(kDosTooManyFiles);
        sim::Fd fd = sim::CreateEntry(m, r, r.last);
        if (!fd.ok()) return Fail(kDosAccessDenied);
        return sim::Adopt(m, h, std::move(fd), path);
    });
}

DosResult DosCreateTemporary(char* path, uint16_t attributes) {
    (void)attributes;
    return Counted(FileOp::Create, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        if (Inside(m).dosMajor_ < 3) return Fail(1);  // no such function before DOS 3
        if (auto f = TakeFault(m, FileOp::Create, path)) return Fail(f->error);
        // The path names a directory and ends with '\' (or is a drive alone).
        std::string directory = path;
        auto r = Resolve(m, (directory + "X").c_str(), false);
        if (r.error) return Fail(r.error);
        uint16_t h = sim::NewHandle(m);
        if (!h) return Fail(kDosTooManyFiles);
        // DOS makes the name from the clock; a name taken already is passed over.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            uint32_t seed = uint32_t(Inside(m).ticks_ * 65536.0) + 0x9E3779B9u * ++Inside(m).impl->temporaryCounter;
            char name[9];
            for (int i = 0; i < 8; ++i) name[i] = "0123456789ABCDEF"[(seed >> (28 - 4 * i)) & 15];
            name[8] = 0;
            // A name DOS sees already (in any case) is passed over.
            auto taken = Resolve(m, (directory + name).c_str(), false);
            if (taken.error) return Fail(taken.error);
            if (!taken.hostName.empty()) continue;
            sim::Fd fd = sim::CreateEntry(m, taken, name);  // its directory as just found
            if (!fd.ok()) {
                if (errno == EEXIST) continue;
                return Fail(kDosAccessDenied);
            }
            std::memcpy(path + directory.size(), name, 9);
            return sim::Adopt(m, h, std::move(fd), path);
        }
        return Fail(kDosAccessDenied);
    });
}

DosResult DosOpen(const char* path, uint8_t mode) {
    return OnPath(FileOp::Open, path, [&](Machine& m, const sim::Resolved& r) -> DosResult {
        if (!sim::IsValidDosName(r.last) || r.hostName.empty()) return Fail(kDosFileNotFound);
        if (r.isDirectory) return Fail(kDosAccessDenied);
        bool reading = (mode & 3) == 0;
        if (!reading && r.twinned) return Fail(kDosAccessDenied);
        uint16_t h = sim::NewHandle(m);
        if (!h) return Fail(kDosTooManyFiles);
        int flags = reading ? O_RDONLY : (mode & 3) == 1 ? O_WRONLY : O_RDWR;
        struct stat st;
        sim::Fd fd = sim::OpenSeenFile(r, flags, &st);
        int access = flags;  // how the host file is held
        if (!fd.ok() && errno == EACCES && !reading && m.grantsUpdateOfReadOnly) {
            fd = sim::OpenSeenFile(r, O_RDONLY, &st);
            access = O_RDONLY;
        }
        if (!fd.ok()) return Fail(errno == EACCES ? kDosAccessDenied : kDosFileNotFound);
        if (!reading && sim::ReadOnly(st)) {
            if (!m.grantsUpdateOfReadOnly) return Fail(kDosAccessDenied);
            // Granted, as DOSBox grants it; the host file is held for
            // reading only, so that every write through the handle fails.
            fd = sim::OpenSeenFile(r, O_RDONLY, &st);
            access = O_RDONLY;
            if (!fd.ok()) return Fail(kDosAccessDenied);
        }
        return sim::Adopt(m, h, std::move(fd), path, access);
    });
}

DosResult DosRead(uint16_t h, void* buffer, uint16_t bytes) {
    return Counted(FileOp::Read, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        auto* f = sim::FileOf(m, h);
        if (!f) return Fail(kDosInvalidHandle);
        long want = bytes;
        if (auto fault = TakeFault(m, FileOp::Read, f->dosPath)) {
            if (fault->shortBy < 0) return Fail(fault->error);
            want = std::max(0L, want - fault->shortBy);
        }
        ssize_t n;
        do n = pread(f->fd, buffer, size_t(want), f->position);
        while (n < 0 && errno == EINTR);
        if (n < 0) return Fail(kDosAccessDenied);
        f->position += n;
        return Ok(uint16_t(n));
    });
}

DosResult DosWrite(uint16_t h, const void* buffer, uint16_t bytes) {
    return Counted(FileOp::Write, [&]() -> DosResult {
        Machine& m = M();
        if (h == kStdOut || h == kStdErr) {
            sim::CheckBreak(m, true);
            if (h == kStdOut && m.stdOutRoom >= 0) {  // redirected to a disk that fills up
                bytes = uint16_t(std::min<long>(bytes, m.stdOutRoom));
                m.stdOutRoom -= bytes;
            }
            const uint8_t* p = static_cast<const uint8_t*>(buffer);
            m.console.append(reinterpret_cast<const char*>(p), bytes);
            if (m.consoleToScreen)
                m.Teletype(p, bytes);
            if (m.host) m.host->ConsoleWritten();
            return Ok(bytes);
        }
        SettleFar(m);
        auto* f = sim::FileOf(m, h);
        if (!f) return Fail(kDosInvalidHandle);
        long want = bytes;
        if (auto fault = TakeFault(m, FileOp::Write, f->dosPath)) {
            if (fault->shortBy < 0) return Fail(fault->error);
            want = std::max(0L, want - fault->shortBy);
        }
        if (bytes == 0) {
            // A write of nothing sets the file's end at the current position.
            if (ftruncate(f->fd, f->position) != 0) return Fail(kDosAccessDenied);
            return Ok(0);
        }
        if (want == 0) return Ok(0);
        ssize_t n;
        do n = pwrite(f->fd, buffer, size_t(want), f->position);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            // A full disk: DOS reports fewer bytes, not an error.  Anything else
            // (a handle opened for reading only) is refused as DOS refuses it.
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) return Ok(0);
            return Fail(kDosAccessDenied);
        }
        f->position += n;
        return Ok(uint16_t(n));
    });
}

// DosReadFar and DosWriteFar: pc/sim/far_copy.cpp.

DosResult DosWriteText(uint16_t h, const void* buffer, uint16_t bytes) { return DosWrite(h, buffer, bytes); }

DosResult DosClose(uint16_t h) {
    return Counted(FileOp::Close, [&]() -> DosResult {
        Machine& m = M();
        auto* f = sim::FileOf(m, h);
        if (!f) {
            SettleFar(m);
            return Fail(kDosInvalidHandle);
        }
        bool held = CloseFarHandle(m, f->fd);
        auto fault = TakeFault(m, FileOp::Close, f->dosPath);
        if (!held) close(f->fd);
        Inside(m).impl->files.erase(h);
        if (fault) return Fail(fault->error);
        return Ok(0);
    });
}

DosResult DosCommit(uint16_t h) {
    return Counted(FileOp::Commit, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        auto* f = sim::FileOf(m, h);
        if (!f) return Fail(kDosInvalidHandle);
        if (auto fault = TakeFault(m, FileOp::Commit, f->dosPath)) return Fail(fault->error);
        if (!m.hostSync) return Ok(0);
        if (fdatasync(f->fd) != 0 && errno != EINVAL && errno != EROFS) return Fail(kDosAccessDenied);
        // The directory entry too: a file just created is on the disk by name.
        // The directory is found by a name that asks for none of its entries
        // ("?"): reading them would cost in proportion to all it holds.
        size_t last = f->dosPath.find_last_of("\\/:");
        std::string where = (last == std::string::npos ? std::string() : f->dosPath.substr(0, last + 1)) + "?";
        sim::Resolved r = Resolve(m, where.c_str(), false);
        if (!r.error && r.dir >= 0) fsync(r.dir);
        return Ok(0);
    });
}

// The file an end by a signal removes: its directory (a descriptor of its
// own) and its host name, kept where a signal handler can reach them.
static int removeOnSignalDirectory = -1;
static char removeOnSignalName[256];

void SetFileToRemoveOnSignal(const char* path) {
    if (removeOnSignalDirectory >= 0) close(removeOnSignalDirectory);
    removeOnSignalDirectory = -1;
    if (!path) return;
    sim::Resolved r = Resolve(M(), path, false);
    if (r.error || r.hostName.empty() || r.hostName.size() >= sizeof removeOnSignalName || r.dir < 0) return;
    std::memcpy(removeOnSignalName, r.hostName.c_str(), r.hostName.size() + 1);
    removeOnSignalDirectory = fcntl(r.dir, F_DUPFD_CLOEXEC, 0);
}

DosResult DosDelete(const char* path) {
    return OnPath(FileOp::Delete, path, [&](Machine& m, const sim::Resolved& r) -> DosResult {
        if (r.hostName.empty()) return Fail(kDosFileNotFound);
        if (r.isDirectory || r.twinned) return Fail(kDosAccessDenied);
        struct stat st;
        sim::Fd fd = sim::StatSeenFile(r, &st);
        if (!fd.ok()) return Fail(kDosFileNotFound);
        if (sim::ReadOnly(st)) return Fail(kDosAccessDenied);
        if (unlinkat(r.dir, r.hostName.c_str(), 0) != 0) return Fail(kDosAccessDenied);
        // The host programs put the directory on the disk as DOS writes its
        // entry at once.
        if (m.hostSync) fsync(r.dir);
        return Ok(0);
    });
}

DosResult DosRename(const char* from, const char* to) {
    return Counted(FileOp::Rename, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        if (auto f = TakeFault(m, FileOp::Rename, from)) return Fail(f->error);
        auto a = Resolve(m, from, false);
        if (a.error) return Fail(a.error);
        std::string fromHost = a.hostName;
        bool fromTwinned = a.twinned;
        auto b = Resolve(m, to, false);
        if (b.error) return Fail(b.error);
        if (sim::IsDeviceName(a.last) || sim::IsDeviceName(b.last)) return Fail(kDosAccessDenied);  // DOS's devices
        if (fromHost.empty()) return Fail(kDosFileNotFound);
        if (a.drive != b.drive) return Fail(17);  // not the same device
        if (fromTwinned || !b.hostName.empty() || !sim::IsValidDosName(b.last)) return Fail(kDosAccessDenied);
        std::string toHost = sim::DosNameToHost(b.last);
        if (renameat2(a.dir, fromHost.c_str(), b.dir, toHost.c_str(), RENAME_NOREPLACE) != 0)
            return Fail(kDosAccessDenied);
        if (m.hostSync) {
            fsync(b.dir);
            if (a.dir != b.dir) fsync(a.dir);
        }
        return Ok(0);
    });
}

DosResult DosSeek(uint16_t h, uint8_t origin, int32_t distance, uint32_t* position) {
    return Counted(FileOp::Seek, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        auto* f = sim::FileOf(m, h);
        if (!f) return Fail(kDosInvalidHandle);
        // The position is the handle's own (DOS keeps it with the open
        // file); only the end is asked of the host, as it is now.
        off_t base = f->position;
        struct stat st;
        if (origin == 0) base = 0;
        else if (origin != 1) base = fstat(f->fd, &st) == 0 ? st.st_size : -1;
        off_t p = base + distance;
        if (base < 0 || p < 0) return Fail(1);
        f->position = p;
        if (position) *position = uint32_t(p);
        return Ok(uint16_t(p));
    });
}

uint8_t DosGetCurrentDrive() { return uint8_t(Inside(M()).currentDrive_); }

DosResult DosGetCurrentDirectory(uint8_t drive, char* buffer64) {
    return Counted(FileOp::CurrentDirectory, [&]() -> DosResult {
        Machine& m = M();
        if (auto f = TakeFault(m, FileOp::CurrentDirectory, "")) return Fail(f->error);
        char letter = drive == 0 ? m.CurrentDrive() : char('A' + drive - 1);
        if (!m.DriveMapped(letter)) return Fail(kDosInvalidDrive);
        std::string cwd = m.CurrentDirectory(letter);
        if (cwd.size() > 63) cwd.resize(63);
        std::memcpy(buffer64, cwd.c_str(), cwd.size() + 1);
        return Ok(0x0100);
    });
}

DosResult DosMakeDirectory(const char* path) {
    return OnPath(FileOp::MakeDirectory, path, [&](Machine&, const sim::Resolved& r) -> DosResult {
        // "X\." names X and "X\.." the directory that holds it: when that is
        // there DOS answers as for any name that exists; a directory that is
        // not there means the path is not found.  Nothing of the name "." or
        // ".." is made.
        if ((r.given == "." || r.given == "..") && !r.last.empty() && r.hostName.empty())
            return Fail(kDosPathNotFound);
        if (r.given == "." || r.given == ".." || !r.hostName.empty()) return Fail(kDosAccessDenied);
        if (!sim::IsValidDosName(r.last)) return Fail(kDosPathNotFound);
        if (mkdirat(r.dir, sim::DosNameToHost(r.last).c_str(), 0755) != 0) return Fail(kDosAccessDenied);
        return Ok(0);
    });
}

DosResult DosRemoveDirectory(const char* path) {
    return OnPath(FileOp::RemoveDirectory, path, [&](Machine& m, const sim::Resolved& r) -> DosResult {
        if (r.last.empty()) return Fail(kDosAccessDenied);  // the root
        if (r.hostName.empty() || !r.isDirectory) return Fail(kDosPathNotFound);
        if (r.twinned) return Fail(kDosAccessDenied);
        std::string dos = r.dosDirectory + (r.dosDirectory.empty() ? "" : "\\") + r.last;
        if (sim::UpperCase(m.CurrentDirectory(r.drive)) == dos) return Fail(16);  // the current directory
        // The host refuses a directory that holds anything, as DOS does.
        if (unlinkat(r.dir, r.hostName.c_str(), AT_REMOVEDIR) != 0) return Fail(kDosAccessDenied);
        return Ok(0);
    });
}

DosResult DosChangeDirectory(const char* path) {
    return Counted(FileOp::ChangeDirectory, [&]() -> DosResult {
        Machine& m = M();
        // A trailing backslash is allowed ("C:\QV\" is C:\QV), as DOSBox answers.
        auto r = Resolve(m, path, false);
        if (r.error) return Fail(r.error);
        std::string dos = r.dosDirectory;
        if (!r.last.empty()) {
            if (r.hostName.empty() || !r.isDirectory) return Fail(kDosPathNotFound);
            dos += (dos.empty() ? "" : "\\") + r.last;
        }
        // A current directory is at most 63 characters, what 47h's 64-byte
        // answer holds: DOS goes no deeper.
        if (dos.size() > 63) return Fail(kDosPathNotFound);
        m.SetCurrentDirectory(r.drive, dos);
        return Ok(0);
    });
}

}  // namespace pc

namespace sim {

void RemoveFileOnSignalNow() {
    int dir = pc::removeOnSignalDirectory;
    if (dir < 0) return;
    struct stat st;
    if (fstatat(dir, pc::removeOnSignalName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        unlinkat(dir, pc::removeOnSignalName, 0);
}

}  // namespace sim
