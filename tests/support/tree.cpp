// The scratch tree and its snapshot.
#include "tests/support/tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

// Seconds and nanoseconds are joined without zero padding, so 5 s and 7 ns reads "5.7"; it is
// meant for comparing, not as a decimal fraction.
std::string Times(const struct stat& st) {
    return " changed " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// Adds the entries below root/rel to all, calling itself for subdirectories. The root has an empty
// rel and gets no entry of its own.
void Record(const std::string& root, const std::string& rel, const std::vector<std::string>& skip,
            TreeSnapshot& all) {
    std::string dir = rel.empty() ? root : root + "/" + rel;
    std::vector<std::string> names;
    // The names are gathered and the directory closed before any recursion, so deep trees do not
    // pile up open descriptors.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    } else {
        // The trailing slash keeps this key apart from the directory's own entry.
        all[rel + "/"] = "unreadable directory";
    }
    for (const auto& name : names) {
        std::string r = rel.empty() ? name : rel + "/" + name;
        std::string p = root + "/" + r;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) {
            all[r] = "gone while listed";
            continue;
        }
        // Printed in decimal: mode 0644 appears as 420.
        std::string mode = " mode " + std::to_string(st.st_mode & 07777);
        // Tested before the kind, with a fixed text, so that a program's work inside a drive,
        // which alters the directory's times, does not show as a change. The match is on the exact
        // relative path.
        if (std::find(skip.begin(), skip.end(), r) != skip.end()) {
            all[r] = "drive";
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // On failure n is -1, which max turns into an empty target.
            ssize_t n = readlink(p.c_str(), target, sizeof target);
            all[r] = "link -> " + std::string(target, size_t(std::max<ssize_t>(n, 0)));
        } else if (S_ISDIR(st.st_mode)) {
            // The time also betrays a file made and deleted again between two snapshots.
            all[r] = "dir" + mode + Times(st);
            Record(root, r, skip, all);
        } else if (S_ISREG(st.st_mode)) {
            // ReadFile throws on a file it cannot open, which ends the whole snapshot.
            all[r] = "file" + mode + " links " + std::to_string(st.st_nlink) + Times(st) + " bytes " + ReadFile(p);
        } else if (S_ISFIFO(st.st_mode)) {
            all[r] = "fifo" + mode + Times(st);
        } else if (S_ISSOCK(st.st_mode)) {
            all[r] = "socket" + mode;
        } else {
            all[r] = "device " + std::to_string(st.st_rdev) + mode;
        }
    }
}

}  // namespace

TreeSnapshot SnapshotTree(const std::string& root, const std::vector<std::string>& skip) {
    TreeSnapshot all;
    Record(root, "", skip, all);
    return all;
}

// Entries are compared whole and only shortened for display, so a difference beyond the first 120
// characters is reported with two sides that may look alike.
std::string Changes(const TreeSnapshot& before, const TreeSnapshot& after) {
    // A file's bytes are shown cut short: the name says which file it is.
    auto shown = [](const std::string& entry) { return entry.size() > 120 ? entry.substr(0, 120) + "..." : entry; };
    std::string changes;
    for (const auto& e : before) {
        auto now = after.find(e.first);
        if (now == after.end()) changes += "- " + e.first + "\n";
        else if (now->second != e.second)
            changes += "~ " + e.first + ": " + shown(e.second) + " => " + shown(now->second) + "\n";
    }
    for (const auto& e : after)
        if (!before.count(e.first)) changes += "+ " + e.first + ": " + shown(e.second) + "\n";
    return changes;
}

ScratchTree::ScratchTree() {
    dir_.MakeDirectory("outside");
    dir_.MakeDirectory("outside/SUB");
    dir_.MakeDirectory("outside/EMPTY");
    dir_.Write("outside/TARGET", "outside");
    dir_.Write("outside/QUORVEX.CFG", std::string(186, '\x05'));
    dir_.Write("outside/GENERIC.DRV", std::string(1613, '\x06'));
    dir_.Write("outside/SUB/DEEP.TXT", "deep");
    dir_.Write("outside/READONLY.TXT", "read only");
    // Comes after the write, since the file could not normally be opened for writing once
    // read-only.
    if (chmod((dir_ / "outside/READONLY.TXT").c_str(), 0444) != 0) throw std::runtime_error("chmod");
    if (mkfifo((dir_ / "outside/PIPE").c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
    // The target is relative to the link's own directory, so this leads to outside/TARGET.
    Link("TARGET", "outside/TOTARGET");
}

std::string ScratchTree::Drive(const std::string& name) {
    dir_.MakeDirectory(name);
    // Snapshot skips the names listed here. A drive made after the first snapshot shows up as a
    // new entry in ChangesSince, so make drives beforehand.
    drives_.push_back(name);
    return dir_ / name;
}

void ScratchTree::Link(const std::string& target, const std::string& at) const {
    if (symlink(target.c_str(), (dir_ / at).c_str()) != 0) throw std::runtime_error("symlink " + at);
}

}  // namespace testing_support
