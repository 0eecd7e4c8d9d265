// Far reads and writes of files on the simulated PC.
//
// A program that copies a file reads it piece by piece into far memory and
// writes each piece out again (INSTALL does so in pieces of 65,535 bytes).
// Done literally, every byte crosses into and out of the simulated memory.
// Instead, a far read of a file only notes where its bytes belong and leaves
// them in the file: the memory is filled in from the file the first time
// anything looks at it.  A far write of exactly those bytes to another file
// is put off, and the next piece joins it when it continues both files, so
// that the whole file is copied by the host in one go.
//
// What the program sees stays what DOS would give it: the counts, the file
// positions, the memory (filled in before any access), the files (every file
// service but these two carries out a put-off write first, and so do the end
// of sim::Run and of the machine), and a full disk: free space is checked
// before a write is put off, and a put-off write that fails all the same
// makes the file's next write store nothing and its close fail.  Whenever a
// fault is armed, the memory is video memory or anything else is unusual,
// the plain read and write are used.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

#include "pc/sim/machine_state.h"

namespace sim {

struct FarCopy {
    // A far read whose bytes are still in the file: count bytes at offset
    // of readFd belong at the linear address.
    bool reading = false;
    int readFd = -1;
    off_t readOffset = 0;
    uint32_t linear = 0;
    uint32_t count = 0;
    // readFd once its handle is closed: kept open until its bytes are in
    // the memory or no longer wanted there (the next far read to the same
    // place replaces them, which a copy's next file does).
    bool readFdHeld = false;
    dev_t readDevice = 0;  // readFd's file
    ino_t readInode = 0;
    // A put-off write: length bytes of sourceFd at sourceOffset belong in
    // targetFd at targetOffset.
    bool writing = false;
    int sourceFd = -1, targetFd = -1;
    off_t sourceOffset = 0, targetOffset = 0;
    uint64_t length = 0;
    uint64_t roomChecked = 0;  // length up to which the target's free space was confirmed
    // The target of a put-off write that failed, until it is closed.
    int failedFd = -1;
};

namespace {

// Free space confirmed at a time, beyond the bytes put off.
constexpr uint64_t kRoomAhead = 16u << 20;
// Reads of video memory and above are not put off (the front end watches them).
constexpr uint32_t kLazyLimit = 0xA0000;

FarCopy& FarCopyOf(Machine& m) {
    auto& state = Inside(m);
    if (!state.farCopy) state.farCopy = new FarCopy;
    return *state.farCopy;
}

bool CopyByHand(int from, off_t fromOffset, int to, off_t toOffset, uint64_t length) {
    std::vector<uint8_t> buffer(1 << 20);
    while (length > 0) {
        size_t want = size_t(std::min<uint64_t>(length, buffer.size()));
        ssize_t n = pread(from, buffer.data(), want, fromOffset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;  // the source ended early: nothing more to copy
        for (ssize_t done = 0; done < n;) {
            ssize_t w = pwrite(to, buffer.data() + done, size_t(n - done), toOffset + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
        fromOffset += n;
        toOffset += n;
        length -= uint64_t(n);
    }
    return true;
}

// Carries out the put-off write.
void FlushWrite(Machine& m) {
    FarCopy* f = Inside(m).farCopy;
    if (!f || !f->writing) return;
    f->writing = false;
    off_t from = f->sourceOffset, to = f->targetOffset;
    uint64_t left = f->length;
    bool ok = true;
    while (left > 0) {
        ssize_t n = copy_file_range(f->sourceFd, &from, f->targetFd, &to, size_t(left), 0);
        if (n > 0) {
            left -= uint64_t(n);
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
            ok = CopyByHand(f->sourceFd, from, f->targetFd, to, left);
        else ok = false;
        break;
    }
    if (!ok) f->failedFd = f->targetFd;
}

bool RegularFile(int fd, struct stat* st) { return fstat(fd, st) == 0 && S_ISREG(st->st_mode); }

// The handle was opened (as opened) for that direction: a read of a
// write-only handle and a write to a read-only one take the plain path,
// which refuses them.
bool OpenedFor(int opened, int access) { return opened == O_RDWR || opened == access; }

}  // namespace

namespace {

// The far read is over (its bytes are in the memory or replaced): a held
// descriptor is closed.
void EndRead(FarCopy* f) {
    f->reading = false;
    if (f->readFdHeld) close(f->readFd);
    f->readFdHeld = false;
}

}  // namespace

void SettleFarMemory(const Machine& constMachine) {
    // Filling in the memory changes nothing the program can see.
    Machine& m = const_cast<Machine&>(constMachine);
    auto& state = Inside(m);
    state.farMemoryPending = false;
    FarCopy* f = state.farCopy;
    if (!f || !f->reading) return;
    uint8_t* p = state.mem_.data() + f->linear;
    off_t offset = f->readOffset;
    for (uint32_t left = f->count; left > 0;) {
        ssize_t n = pread(f->readFd, p, left, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        offset += n;
        left -= uint32_t(n);
    }
    EndRead(f);
}

void SettleFarMemoryAt(const Machine& m, uint32_t linear, uint32_t bytes) {
    const FarCopy* f = Inside(m).farCopy;
    if (f && f->reading && linear < f->linear + f->count && linear + bytes > f->linear) SettleFarMemory(m);
    else if (f && f->reading && linear + bytes > Machine::kMemorySize) SettleFarMemory(m);  // wraps round
}

void SettleFarMemoryFor(const Machine& m, const void* p, size_t bytes) {
    const uint8_t* base = Inside(m).mem_.data();
    const uint8_t* at = static_cast<const uint8_t*>(p);
    if (Inside(m).farMemoryPending && at >= base && at < base + Machine::kMemorySize)
        SettleFarMemoryAt(m, uint32_t(at - base), uint32_t(std::min<size_t>(bytes, Machine::kMemorySize)));
}

bool CloseFarHandle(Machine& m, int fd) {
    FarCopy* f = Inside(m).farCopy;
    if (!f) return false;
    // The put-off write is carried out; it never writes to the file of the
    // put-off read (a file copied onto itself is written plainly), so the
    // bytes still due in the memory stay as they are.
    FlushWrite(m);
    if (!f->reading || f->readFd != fd) return false;
    // Those bytes may still be wanted in the memory: the host file stays
    // open for them; every other service settles them first, so nothing
    // changes them before.
    f->readFdHeld = true;
    return true;
}

void SettleFarWrite(Machine& m) { FlushWrite(m); }

void SettleFar(Machine& m) {
    if (!Inside(m).farCopy) return;
    SettleFarMemory(m);
    FlushWrite(m);
}

bool FarWriteFailed(const Machine& m, int fd) { return Inside(m).farCopy && fd >= 0 && Inside(m).farCopy->failedFd == fd; }

bool TakeFarFailure(Machine& m, int fd) {
    if (!FarWriteFailed(m, fd)) return false;
    Inside(m).farCopy->failedFd = -1;
    return true;
}

void FreeFarCopy(Machine& m) {
    auto& state = Inside(m);
    SettleFar(m);
    delete state.farCopy;
    state.farCopy = nullptr;
}

}  // namespace sim

namespace pc {
using sim::FarCopy;
using sim::Machine;

DosResult DosReadFar(uint16_t h, uint16_t seg, uint16_t off, uint16_t bytes) {
    Machine& m = Machine::Current();
    auto& state = Inside(m);
    uint32_t a = uint32_t(seg) * 16 + off;
    if (a + bytes > Machine::kMemorySize) return {false, kDosAccessDenied};
    int opened = -1;
    int fd = sim::HostFd(m, h, &opened);
    if (fd >= 0 && bytes > 0 && state.faults_.empty() && a + bytes <= sim::kLazyLimit &&
        sim::OpenedFor(opened, O_RDONLY)) {
        FarCopy& f = sim::FarCopyOf(m);
        // A put-off write goes on only while its source is read on.  It is
        // carried out before the file's size is taken: this may be another
        // handle of its target.
        if (f.writing && f.sourceFd != fd) sim::FlushWrite(m);
        struct stat st;
        off_t position = sim::RegularFile(fd, &st) ? lseek(fd, 0, SEEK_CUR) : -1;
        if (position >= 0) {
            uint32_t count = st.st_size > position ? uint32_t(std::min<off_t>(st.st_size - position, bytes)) : 0;
            if (count == 0) {
                sim::CountDosCall(m, sim::FileOp::Read);
                return {true, 0};
            }
            // Bytes still to come in the same place are replaced by these,
            // unless some of them stay.
            if (f.reading && !(f.linear == a && count >= f.count)) SettleFarMemory(m);
            if (f.reading) sim::EndRead(&f);
            f.reading = true;
            f.readFd = fd;
            f.readOffset = position;
            f.readDevice = st.st_dev;
            f.readInode = st.st_ino;
            f.linear = a;
            f.count = count;
            state.farMemoryPending = true;
            lseek(fd, position + count, SEEK_SET);
            sim::CountDosCall(m, sim::FileOp::Read);
            return {true, uint16_t(count)};
        }
    }
    uint8_t* memory = m.memory();
    return DosRead(h, memory + a, bytes);
}

DosResult DosWriteFar(uint16_t h, uint16_t seg, uint16_t off, uint16_t bytes) {
    Machine& m = Machine::Current();
    auto& state = Inside(m);
    uint32_t a = uint32_t(seg) * 16 + off;
    if (a + bytes > Machine::kMemorySize) return {false, kDosAccessDenied};
    int opened = -1;
    int fd = sim::HostFd(m, h, &opened);
    FarCopy* f = state.farCopy;
    struct stat target;
    if (fd >= 0 && f && f->reading && f->linear == a && bytes > 0 && bytes <= f->count && fd != f->readFd &&
        state.faults_.empty() && sim::OpenedFor(opened, O_WRONLY)) {
        if (f->failedFd == fd) {
            sim::CountDosCall(m, sim::FileOp::Write);
            return {true, 0};
        }
        off_t position = lseek(fd, 0, SEEK_CUR);
        bool joins = f->writing && f->sourceFd == f->readFd && f->targetFd == fd &&
                     f->sourceOffset + off_t(f->length) == f->readOffset &&
                     f->targetOffset + off_t(f->length) == position;
        bool usable = position >= 0;
        if (usable && !joins) {
            // A file copied onto itself is written plainly.
            usable = sim::RegularFile(fd, &target) &&
                     !(f->readDevice == target.st_dev && f->readInode == target.st_ino);
            if (usable) {
                sim::FlushWrite(m);
                f->writing = true;
                f->sourceFd = f->readFd;
                f->targetFd = fd;
                f->sourceOffset = f->readOffset;
                f->targetOffset = position;
                f->length = 0;
                f->roomChecked = 0;
            }
        }
        if (usable && f->length + bytes > f->roomChecked) {
            // Put off only what the disk has room for.
            struct statvfs v;
            uint64_t room = fstatvfs(fd, &v) == 0 ? uint64_t(v.f_bavail) * v.f_frsize : 0;
            usable = room >= f->length + bytes + sim::kRoomAhead;
            if (usable) f->roomChecked = f->length + bytes + sim::kRoomAhead;
        }
        if (usable) {
            f->length += bytes;
            lseek(fd, position + bytes, SEEK_SET);
            sim::CountDosCall(m, sim::FileOp::Write);
            return {true, bytes};
        }
    }
    uint8_t* memory = m.memory();
    return DosWrite(h, memory + a, bytes);
}

}  // namespace pc
