// The simulated PC's DOS: drives mapped to host directories with DOS name
// rules, file handles, find first/next, directories, free space, the memory
// arena, the program's PSP and environment, console output, vectors and the
// injected faults.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "pc/heap_stack.h"
#include "pc/sim/dos_names.h"
#include "pc/sim/machine_state.h"

namespace sim {

struct OpenFile {
    int fd;
    std::string hostPath;
    std::string dosPath;
};

struct Search {
    std::vector<std::string> names;  // host names of the matches, in order
    std::string hostDirectory;
    size_t next = 0;
};

struct DosState {
    std::map<uint16_t, OpenFile> files;
    std::vector<Search> searches;
    uint8_t* findData = nullptr;
    // The near heap: the rule's bookkeeping, and the host memory of each
    // block not yet freed with its offset in the heap.
    pc::HeapStack heapStack;
    std::map<void*, uint16_t> heap;
    // The power cut armed by KillAfterDosCalls: calls left before it (-1: none).
    int callsBeforeCut = -1;
    std::vector<FileOp> cutKinds;
    // A counter that makes the names 5Ah chooses differ from call to call.
    uint32_t temporaryCounter = 0;
};

void InitDos(Machine& m) {
    auto& state = Inside(m);
    state.impl = new DosState;
    // The arena: a system block, then the program's environment and its PSP
    // block, which owns everything up to the top of conventional memory.
    m.SetFirstMcb(0x0700);
    m.Write16(0x0070, 0x0024, 0x0700);
    m.SetListOfLists(0x0070, 0x0026);
    auto mcb = [&](uint16_t seg, char sig, uint16_t owner, uint16_t size) {
        m.Write8(seg, 0, uint8_t(sig));
        m.Write16(seg, 1, owner);
        m.Write16(seg, 3, size);
    };
    mcb(0x0700, 'M', 0x0008, 0x00FF);        // system data
    mcb(0x0800, 'M', 0x0812, 0x0010);        // the program's environment, owned by its PSP
    uint16_t top = uint16_t(m.Read16(0x40, 0x13) * 64);
    mcb(0x0811, 'Z', 0x0812, uint16_t(top - 0x0812));  // the program
    state.psp_ = 0x0812;
    state.programParagraphs_ = 0x1000;
    m.Write8(state.psp_, 0, 0xCD);
    m.Write8(state.psp_, 1, 0x20);
    m.Write16(state.psp_, 2, top);
    m.Write16(state.psp_, 0x2C, 0x0801);
    m.SetProgram("C:\\PROGRAM.EXE");
    state.args_ = {"PROGRAM"};
}

void FreeDos(Machine& m) {
    auto& state = Inside(m);
    if (!state.impl) return;
    FreeFarCopy(m);
    for (auto& f : state.impl->files) close(f.second.fd);
    for (auto& block : state.impl->heap) std::free(block.first);
    delete state.impl;
    state.impl = nullptr;
}

void Machine::SetProgram(const std::string& dosPath, const std::vector<std::string>& environment) {
    uint16_t env = Read16(state_->psp_, 0x2C);
    uint16_t size = Read16(uint16_t(env - 1), 3);
    std::vector<uint8_t> block;
    for (const auto& s : environment) {
        block.insert(block.end(), s.begin(), s.end());
        block.push_back(0);
    }
    if (environment.empty()) block.push_back(0);
    block.push_back(0);
    block.push_back(1);
    block.push_back(0);
    block.insert(block.end(), dosPath.begin(), dosPath.end());
    block.push_back(0);
    if (block.size() > size * 16u) throw std::length_error("environment too large");
    for (size_t i = 0; i < size * 16u; ++i) Write8(env, uint16_t(i), i < block.size() ? block[i] : 0);
}

void Machine::SetArguments(const std::vector<std::string>& args) {
    state_->args_.assign(1, state_->args_.empty() ? std::string("PROGRAM") : state_->args_[0]);
    state_->args_.insert(state_->args_.end(), args.begin(), args.end());
}

// ---- drives

void Machine::MapDrive(char letter, const std::string& hostDirectory) {
    letter = char(std::toupper(uint8_t(letter)));
    state_->driveRoots_[letter] = hostDirectory;
    state_->driveCwd_[letter] = "";
}
void Machine::UnmapDrive(char letter) {
    letter = char(std::toupper(uint8_t(letter)));
    state_->driveRoots_.erase(letter);
    state_->driveCwd_.erase(letter);
}
bool Machine::DriveMapped(char letter) const { return state_->driveRoots_.count(char(std::toupper(uint8_t(letter)))) != 0; }
std::string Machine::DriveRoot(char letter) const {
    auto it = state_->driveRoots_.find(char(std::toupper(uint8_t(letter))));
    return it == state_->driveRoots_.end() ? std::string() : it->second;
}
void Machine::SetCurrentDrive(char letter) { state_->currentDrive_ = std::toupper(uint8_t(letter)) - 'A'; }
void Machine::SetCurrentDirectory(char letter, const std::string& path) {
    state_->driveCwd_[char(std::toupper(uint8_t(letter)))] = path;
}
std::string Machine::CurrentDirectory(char letter) const {
    auto it = state_->driveCwd_.find(char(std::toupper(uint8_t(letter))));
    return it == state_->driveCwd_.end() ? std::string() : it->second;
}
void Machine::SetDiskSpace(char letter, pc::DiskSpace space) { state_->diskSpace_[char(std::toupper(uint8_t(letter)))] = space; }

// ---- faults

const Fault* TakeFault(Machine& m, FileOp op, const std::string& name) {
    auto& state = Inside(m);
    for (auto it = state.faults_.begin(); it != state.faults_.end(); ++it) {
        if (it->op != op) continue;
        if (!it->name.empty() && UpperCase(name).find(UpperCase(it->name)) == std::string::npos) continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        state.lastFault_ = *it;
        if (it->once) state.faults_.erase(it);
        return &state.lastFault_;
    }
    return nullptr;
}

void Machine::FailNext(FileOp op, const std::string& name, uint16_t error, int skip) {
    InjectFault({op, skip, name, error, -1, true});
}
void Machine::ShortWrite(const std::string& name, long bytesFewer, int skip) {
    InjectFault({FileOp::Write, skip, name, 0, bytesFewer, true});
}
void Machine::FailHeapAfter(int allocations) { state_->heapAllowance_ = allocations; }

void Machine::KillAfterDosCalls(int n, std::vector<FileOp> kinds) {
    state_->impl->callsBeforeCut = n;
    state_->impl->cutKinds = std::move(kinds);
}

// Called when a file service has done its work: cuts the power after the
// armed number of calls.
void CountDosCall(Machine& m, FileOp op) {
    DosState& d = *Inside(m).impl;
    if (d.callsBeforeCut < 0) return;
    if (!d.cutKinds.empty() && std::find(d.cutKinds.begin(), d.cutKinds.end(), op) == d.cutKinds.end()) return;
    if (--d.callsBeforeCut > 0) return;
    d.callsBeforeCut = -1;
    throw PowerCut{};
}

// The end of a program run (sim::Run).  After a power cut the PC restarts:
// the files the program had open are closed without its help.
void EndOfRun(Machine& m, int status) {
    auto& state = Inside(m);
    if (status != kPowerCut) return;
    for (auto& f : state.impl->files) close(f.second.fd);
    state.impl->files.clear();
    state.impl->searches.clear();
}

// ---- path resolution

namespace {

struct Resolved {
    uint16_t error = 0;         // 0 when the directory part was found
    char drive = 0;
    std::string hostDirectory;  // host path of the directory that holds the last component
    std::string dosDirectory;   // its DOS path, without drive and leading '\'
    std::string last;           // the last component, upper case, trailing blanks removed
    std::string hostName;       // host name of an existing entry matching last ("" when none)
    bool isDirectory = false;
};

// Lists the host entries of a directory whose names are valid 8.3 names.
std::vector<std::string> DosEntries(const std::string& hostDirectory) {
    std::vector<std::string> names;
    if (DIR* d = opendir(hostDirectory.c_str())) {
        while (dirent* e = readdir(d))
            if (IsValidDosName(e->d_name)) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return UpperCase(a) < UpperCase(b);
    });
    return names;
}

std::string FindEntry(const std::string& hostDirectory, const std::string& upperName) {
    for (const auto& n : DosEntries(hostDirectory))
        if (UpperCase(n) == upperName) return n;
    return "";
}

// A host file its owner may not write is a read-only file to DOS (the check
// is made here, as a test run by root could write it anyway).
bool IsHostReadOnly(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

bool IsHostDirectory(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits a DOS path into drive, directory components and last component, and
// finds the directory on the host.  A last component may hold wildcards when
// wildcards is set.
Resolved Resolve(const Machine& m, const char* path, bool wildcards) {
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
    {
        size_t start = 0;
        while (start <= p.size()) {
            size_t end = p.find_first_of("\\/", start);
            if (end == std::string::npos) end = p.size();
            given.push_back(p.substr(start, end - start));
            start = end + 1;
        }
    }
    if (absolute) given.erase(given.begin());
    std::string last;
    for (size_t i = 0; i < given.size(); ++i) {
        std::string c = given[i];
        while (!c.empty() && c.back() == ' ') c.pop_back();
        bool isLast = i + 1 == given.size();
        if (isLast) {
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
    if (last == "..") {
        // The parent of the directory before it: "\QV\.." is the root.
        if (parts.empty()) {
            r.error = pc::kDosPathNotFound;
            return r;
        }
        parts.pop_back();
        last = parts.empty() ? "" : parts.back();
        if (!parts.empty()) parts.pop_back();
    } else if (last == ".") {
        if (!parts.empty()) {
            last = parts.back();
            parts.pop_back();
        } else last = "";
    }
    std::string host = m.DriveRoot(drive);
    std::string dos;
    for (const auto& part : parts) {
        std::string n = FindEntry(host, part);
        if (n.empty() || !IsHostDirectory(host + "/" + n)) {
            r.error = pc::kDosPathNotFound;
            return r;
        }
        host += "/" + n;
        dos += (dos.empty() ? "" : "\\") + UpperCase(n);
    }
    r.hostDirectory = host;
    r.dosDirectory = dos;
    r.last = UpperCase(last);
    if (!r.last.empty() && (!wildcards || r.last.find_first_of("*?") == std::string::npos)) {
        r.hostName = FindEntry(host, r.last);
        if (!r.hostName.empty()) r.isDirectory = IsHostDirectory(host + "/" + r.hostName);
    }
    (void)wildcards;
    return r;
}

pc::DosResult Fail(uint16_t e) { return {false, e}; }
pc::DosResult Ok(uint16_t v) { return {true, v}; }

uint16_t NewHandle(const Machine& m) {
    for (uint16_t h = 5; h < 20; ++h)
        if (!Inside(m).impl->files.count(h)) return h;
    return 0;
}

}  // namespace

int HostFd(const Machine& m, uint16_t handle) {
    auto& state = Inside(m);
    auto it = state.impl->files.find(handle);
    return it == state.impl->files.end() ? -1 : it->second.fd;
}

std::string Machine::HostPath(const std::string& dosPath) const {
    Resolved r = Resolve(*this, dosPath.c_str(), false);
    if (r.error) return "";
    if (r.last.empty()) return r.hostDirectory;
    return r.hostDirectory + "/" + (r.hostName.empty() ? r.last : r.hostName);
}

// ---- console

void Machine::Teletype(uint8_t c) {
    uint8_t page = Read8(0x40, 0x62);
    uint16_t pos = Read16(0x40, uint16_t(0x50 + 2 * page));
    int row = pos >> 8, col = pos & 0xFF;
    uint16_t seg = VideoSegment();
    auto scroll = [&] {
        uint8_t attr = uint8_t(Read16(seg, uint16_t(24 * 160 + col * 2)) >> 8);
        pc::BiosScrollUp(1, attr, 0, 0, 24, 79);
        row = 24;
    };
    switch (c) {
    case 7:
        // The bell: the BIOS sounds the speaker (896 Hz, about half a second)
        // and writes nothing on the screen.
        state_->tones_.push_back({0x533, state_->ticks_, state_->ticks_ + 9});
        if (host) {
            host->Speaker(0x533, true);
            host->Speaker(0, false);
        }
        break;
    case 8:
        if (col > 0) --col;
        break;
    case 10:
        if (++row > 24) scroll();
        break;
    case 13: col = 0; break;
    default:
        Write8(seg, uint16_t(row * 160 + col * 2), c);
        if (++col >= 80) {
            col = 0;
            if (++row > 24) scroll();
        }
    }
    pc::BiosSetCursorPosition(page, uint8_t(row), uint8_t(col));
}

void Machine::InstallEms(uint16_t segment) { InstallEmsDriver(*this, segment); }

}  // namespace sim

// ---------------------------------------------------------------------------

namespace pc {
using sim::Fail;
using sim::FileOp;
using sim::DosState;
using sim::Machine;
using sim::OpenFile;
using sim::Ok;
using sim::Search;
static Machine& M() { return Machine::Current(); }

// Runs the body of a file service and counts the call for the power cut.
template <class Body>
static auto Counted(FileOp op, Body body) -> decltype(body()) {
    auto result = body();
    sim::CountDosCall(M(), op);
    return result;
}

uint16_t DosVersion() { return uint16_t(Inside(M()).dosMajor_ | Inside(M()).dosMinor_ << 8); }
FarPtr DosListOfLists() { return {Inside(M()).lolOff_, Inside(M()).lolSeg_}; }

DosResult DosGetAttributes(const char* path) {
    return Counted(FileOp::GetAttributes, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        auto r = sim::Resolve(m, path, false);
        if (r.error) return Fail(r.error);
        if (r.last.empty()) return Fail(kDosFileNotFound);
        if (r.hostName.empty()) return Fail(kDosFileNotFound);
        if (r.isDirectory) return Ok(0x10);
        return Ok(sim::IsHostReadOnly(r.hostDirectory + "/" + r.hostName) ? 0x21 : 0x20);
    });
}

DosResult DosCreate(const char* path, uint16_t attributes) {
    return Counted(FileOp::Create, [&]() -> DosResult {
        (void)attributes;
        Machine& m = M();
        SettleFar(m);
        if (auto f = TakeFault(m, FileOp::Create, path)) return Fail(f->error);
        auto r = sim::Resolve(m, path, false);
        if (r.error) return Fail(r.error);
        if (!sim::IsValidDosName(r.last)) return Fail(kDosPathNotFound);
        if (r.isDirectory) return Fail(kDosAccessDenied);
        if (!r.hostName.empty() && sim::IsHostReadOnly(r.hostDirectory + "/" + r.hostName)) return Fail(kDosAccessDenied);
        uint16_t h = sim::NewHandle(m);
        if (!h) return Fail(kDosTooManyFiles);
        // A new file takes the name as the program gives it.
        std::string given = path;
        size_t cut = given.find_last_of("\\/:");
        std::string name = cut == std::string::npos ? given : given.substr(cut + 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        std::string host = r.hostDirectory + "/" + (r.hostName.empty() ? name : r.hostName);
        int fd = open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return Fail(kDosAccessDenied);
        Inside(m).impl->files[h] = {fd, host, path};
        return Ok(h);
    });
}

DosResult DosCreateNew(const char* path, uint16_t attributes) {
    (void)attributes;
    return Counted(FileOp::Create, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        if (auto f = TakeFault(m, FileOp::Create, path)) return Fail(f->error);
        auto r = sim::Resolve(m, path, false);
        if (r.error) return Fail(r.error);
        if (!sim::IsValidDosName(r.last)) return Fail(kDosPathNotFound);
        if (!r.hostName.empty()) return Fail(kDosFileExists);
        uint16_t h = sim::NewHandle(m);
        if (!h) return Fail(kDosTooManyFiles);
        std::string host = r.hostDirectory + "/" + r.last;
        int fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return Fail(errno == EEXIST ? kDosFileExists : kDosAccessDenied);
        Inside(m).impl->files[h] = {fd, host, path};
        return Ok(h);
    });
}

DosResult DosCreateTemporary(char* path, uint16_t attributes) {
    (void)attributes;
    return Counted(FileOp::Create, [&]() -> DosResult {
        Machine& m = M();
        auto& state = Inside(m);
        SettleFar(m);
        if (state.dosMajor_ < 3) return Fail(1);  // no such function before DOS 3
        if (auto f = TakeFault(m, FileOp::Create, path)) return Fail(f->error);
        // The path names a directory and ends with '\' (or is a drive alone).
        std::string directory = path;
        auto r = sim::Resolve(m, (directory + "X").c_str(), false);
        if (r.error) return Fail(r.error);
        uint16_t h = sim::NewHandle(m);
        if (!h) return Fail(kDosTooManyFiles);
        // DOS makes the name from the clock; a name taken already is passed over.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            uint32_t seed = uint32_t(state.ticks_ * 65536.0) + 0x9E3779B9u * ++state.impl->temporaryCounter;
            char name[9];
            for (int i = 0; i < 8; ++i) name[i] = "0123456789ABCDEF"[(seed >> (28 - 4 * i)) & 15];
            name[8] = 0;
            if (!sim::FindEntry(r.hostDirectory, name).empty()) continue;
            std::string host = r.hostDirectory + "/" + name;
            int fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return Fail(kDosAccessDenied);
            }
            std::memcpy(path + directory.size(), name, 9);
            state.impl->files[h] = {fd, host, path};
            return Ok(h);
        }
        return Fail(kDosAccessDenied);
    });
}

DosResult DosSetAttributes(const char* path, uint16_t attributes) {
    return Counted(FileOp::SetAttributes, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        auto r = sim::Resolve(m, path, false);
        if (r.error) return Fail(r.error);
        if (r.last.empty() || r.hostName.empty()) return Fail(kDosFileNotFound);
        // The directory and volume label bits are not set this way.
        if (attributes & 0x18) return Fail(kDosAccessDenied);
        if (r.isDirectory) return Ok(0);
        // Read-only is the host's write permission (hidden, system and
        // archive have no host form and change nothing there).
        std::string host = r.hostDirectory + "/" + r.hostName;
        struct stat st;
        if (stat(host.c_str(), &st) != 0) return Fail(kDosFileNotFound);
        mode_t mode = st.st_mode & 07777;
        mode = (attributes & 1) ? mode_t(mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : mode_t(mode | S_IWUSR);
        if (chmod(host.c_str(), mode) != 0) return Fail(kDosAccessDenied);
        return Ok(0);
    });
}

DosResult DosOpen(const char* path, uint8_t mode) {
    return Counted(FileOp::Open, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        if (auto f = TakeFault(m, FileOp::Open, path)) return Fail(f->error);
        auto r = sim::Resolve(m, path, false);
        if (r.error) return Fail(r.error);
        if (r.last.empty() || !sim::IsValidDosName(r.last) || r.hostName.empty()) return Fail(kDosFileNotFound);
        if (r.isDirectory) return Fail(kDosAccessDenied);
        uint16_t h = sim::NewHandle(m);
        if (!h) return Fail(kDosTooManyFiles);
        int flags = (mode & 3) == 0 ? O_RDONLY : (mode & 3) == 1 ? O_WRONLY : O_RDWR;
        std::string host = r.hostDirectory + "/" + r.hostName;
        if (flags != O_RDONLY && sim::IsHostReadOnly(host)) return Fail(kDosAccessDenied);
        int fd = open(host.c_str(), flags);
        if (fd < 0) return Fail(kDosAccessDenied);
        Inside(m).impl->files[h] = {fd, host, path};
        return Ok(h);
    });
}

