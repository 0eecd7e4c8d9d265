// A scratch host tree for runs that try to leave their drives: the drives
// are directories in it, and everything else in it is recorded before the
// run and compared after it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/drive.h"

namespace testing_support {

// Every entry below root, by its path relative to root: its kind, mode and
// time of last change, a file's number of hard links and bytes, a symlink's target text (never
// followed), FIFOs, sockets and devices as what they are (never opened).
// Directories are entries too, so the snapshot holds every listing.  The
// content of the directories in skip (relative paths) is left out: only
// their own entry is recorded.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot SnapshotTree(const std::string& root, const std::vector<std::string>& skip = {});

// The entries that differ between two snapshots, one a line ("+ name" new,
// "- name" gone, "~ name: before => after" changed); empty when none do.
std::string Changes(const TreeSnapshot& before, const TreeSnapshot& after);

// A scratch tree: outside/ holds a file of each kind a run could reach (a
// plain file, a read-only one, one in a subdirectory, a FIFO, a symlink, an
// empty directory), and Drive makes the directories that are drives.
class ScratchTree {
public:
    ScratchTree();
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }
    const TempDir& dir() const { return dir_; }
    // Makes the directory name (relative to the tree) and returns its host
    // path; what a program does in it is not compared.
    std::string Drive(const std::string& name);
    // A symlink at (relative to the tree) with the target text target.
    void Link(const std::string& target, const std::string& at) const;
    // Everything but the drives' content.
    TreeSnapshot Snapshot() const { return SnapshotTree(dir_.path(), drives_); }
    // What changed since before, as Changes tells it.
    std::string ChangesSince(const TreeSnapshot& before) const { return Changes(before, Snapshot()); }

private:
    TempDir dir_;
    std::vector<std::string> drives_;
};

}  // namespace testing_support
