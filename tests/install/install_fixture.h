// The installer on the simulated PC: the installation disk (drive A:, the
// installer in its root, current) with a complete set of product files, and
// hard disks C: and D: in temporary host directories.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/qvinstall_setup.h"
#include "install/install.h"
#include "pc/pc.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"
#include "tests/support/screen.h"

namespace install_test {

// The product files as written to the installation disk: name and content.
struct ProductFile {
    const char* name;
    std::string content;
};

inline std::vector<ProductFile> ProductFiles() {
    return {
        {"README.DOC", "Read me first.\r\n"},
        {"QVSETUP.EXE", std::string("MZ setup\0\x01\x02\xFF", 12)},
        {"QV.EXE", "MZ spooler"},
        {"QV.QUE", std::string(40, '\0')},
        {"KELVAN.EXE", "MZ memory map"},
        {"COLLATE.EXE", "MZ collate"},
        {"EPSON.DRV", std::string(1613, 'E')},
        {"LASERJET.DRV", std::string(1613, 'L')},
        {"PRNTSCRN.SPL", ""},
    };
}

// The names in a host directory, sorted.
inline std::vector<std::string> ListOf(const std::string& hostDirectory) {
    std::vector<std::string> names;
    if (DIR* d = opendir(hostDirectory.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class InstallTest : public ::testing::Test {
protected:
    testing_support::TempDir a, c, d;
    sim::Machine m;

    InstallTest() {
        qvinstall::Options options;
        options.drives = {{'C', c.path()}, {'D', d.path()}};
        qvinstall::SetUpMachine(m, a.path(), options);
        for (const auto& f : ProductFiles()) a.Write(f.name, f.content);
        CopyBuffer = 0;
        directoryExisted = false;
    }

    int RunInstall() { return sim::Run([] { return InstallMain(); }); }

    // Sum of the sizes that the free-space check compares with.
    uint32_t ProductBytes() const {
        uint32_t total = 0;
        for (const auto& f : ProductFiles())
            if (std::string(f.name) != "PRNTSCRN.SPL") total += uint32_t(a.Read(f.name).size());
        return total;
    }

    std::string Screen() const { return testing_support::ScreenText(m); }
    std::string Row(int r) const { return testing_support::Trimmed(testing_support::ScreenRow(m, r)); }
    bool ScreenHas(const std::string& text) const { return Screen().find(text) != std::string::npos; }
    int Count(const std::string& text) const {
        int n = 0;
        for (size_t at = m.console.find(text); at != std::string::npos; at = m.console.find(text, at + 1)) ++n;
        return n;
    }
    bool ConsoleEndsWith(const std::string& tail) const {
        return m.console.size() >= tail.size() && m.console.compare(m.console.size() - tail.size(), tail.size(), tail) == 0;
    }

    // True when no block of the arena other than the program's own belongs
    // to the program: the copy buffer has been given back.
    bool BufferGivenBack() const {
        uint16_t seg = m.firstMcb();
        for (int guard = 0; guard < 100; ++guard) {
            uint8_t sig = m.Read8(seg, 0);
            if (sig != 'M' && sig != 'Z') return false;
            // The program's own blocks are its PSP block and its environment.
            bool own = seg + 1 == m.psp() || seg + 1 == m.Read16(m.psp(), 0x2C);
            if (m.Read16(seg, 1) == m.psp() && !own) return false;
            if (sig == 'Z') return true;
            seg = uint16_t(seg + m.Read16(seg, 3) + 1);
        }
        return false;
    }

    // Every product file arrived in the host directory, byte for byte.
    void ExpectInstalled(const std::string& hostDirectory) const {
        for (const auto& f : ProductFiles()) {
            std::string p = hostDirectory + "/" + f.name;
            ASSERT_TRUE(testing_support::FileExists(p)) << f.name;
            EXPECT_EQ(testing_support::ReadFile(p), a.Read(f.name)) << f.name;
        }
    }
};

}  // namespace install_test