static OpenFile* FileOf(uint16_t h) {
    auto& files = Inside(M()).impl->files;
    auto it = files.find(h);
    return it == files.end() ? nullptr : &it->second;
}

DosResult DosRead(uint16_t h, void* buffer, uint16_t bytes) {
    return Counted(FileOp::Read, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        auto* f = FileOf(h);
        if (!f) return Fail(kDosInvalidHandle);
        long want = bytes;
        if (auto fault = TakeFault(m, FileOp::Read, f->dosPath)) {
            if (fault->shortBy < 0) return Fail(fault->error);
            want = std::max(0L, want - fault->shortBy);
        }
        ssize_t n = read(f->fd, buffer, size_t(want));
        if (n < 0) return Fail(kDosAccessDenied);
        return Ok(uint16_t(n));
    });
}

DosResult DosWrite(uint16_t h, const void* buffer, uint16_t bytes) {
    return Counted(FileOp::Write, [&]() -> DosResult {
        Machine& m = M();
        if (h == kStdOut || h == kStdErr) {
            const uint8_t* p = static_cast<const uint8_t*>(buffer);
            m.console.append(reinterpret_cast<const char*>(p), bytes);
            if (m.consoleToScreen)
                for (uint16_t i = 0; i < bytes; ++i) m.Teletype(p[i]);
            return Ok(bytes);
        }
        SettleFar(m);
        auto* f = FileOf(h);
        if (!f) return Fail(kDosInvalidHandle);
        if (sim::FarWriteFailed(m, f->fd)) return Ok(0);  // the disk filled up
        long want = bytes;
        if (auto fault = TakeFault(m, FileOp::Write, f->dosPath)) {
            if (fault->shortBy < 0) return Fail(fault->error);
            want = std::max(0L, want - fault->shortBy);
        }
        if (bytes == 0) {
            // A write of nothing sets the file's end at the current position.
            off_t pos = lseek(f->fd, 0, SEEK_CUR);
            if (ftruncate(f->fd, pos) != 0) return Fail(kDosAccessDenied);
            return Ok(0);
        }
        ssize_t n = write(f->fd, buffer, size_t(want));
        if (n < 0) {
            // A full disk: DOS reports fewer bytes, not an error.  Anything else
            // (a handle opened for reading only) is refused as DOS refuses it.
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) return Ok(0);
            return Fail(kDosAccessDenied);
        }
        return Ok(uint16_t(n));
    });
}

