// Far reads and writes of files on the simulated PC.
//
// A program that copies a file reads it piece by piece into far memory and
// writes each piece out again (INSTALL does so in pieces of 65,535 bytes).
// Done literally, every byte crosses into and out of the simulated memory.
// Instead, a far read of a file only notes where its bytes belong and leaves
// them in the file: the memory is filled in from the file the first time
// anything looks at it.  A far write of exactly those bytes to another file
// is a copy from file to file on the host (copy_file_range), made then and
// there: its count, and a full disk, are what the write reports, as a plain
// write would report them.
//
// What the program sees stays what DOS would give it: the counts, the file
// positions (the handles' own), the memory (filled in before any access,
// and before any service that could change the bytes still in the file),
// the files.  Whenever a fault is armed, the memory is video memory or
// anything else is unusual, the plain read and write are used.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/sim/dos_drive.h"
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
};

namespace {

// Reads of video memory and above are not put off (the front end watches them).
constexpr uint32_t kLazyLimit = 0xA0000;

FarCopy& FarCopyOf(Machine& m) {
    auto& state = Inside(m);
    if (!state.farCopy) state.farCopy = new FarCopy;
    return *state.farCopy;
}

OpenFile* FileOfHandle(Machine& m, uint16_t h) {
    auto it = Inside(m).impl->files.find(h);
    return it == Inside(m).impl->files.end() ? nullptr : &it->second;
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

void SettleFarMemoryFor(const Machine& m, const void* p, size_t bytes) {
    const uint8_t* base = Inside(m).mem_.data();
    const uint8_t* at = static_cast<const uint8_t*>(p);
    if (Inside(m).farMemoryPending && at >= base && at < base + Machine::kMemorySize)
        SettleFarMemoryAt(m, uint32_t(at - base), uint32_t(std::min<size_t>(bytes, Machine::kMemorySize)));
}

bool CloseFarHandle(Machine& m, int fd) {
    FarCopy* f = Inside(m).farCopy;
    if (!f || !f->reading || f->readFd != fd) return false;
    // Those bytes may still be wanted in the memory: the host file stays
    // open for them; every other service settles them first, so nothing
    // changes them before.
    f->readFdHeld = true;
    return true;
}

void SettleFar(Machine& m) {
    if (Inside(m).farCopy) SettleFarMemory(m);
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
    sim::OpenFile* file = sim::FileOfHandle(m, h);
    struct stat st;
    if (file && bytes > 0 && state.faults_.empty() && a + bytes <= sim::kLazyLimit &&
        sim::OpenedFor(file->access, O_RDONLY) && sim::RegularFile(file->fd, &st)) {
        FarCopy& f = sim::FarCopyOf(m);
        off_t position = file->position;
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
        f.readFd = file->fd;
        f.readOffset = position;
        f.linear = a;
        f.count = count;
        state.farMemoryPending = true;
        state.farMemoryFrom = a;
        state.farMemoryTo = a + count;
        file->position = position + count;
        sim::CountDosCall(m, sim::FileOp::Read);
        return {true, uint16_t(count)};
    }
    uint8_t* memory = m.memory();
    return DosRead(h, memory + a, bytes);
}

DosResult DosWriteFar(uint16_t h, uint16_t seg, uint16_t off, uint16_t bytes) {
    Machine& m = Machine::Current();
    auto& state = Inside(m);
    uint32_t a = uint32_t(seg) * 16 + off;
    if (a + bytes > Machine::kMemorySize) return {false, kDosAccessDenied};
    sim::OpenFile* file = sim::FileOfHandle(m, h);
    FarCopy* f = state.farCopy;
    if (file && f && f->reading && f->linear == a && bytes > 0 && bytes <= f->count && file->fd != f->readFd &&
        state.faults_.empty() && sim::OpenedFor(file->access, O_WRONLY)) {
        // The bytes still in the source go from file to file.  The source
        // holds them yet: every service that could change them fills in
        // the memory first, and ends this.
        off_t from = f->readOffset, to = file->position;
        uint16_t done = 0;
        int error = 0;
        while (done < bytes) {
            ssize_t n = copy_file_range(f->readFd, &from, file->fd, &to, size_t(bytes - done), 0);
            if (n > 0) {
                done = uint16_t(done + n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            error = n < 0 ? errno : 0;
            break;
        }
        file->position += done;
        // A full disk: DOS reports fewer bytes, not an error.
        if (done == bytes || error == ENOSPC || error == EFBIG || error == EDQUOT) {
            sim::CountDosCall(m, sim::FileOp::Write);
            return {true, done};
        }
        // What the host would not copy (between file systems, onto the
        // source's own bytes, from a source another program has cut short
        // since) is written from the memory.
        if (done > 0) {
            DosResult rest = DosWrite(h, m.memory() + a + done, uint16_t(bytes - done));
            return {true, uint16_t(done + (rest.ok ? rest.value : 0))};
        }
    }
    uint8_t* memory = m.memory();  // filled in
    return DosWrite(h, memory + a, bytes);
}

}  // namespace pc
