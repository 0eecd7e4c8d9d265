// Test helpers for the simulated drives: temporary host directories and
// whole-file reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A fresh host directory, removed with its content at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const;
    void Write(const std::string& name, size_t size, uint8_t fill) const;
    std::string Read(const std::string& name) const;  // throws when missing
    bool Exists(const std::string& name) const;
    void MakeDirectory(const std::string& name) const;
    std::vector<std::string> List() const;  // names, sorted

private:
    std::string path_;
};

std::string ReadFile(const std::string& hostPath);
void WriteFile(const std::string& hostPath, const std::string& bytes);
bool FileExists(const std::string& hostPath);

// The names DOS's find first/next gives for a pattern, in order.
std::vector<std::string> FoundNames(const std::string& pattern, uint16_t attributes);

// The first bytes (up to 64) of a file opened and read through DOS, or
// "error N" with DOS's error code when it does not open.
std::string ReadThroughDos(const char* path);

// Runs a shell command, its standard output appended to *output; its exit
// status (-1 when it did not end normally).
int RunShell(const std::string& command, std::string* output);

// How many inotify instances this process holds (-1 without /proc).
int InotifyInstances();

}  // namespace testing_support