// DosReadFar and DosWriteFar: pc/sim/far_copy.cpp.

DosResult DosWriteText(uint16_t h, const void* buffer, uint16_t bytes) { return DosWrite(h, buffer, bytes); }

DosResult DosClose(uint16_t h) {
    return Counted(FileOp::Close, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        auto* f = FileOf(h);
        if (!f) return Fail(kDosInvalidHandle);
        auto fault = TakeFault(m, FileOp::Close, f->dosPath);
        bool lost = sim::TakeFarFailure(m, f->fd);
        close(f->fd);
        Inside(m).impl->files.erase(h);
        if (fault) return Fail(fault->error);
        if (lost) return Fail(kDosAccessDenied);
        return Ok(0);
    });
}

DosResult DosDelete(const char* path) {
    return Counted(FileOp::Delete, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        if (auto f = TakeFault(m, FileOp::Delete, path)) return Fail(f->error);
        auto r = sim::Resolve(m, path, false);
        if (r.error) return Fail(r.error);
        if (r.hostName.empty()) return Fail(kDosFileNotFound);
        if (r.isDirectory) return Fail(kDosAccessDenied);
        if (sim::IsHostReadOnly(r.hostDirectory + "/" + r.hostName)) return Fail(kDosAccessDenied);
        if (unlink((r.hostDirectory + "/" + r.hostName).c_str()) != 0) return Fail(kDosAccessDenied);
        return Ok(0);
    });
}

