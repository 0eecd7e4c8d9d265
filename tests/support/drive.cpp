/*
 * Gives tests a scratch directory on the host and small probes for what a program left behind.
 * TempDir makes its directory on construction, builds every path from it, passes file access to
 * the free functions ReadFile, WriteFile and FileExists, and deletes the tree on destruction.
 * ReadThroughDos and FoundNames look at the same kind of files from the other side, through the
 * simulated DOS calls. RunShell and InotifyInstances ask the host itself.
 */
#include "tests/support/drive.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "pc/pc.h"
#include "pc/sim/machine.h"

namespace testing_support {

// A program run that ends with file handles open fails the test that ran it
// (a test that means to leave one open sets its own check).
static const bool handleCheck = [] {
    // Registered while static objects are initialized, so it needs no call from a test; the bool
    // exists only to run the lambda.
    sim::Machine::SetHandlesLeftCheck([](const std::vector<std::string>& open) {
        std::string list;
        for (const auto& p : open) list += " " + p;
        ADD_FAILURE() << "the program ended with " << open.size() << " file handle(s) open:" << list;
    });
    return true;
}();

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/quorvex-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy of the
    // template.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

static void RemoveTree(const std::string& p) {
    if (DIR* d = opendir(p.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            std::string full = p + "/" + n;
            struct stat st;
            // lstat does not follow links: a symlink to a directory is unlinked itself, and what
            // it points to outside the tree is left alone.
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveTree(full);
            else unlink(full.c_str());
        }
        closedir(d);
    }
    rmdir(p.c_str());
}

TempDir::~TempDir() { RemoveTree(path_); }

void TempDir::Write(const std::string& name, const std::string& bytes) const { WriteFile(*this / name, bytes); }
void TempDir::Write(const std::string& name, size_t size, uint8_t fill) const {
    WriteFile(*this / name, std::string(size, char(fill)));
}
std::string TempDir::Read(const std::string& name) const { return ReadFile(*this / name); }
bool TempDir::Exists(const std::string& name) const { return FileExists(*this / name); }
void TempDir::MakeDirectory(const std::string& name) const { mkdir((*this / name).c_str(), 0755); }

std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    // readdir gives no particular order, so sorting is what lets a test compare the list with a
    // fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p);
    std::ostringstream s;
    // An empty file sets the fail bit on s here, but str() still returns the empty string.
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

bool FileExists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

std::string ReadThroughDos(const char* path) {
    pc::DosResult h = pc::DosOpen(path, 0);
    if (!h.ok) return "error " + std::to_string(h.value);
    char buffer[64];
    // A single read; a failed one returns an empty string, just as an empty file does.
    pc::DosResult n = pc::DosRead(h.value, buffer, sizeof buffer);
    pc::DosClose(h.value);
    return std::string(buffer, n.ok ? n.value : 0);
}

std::vector<std::string> FoundNames(const std::string& pattern, uint16_t attributes) {
    uint8_t dta[pc::kFindDataSize] = {};
    pc::DosSetFindData(dta);
    std::vector<std::string> names;
    // Each successful call refills dta, so the name is copied out before the next search step.
    for (pc::DosResult r = pc::DosFindFirst(pattern.c_str(), attributes); r.ok; r = pc::DosFindNext())
        names.push_back(reinterpret_cast<char*>(dta + pc::kFindName));
    return names;
}

int RunShell(const std::string& command, std::string* output) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    int status = pclose(p);
    // A command that exits with 3 gives 3; one killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int InotifyInstances() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        char target[256];
        // readlinkat adds no terminator, hence the byte kept free for it. The entries "." and ".."
        // are not links, so they fail here and are skipped.
        ssize_t len = readlinkat(dirfd(d), e->d_name, target, sizeof target - 1);
        if (len <= 0) continue;
        target[len] = 0;
        if (std::string(target) == "anon_inode:inotify") ++n;
    }
    closedir(d);
    return n;
}

}  // namespace testing_support
