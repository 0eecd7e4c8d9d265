// Find first/next and free space on the simulated drives.  A search takes
// the matching names from the directory's DOS view when it starts, gives
// them in the order of their DOS names (putting in order only as many as are
// read), and reads each entry's size and time when it is reported.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "pc/sim/dos_drive.h"
#include "pc/sim/dos_names.h"

namespace pc {
using sim::Counted;
using sim::Fail;
using sim::FileOp;
using sim::Machine;
using sim::Ok;
static Machine& M() { return Machine::Current(); }

void DosSetFindData(void* area43) { Inside(M()).impl->findData = static_cast<uint8_t*>(area43); }

// The find data's reserved bytes hold the search: its number and, as a
// check, the number's complement (bytes a program never wrote are not taken
// for a search).
static void MarkSearch(uint8_t* d, uint32_t id) {
    uint32_t check = ~id;
    std::memcpy(d, &id, 4);
    std::memcpy(d + 4, &check, 4);
}

// The search the find data holds, or false.
static bool MarkedSearch(Machine& m, const uint8_t* d, uint32_t* id) {
    uint32_t check;
    std::memcpy(id, d, 4);
    std::memcpy(&check, d + 4, 4);
    return check == ~*id && *id < Inside(m).impl->searches.size();
}

static DosResult FillFindData(Machine& m, uint32_t id) {
    auto& s = Inside(m).impl->searches[id];
    uint8_t* d = Inside(m).impl->findData;
    if (!d) return Fail(kDosNoMoreFiles);
    // The find data holds the search even when nothing (more) is found, so a
    // find next after a failed find first fails too.
    MarkSearch(d, id);
    struct stat st;
    int root = sim::DriveDirectory(m, s.drive, &st);
    std::string name;
    while (root >= 0 && s.Next(&name)) {
        // A name in the drive's own directory that is not a symlink is there
        // and nowhere else: its status is asked of the directory at once.
        // Anything else is reached beneath the drive (a symlink is what it
        // names, if that is inside).
        bool known = s.rel.empty() && name != "." && name != ".." &&
                     fstatat(root, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode);
        if (!known) {
            sim::Fd fd(sim::OpenBeneath(root, sim::JoinRel(s.rel, name), O_PATH));
            if (!fd.ok() || fstat(fd.get(), &st) != 0) continue;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        std::string dos = name, why;
        if (name != "." && name != ".." && !sim::HostNameToDos(name, &dos, &why)) continue;
        std::memset(d, 0, kFindDataSize);
        MarkSearch(d, id);
        uint32_t size = S_ISDIR(st.st_mode) ? 0 : st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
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
        std::memcpy(d + kFindName, dos.c_str(), std::min<size_t>(dos.size(), 12));
        return Ok(0);
    }
    s.End();  // the search is over
    return Fail(kDosNoMoreFiles);
}

DosResult DosFindFirst(const char* pattern, uint16_t attributes) {
    return Counted(FileOp::Find, [&]() -> DosResult {
        Machine& m = M();
        SettleFar(m);
        auto r = sim::Resolve(m, pattern, true);
        if (r.error) return Fail(r.error);
        std::string tmpl = sim::FcbTemplate(r.last);
        if (tmpl.empty()) return Fail(kDosFileNotFound);
        sim::Search s;
        s.rel = r.rel;
        // A subdirectory begins with its entries "." and "..", which a search
        // for directories finds as DOS does (the root has none).
        if ((attributes & 0x10) && !r.rel.empty())
            for (const char* dot : {".", ".."}) {
                std::string fcb = std::string(dot) + std::string(11 - std::strlen(dot), ' ');
                bool match = true;
                for (size_t i = 0; i < 11; ++i) match = match && (tmpl[i] == '?' || tmpl[i] == fcb[i]);
                if (match) s.front.push_back(dot);
            }
        // Every match, twins too: the search takes the one DOS sees of each name.
        const sim::DirView& v = *r.view;
        bool all = v.madeFor == tmpl;
        for (uint32_t e = 0; e < v.Size(); ++e)
            if (v.Live(e) && v.Visible(e) && (all || sim::FcbMatch(tmpl, v.Dos(e)))) s.Add(v, e);
        // And the regular files kept by their codes (names spelt as DOS
        // stores them): a view not kept that was made for this search is
        // used by nothing else, and hands them over.
        // A name without wildcards is looked up; the matches of a pattern
        // are counted first, so that their room is what they need.
        if (all && r.view->watch < 0) {
            s.TakePlain(*r.view);
        } else if (tmpl.find('?') == std::string::npos) {
            uint64_t code = sim::PlainCodeOfLaidOut(tmpl.data());
            if (code && v.HasPlain(code)) s.AddPlain(code);
        } else {
            size_t n = v.PlainCount(), count = 0;
            for (size_t i = 0; i < n; ++i) count += sim::PlainMatches(v.PlainAt(i), tmpl.data());
            s.ReservePlain(count);
            for (size_t i = 0; i < n; ++i)
                if (sim::PlainMatches(v.PlainAt(i), tmpl.data())) s.AddPlain(v.PlainAt(i));
        }
        s.Start((attributes & 0x10) != 0);
        s.drive = r.drive;
        // A new search in find data that held one ends that one, as on DOS,
        // where the find data is all a search has: its place is taken, and a
        // program that never finishes its searches (a list cut at its first
        // 56 names) keeps no more than one per find data area.
        auto& searches = Inside(m).impl->searches;
        uint32_t id;
        uint8_t* d = Inside(m).impl->findData;
        if (d && MarkedSearch(m, d, &id)) {
            searches[id] = std::move(s);
        } else {
            id = uint32_t(searches.size());
            searches.push_back(std::move(s));
        }
        // No match at all is "no more files", as DOS answers a search for ordinary files.
        return FillFindData(m, id);
    });
}

DosResult DosFindNext() {
    return Counted(FileOp::Find, [&]() -> DosResult {
        Machine& m = M();
        // A find changes no file's bytes: a put-off far read may stay to
        // come unless it is where the find data lies.
        uint8_t* d = Inside(m).impl->findData;
        SettleFarMemoryFor(m, d, kFindDataSize);
        if (!d) return Fail(kDosNoMoreFiles);
        uint32_t id;
        if (!MarkedSearch(m, d, &id)) return Fail(kDosNoMoreFiles);
        return FillFindData(m, id);
    });
}

DiskSpace DosGetFreeSpace(uint8_t drive) {
    return Counted(FileOp::FreeSpace, [&]() -> DiskSpace {
        Machine& m = M();
        SettleFar(m);
        char letter = drive == 0 ? m.CurrentDrive() : char('A' + drive - 1);
        if (drive > 26 || !m.DriveMapped(letter)) return {0xFFFF, 0, 0, 0};
        auto it = Inside(m).diskSpace_.find(letter);
        if (it != Inside(m).diskSpace_.end()) return it->second;
        struct statvfs v;
        struct stat st;
        int root = sim::DriveDirectory(m, letter, &st);
        if (root < 0 || fstatvfs(root, &v) != 0) return {0xFFFF, 0, 0, 0};
        // 32 KiB clusters of 64 sectors, as a large FAT16 drive has.
        unsigned long long freeBytes = (unsigned long long)v.f_bavail * v.f_frsize;
        unsigned long long totalBytes = (unsigned long long)v.f_blocks * v.f_frsize;
        auto clusters = [](unsigned long long b) { return uint16_t(std::min<unsigned long long>(b / 32768, 65535)); };
        return DiskSpace{64, clusters(freeBytes), 512, clusters(totalBytes)};
    });
}

}  // namespace pc