DosResult DosRename(const char* from, const char* to) {
    return Counted(FileOp::Rename, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        if (auto f = TakeFault(m, FileOp::Rename, from)) return Fail(f->error);
        auto a = sim::Resolve(m, from, false);
        auto b = sim::Resolve(m, to, false);
        if (a.error) return Fail(a.error);
        if (b.error) return Fail(b.error);
        if (a.hostName.empty()) return Fail(kDosFileNotFound);
        if (!b.hostName.empty() || !sim::IsValidDosName(b.last) || a.drive != b.drive) return Fail(kDosAccessDenied);
        std::string name = to;
        size_t cut = name.find_last_of("\\/:");
        if (cut != std::string::npos) name = name.substr(cut + 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (rename((a.hostDirectory + "/" + a.hostName).c_str(), (b.hostDirectory + "/" + name).c_str()) != 0)
            return Fail(kDosAccessDenied);
        return Ok(0);
    });
}

DosResult DosSeek(uint16_t h, uint8_t origin, int32_t distance, uint32_t* position) {
    return Counted(FileOp::Seek, [&]() -> DosResult {
        SettleFar(M());
        auto* f = FileOf(h);
        if (!f) return Fail(kDosInvalidHandle);
        off_t p = lseek(f->fd, distance, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
        if (p < 0) return Fail(1);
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
    return Counted(FileOp::MakeDirectory, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        if (auto f = TakeFault(m, FileOp::MakeDirectory, path)) return Fail(f->error);
        auto r = sim::Resolve(m, path, false);
        if (r.error) return Fail(r.error);
        if (!r.hostName.empty()) return Fail(kDosAccessDenied);
        if (!sim::IsValidDosName(r.last)) return Fail(kDosPathNotFound);
        std::string given = path;
        size_t cut = given.find_last_of("\\/:");
        std::string name = cut == std::string::npos ? given : given.substr(cut + 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // "X\." and "X\.." name X and its parent: a directory that is not there
        // means the path is not found; nothing of that name is made.
        if (name == "." || name == "..") return Fail(kDosPathNotFound);
        if (mkdir((r.hostDirectory + "/" + name).c_str(), 0755) != 0) return Fail(kDosAccessDenied);
        return Ok(0);
    });
}

DosResult DosRemoveDirectory(const char* path) {
    return Counted(FileOp::RemoveDirectory, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        if (auto f = TakeFault(m, FileOp::RemoveDirectory, path)) return Fail(f->error);
        auto r = sim::Resolve(m, path, false);
        if (r.error) return Fail(r.error);
        if (r.last.empty()) return Fail(kDosAccessDenied);  // the root
        if (r.hostName.empty() || !r.isDirectory) return Fail(kDosPathNotFound);
        std::string dos = r.dosDirectory + (r.dosDirectory.empty() ? "" : "\\") + r.last;
        if (sim::UpperCase(m.CurrentDirectory(r.drive)) == dos) return Fail(16);  // the current directory
        // rmdir refuses a directory that holds anything, as DOS does.
        if (rmdir((r.hostDirectory + "/" + r.hostName).c_str()) != 0) return Fail(kDosAccessDenied);
        return Ok(0);
    });
}

DosResult DosChangeDirectory(const char* path) {
    return Counted(FileOp::ChangeDirectory, [&]() -> DosResult {
        Machine& m = M();
        auto r = sim::Resolve(m, path, false);
        if (r.error) return Fail(r.error);
        std::string dos = r.dosDirectory;
        if (!r.last.empty()) {
            if (r.hostName.empty() || !r.isDirectory) return Fail(kDosPathNotFound);
            dos += (dos.empty() ? "" : "\\") + r.last;
        }
        m.SetCurrentDirectory(r.drive, dos);
        return Ok(0);
    });
}

void DosSetFindData(void* area43) { Inside(M()).impl->findData = static_cast<uint8_t*>(area43); }

static DosResult FillFindData(Machine& m, uint32_t id) {
    auto& state = Inside(m);
    auto& s = state.impl->searches[id];
    uint8_t* d = state.impl->findData;
    if (!d) return Fail(kDosNoMoreFiles);
    // The find data holds the search even when nothing (more) is found, so a
    // find next after a failed find first fails too.
    std::memcpy(d, &id, 4);
    while (s.next < s.names.size()) {
        const std::string& name = s.names[s.next++];
        struct stat st;
        if (stat((s.hostDirectory + "/" + name).c_str(), &st) != 0) continue;
        std::memset(d, 0, kFindDataSize);
        std::memcpy(d, &id, 4);
        uint32_t size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
        d[kFindAttribute] = S_ISDIR(st.st_mode) ? 0x10 : (st.st_mode & S_IWUSR) ? 0x20 : 0x21;
        std::tm tm{};
        time_t t = st.st_mtime;
        localtime_r(&t, &tm);
        uint16_t time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
        uint16_t date = uint16_t(std::max(0, tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
        d[kFindTime] = uint8_t(time);
        d[kFindTime + 1] = uint8_t(time >> 8);
        d[kFindDate] = uint8_t(date);
        d[kFindDate + 1] = uint8_t(date >> 8);
        for (int i = 0; i < 4; ++i) d[kFindSize + i] = uint8_t(size >> (8 * i));
        std::string upper = sim::UpperCase(name);
        std::memcpy(d + kFindName, upper.c_str(), std::min<size_t>(upper.size(), 12));
        return Ok(0);
    }
    return Fail(kDosNoMoreFiles);
}

DosResult DosFindFirst(const char* pattern, uint16_t attributes) {
    return Counted(FileOp::Find, [&]() -> DosResult {
        Machine& m = M();
        auto& state = Inside(m);
        SettleFar(m);
        auto r = sim::Resolve(m, pattern, true);
        if (r.error) return Fail(r.error);
        std::string tmpl = sim::FcbTemplate(r.last);
        if (tmpl.empty()) return Fail(kDosFileNotFound);
        Search s;
        s.hostDirectory = r.hostDirectory;
        for (const auto& n : sim::DosEntries(r.hostDirectory)) {
            if (!sim::FcbMatch(tmpl, sim::UpperCase(n))) continue;
            bool dir = sim::IsHostDirectory(r.hostDirectory + "/" + n);
            if (dir && !(attributes & 0x10)) continue;
            s.names.push_back(n);
        }
        state.impl->searches.push_back(s);
        // No match at all is "no more files", as DOS answers a search for ordinary files.
        return FillFindData(m, uint32_t(state.impl->searches.size() - 1));
    });
}

DosResult DosFindNext() {
    return Counted(FileOp::Find, [&]() -> DosResult {
        Machine& m = M();
        auto& state = Inside(m);
        SettleFar(m);
        uint8_t* d = state.impl->findData;
        if (!d) return Fail(kDosNoMoreFiles);
        uint32_t id;
        std::memcpy(&id, d, 4);
        if (id >= state.impl->searches.size()) return Fail(kDosNoMoreFiles);
        return FillFindData(m, id);
    });
}

DiskSpace DosGetFreeSpace(uint8_t drive) {
    return Counted(FileOp::FreeSpace, [&]() -> DiskSpace {
        Machine& m = M();
        auto& state = Inside(m);
        SettleFar(m);
        char letter = drive == 0 ? m.CurrentDrive() : char('A' + drive - 1);
        if (drive > 26 || !m.DriveMapped(letter)) return {0xFFFF, 0, 0, 0};
        auto it = state.diskSpace_.find(letter);
        if (it != state.diskSpace_.end()) return it->second;
        struct statvfs v;
        if (statvfs(m.DriveRoot(letter).c_str(), &v) != 0) return {0xFFFF, 0, 0, 0};
        // 32 KiB clusters of 64 sectors, as a large FAT16 drive has.
        unsigned long long freeBytes = (unsigned long long)v.f_bavail * v.f_frsize;
        unsigned long long totalBytes = (unsigned long long)v.f_blocks * v.f_frsize;
        auto clusters = [](unsigned long long b) { return uint16_t(std::min<unsigned long long>(b / 32768, 65535)); };
        return {64, clusters(freeBytes), 512, clusters(totalBytes)};
    });
}

// ---- memory arena

static bool IsMcb(Machine& m, uint16_t seg) {
    uint8_t s = m.Read8(seg, 0);
    return s == 'M' || s == 'Z';
}

// Joins each free block with the free blocks that follow it.
static void Coalesce(Machine& m) {
    uint16_t seg = m.firstMcb();
    for (int guard = 0; guard < 4096 && IsMcb(m, seg); ++guard) {
        if (m.Read8(seg, 0) == 'Z') return;
        uint16_t next = uint16_t(seg + m.Read16(seg, 3) + 1);
        if (m.Read16(seg, 1) == 0 && IsMcb(m, next) && m.Read16(next, 1) == 0) {
            m.Write8(seg, 0, m.Read8(next, 0));
            m.Write16(seg, 3, uint16_t(m.Read16(seg, 3) + m.Read16(next, 3) + 1));
            continue;
        }
        seg = next;
    }
}

static void Split(Machine& m, uint16_t seg, uint16_t paragraphs) {
    uint16_t size = m.Read16(seg, 3);
    if (size <= paragraphs) return;
    uint16_t rest = uint16_t(seg + paragraphs + 1);
    m.Write8(rest, 0, m.Read8(seg, 0));
    m.Write16(rest, 1, 0);
    m.Write16(rest, 3, uint16_t(size - paragraphs - 1));
    m.Write8(seg, 0, 'M');
    m.Write16(seg, 3, paragraphs);
}

DosResult DosAllocate(uint16_t paragraphs, uint16_t* largest) {
    Machine& m = M();
    if (auto f = TakeFault(m, FileOp::Allocate, "")) {
        if (largest) *largest = 0;
        return Fail(f->error ? f->error : uint16_t(kDosNoMemory));
    }
    Coalesce(m);
    uint16_t best = 0;
    uint16_t seg = m.firstMcb();
    for (int guard = 0; guard < 4096 && IsMcb(m, seg); ++guard) {
        uint16_t size = m.Read16(seg, 3);
        if (m.Read16(seg, 1) == 0) {
            if (size >= paragraphs) {
                Split(m, seg, paragraphs);
                m.Write16(seg, 1, m.psp());
                return Ok(uint16_t(seg + 1));
            }
            best = std::max(best, size);
        }
        if (m.Read8(seg, 0) == 'Z') break;
        seg = uint16_t(seg + size + 1);
    }
    if (largest) *largest = best;
    return Fail(kDosNoMemory);
}

DosResult DosAllocate(uint16_t paragraphs) { return DosAllocate(paragraphs, nullptr); }

DosResult DosFree(uint16_t segment) {
    Machine& m = M();
    if (auto f = TakeFault(m, FileOp::Free, "")) return Fail(f->error ? f->error : uint16_t(kDosInvalidBlock));
    uint16_t mcb = uint16_t(segment - 1);
    if (!IsMcb(m, mcb)) return Fail(kDosInvalidBlock);
    m.Write16(mcb, 1, 0);
    return Ok(0);
}

DosResult DosResize(uint16_t segment, uint16_t paragraphs) {
    Machine& m = M();
    if (auto f = TakeFault(m, FileOp::Resize, "")) return Fail(f->error ? f->error : uint16_t(kDosNoMemory));
    uint16_t mcb = uint16_t(segment - 1);
    if (!IsMcb(m, mcb)) return Fail(kDosInvalidBlock);
    Coalesce(m);
    uint16_t size = m.Read16(mcb, 3);
    if (paragraphs > size) {
        uint16_t next = uint16_t(mcb + size + 1);
        if (m.Read8(mcb, 0) == 'Z' || !IsMcb(m, next) || m.Read16(next, 1) != 0 ||
            uint32_t(size) + m.Read16(next, 3) + 1 < paragraphs)
            return Fail(kDosNoMemory);
        m.Write8(mcb, 0, m.Read8(next, 0));
        m.Write16(mcb, 3, uint16_t(size + m.Read16(next, 3) + 1));
    }
    uint16_t owner = m.Read16(mcb, 1);
    Split(m, mcb, paragraphs);
    m.Write16(mcb, 1, owner);
    Coalesce(m);
    return Ok(0);
}

FarPtr DosGetVector(uint8_t v) { return {M().Read16(0, uint16_t(v * 4)), M().Read16(0, uint16_t(v * 4 + 2))}; }
void DosSetVector(uint8_t v, FarPtr h) {
    M().Write16(0, uint16_t(v * 4), h.offset);
    M().Write16(0, uint16_t(v * 4 + 2), h.segment);
}

void DosDirectConsoleOutput(uint8_t c) {
    Machine& m = M();
    m.console.push_back(char(c));
    if (m.consoleToScreen) m.Teletype(c);
}

void DosExit(uint8_t code) { throw sim::ProgramExit{code}; }

uint16_t ProgramPsp() { return M().psp(); }
uint16_t ProgramParagraphs() { return M().programParagraphs(); }
int ArgumentCount() { return int(Inside(M()).args_.size()); }
const char* Argument(int i) {
    auto& a = Inside(M()).args_;
    return i >= 0 && size_t(i) < a.size() ? a[size_t(i)].c_str() : nullptr;
}

void* HeapAllocate(uint16_t bytes) {
    Machine& m = M();
    auto& state = Inside(m);
    if (TakeFault(m, FileOp::Heap, "")) return nullptr;
    if (state.heapAllowance_ == 0) return nullptr;
    int32_t offset = state.impl->heapStack.Allocate(bytes);
    if (offset < 0) return nullptr;
    if (state.heapAllowance_ > 0) --state.heapAllowance_;
    void* p = std::calloc(1, bytes ? bytes : 1);
    state.impl->heap[p] = uint16_t(offset);
    return p;
}

void HeapFree(void* block) {
    if (!block) return;
    DosState& impl = *Inside(M()).impl;
    auto held = impl.heap.find(block);
    if (held == impl.heap.end()) throw std::logic_error("HeapFree of a block that is not held");
    impl.heapStack.Free(held->second);
    // The host memory goes at once, so that a later use of the block shows.
    std::free(block);
    impl.heap.erase(held);
}

}  // namespace pc
