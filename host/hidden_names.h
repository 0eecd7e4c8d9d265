// --hidden: what the host wrappers' drives leave out.  A drive shows DOS
// only the host entries DOS could have (see pc/sim/dos_drive.h): this lists,
// for each drive directory, the host names DOS does not see and why, so that
// a user who misses a file can tell what became of it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/machine.h"

namespace host_hidden {

// The DOS directories below dosDirectory ("C:\\QV", no trailing '\') that
// DOS sees, each with its own below it; DOS's paths end at 64 characters, and
// so does the walk.  Each host directory is walked once, under the first DOS
// name that reaches it (seen holds the device and inode of those walked): a
// directory that two links name is listed once, and no way through links,
// however they are laid, makes the walk longer than the drive's directories.
inline void VisibleDirectories(sim::Machine& m, const std::string& dosDirectory, std::vector<std::string>* out,
                               std::set<std::pair<uint64_t, uint64_t>>* seen) {
    std::vector<std::string> found;
    sim::Run([&] {
        uint8_t area[pc::kFindDataSize];
        pc::DosSetFindData(area);
        std::string pattern = dosDirectory + "\\*.*";
        for (pc::DosResult r = pc::DosFindFirst(pattern.c_str(), 0x10); r.ok; r = pc::DosFindNext()) {
            const char* name = reinterpret_cast<const char*>(area + pc::kFindName);
            if (!(area[pc::kFindAttribute] & 0x10) || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            found.push_back(dosDirectory + "\\" + name);
        }
        return 0;
    });
    for (const auto& d : found) {
        if (d.size() - 2 > 64) continue;  // beyond what DOS can name
        struct stat st;
        if (stat(m.HostPath(d + "\\").c_str(), &st) != 0) continue;
        if (!seen->insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second) continue;
        out->push_back(d);
        VisibleDirectories(m, d, out, seen);
    }
}

// The listing for the drives given (letters), each drive's root and, when
// deep, every directory DOS sees below it: a heading per directory with its
// host path, then one line per name left out.
inline std::string Listing(sim::Machine& m, const std::vector<char>& drives, bool deep) {
    std::string text;
    for (char d : drives) {
        std::vector<std::string> dirs{std::string(1, d) + ":"};
        std::set<std::pair<uint64_t, uint64_t>> seen;
        struct stat st;
        if (stat(m.HostPath(dirs[0] + "\\").c_str(), &st) == 0) seen.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)});
        if (deep) VisibleDirectories(m, dirs[0], &dirs, &seen);
        for (const auto& dir : dirs) {
            auto hidden = m.HiddenHostNames(dir);
            std::string host = m.HostPath(dir + "\\");
            text += dir + "\\ (" + host + "):";
            if (hidden.empty()) text += " nothing left out";
            text += "\n";
            for (const auto& h : hidden) text += "  " + h.first + ": " + h.second + "\n";
        }
    }
    return text;
}

}  // namespace host_hidden
