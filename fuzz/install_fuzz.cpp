// Fuzz target: INSTALL's prompts, typed into with any keys.
//
// The installation disk A: holds the product files, or (now and then) the
// installer is started from C:\QV, where they are; the hard disks C: and D:
// are otherwise empty, each with a random free space or the host's.  The
// input is the keys typed at the drive and directory prompts: characters
// biased towards the ones paths are made of, Enter, Backspace, Esc and any
// (scan code, character) pair.  Every run must end in one of the exit codes
// of the dialogue (0 installed, 4 Esc) or wait for more keys, and nothing may
// be written outside drives C: and D:, nor anything changed in the source
// directory.  A complete run has every product file in the directory it
// reports, which is not the source.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "host/qvinstall_setup.h"
#include "install/install.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "install fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

const char* const kProductFiles[] = {"README.DOC", "QVSETUP.EXE", "QV.EXE",    "QV.QUE",
                                     "KELVAN.EXE", "COLLATE.EXE", "EPSON.DRV", "PRNTSCRN.SPL"};

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void QueueKeys(sim::Machine& m, fuzzing::Input& in) {
    static const char kPathCharacters[] = "\\QVqv:.*?/ABCDcd019_-~ ";
    while (!in.empty()) {
        uint8_t op = in.Byte();
        switch (op % 8) {
            case 0:
            case 1:
            case 2: {
                char c = kPathCharacters[in.Byte() % (sizeof kPathCharacters - 1)];
                m.QueueKeys(std::string(1, c));
                break;
            }
            case 3: m.QueueKeys(std::string(1, char(0x20 + in.Byte() % 0x60))); break;
            case 4: m.QueueKey(28, 13); break;                       // Enter
            case 5: m.QueueKey(14, 8); break;                        // Backspace
            case 6: if (in.Byte() < 8) m.QueueKey(1, 27); break;     // Esc, now and then
            default: m.QueueKey(in.Byte(), in.Byte()); break;        // any key
        }
    }
    m.QueueKey(28, 13);
    m.QueueKey(28, 13);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Input in(data, size);
    testing_support::TempDir root;
    for (const char* drive : {"A", "C", "D"}) root.MakeDirectory(drive);
    std::string a = root / "A", c = root / "C", d = root / "D";
    uint8_t space = in.Byte();
    bool fromHardDisk = (space & 0x0C) == 0x0C;
    std::string source = fromHardDisk ? c + "/QV" : a;
    if (fromHardDisk) root.MakeDirectory("C/QV");
    for (const char* name : kProductFiles)
        testing_support::WriteFile(source + "/" + name, std::string(name) + " content");

    sim::Machine m;
    qvinstall::Options options;
    options.drives = {{'C', c}, {'D', d}};
    qvinstall::SetUpMachine(m, a, options);
    std::string startDirectory = fromHardDisk && (space & 0x10) ? "QV" : "";
    if (fromHardDisk) {
        m.SetProgram("C:\\QV\\INSTALL.EXE");
        m.SetCurrentDrive('C');
        m.SetCurrentDirectory('C', startDirectory);
    }
    if (space & 1) m.SetDiskSpace('C', {uint16_t(in.Word() | 1), in.Word(), 512, 0xFFFF});
    if (space & 2) m.SetDiskSpace('D', {in.Word(), in.Word(), in.Word(), in.Word()});
    QueueKeys(m, in);

    CopyBuffer = 0;
    directoryExisted = false;
    int status = sim::Run([] { return InstallMain(); });
    if (status != 0 && status != 4 && status != -1) Fail("unexpected exit status", std::to_string(status) + "\n" + m.console);

    // Nothing beside the three drives, nothing new or changed in the source.
    std::vector<std::string> top = Entries(root.path());
    if (top.size() != 3) Fail("something was written beside the drives");
    // (The target may be a new directory inside it.)
    size_t files = 0;
    for (const std::string& name : Entries(source))
        if (!IsDirectory(source + "/" + name)) ++files;
    if (files != sizeof kProductFiles / sizeof *kProductFiles) Fail("files were added to the source directory");
    for (const char* name : kProductFiles)
        if (testing_support::ReadFile(source + "/" + name) != std::string(name) + " content")
            Fail("a file of the source changed", name);

    if (status == 0) {
        // targetPath names the directory the files went to, with its '\'.
        std::string target(targetPath, targetLength);
        // The run ends in that directory: a relative target (C:QV) is
        // resolved from where the run began.
        m.SetCurrentDirectory(target[0], target[0] == 'C' ? startDirectory : "");
        std::string host = m.HostPath(target.substr(0, target.size() - 1));
        if (host.empty()) Fail("the target does not name a directory", target);
        if (host.compare(0, c.size(), c) != 0 && host.compare(0, d.size(), d) != 0)
            Fail("the target lies outside the hard disks", target + " " + host);
        if (host == source) Fail("the files were copied onto themselves", target);
        for (const char* name : kProductFiles)
            if (testing_support::ReadFile(host + "/" + name) != std::string(name) + " content")
                Fail("a product file is missing from the target", name);
    }
    return 0;
}
