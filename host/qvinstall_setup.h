// qvinstall's options and the simulated PC it runs the installer on, shared
// by its main and any front end that shows the machine.
//
// The directory qvinstall is started in is the disk the installer was
// started from: drive A:, current, with INSTALL.EXE in its root, so the
// product files are read from A:\.  --drive L=DIR maps hard disk L: (C to Z)
// to a host directory; a letter not mapped is a drive the PC does not have.
// Free space is the host file system's, in DOS's units.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "host/host_options.h"
#include "pc/sim/machine.h"

namespace qvinstall {

struct Options {
    std::vector<std::pair<char, std::string>> drives;  // letter (capital), host directory
    bool help = false;
    bool version = false;
    bool hidden = false;        // --hidden: list the host files DOS does not see, and end
    std::string bell = "both";  // --bell: both, sound or flash
};

// Exit statuses of the wrapper itself, beside the installer's 0-4.
constexpr int kInputEnded = 5;  // the input ended while the installer waited for a key
constexpr int kUsageError = 2;  // as other Linux tools: the arguments are not usable

inline const char* Usage() {
    return "Usage: qvinstall --drive L=DIR [--drive L=DIR]... [--bell KIND]\n"
           "       qvinstall [--drive L=DIR]... --hidden\n"
           "       qvinstall --help | --version\n"
           "Runs the Quorvex hard-disk installer INSTALL on a simulated PC.\n"
           "The current directory is drive A:, the disk INSTALL.EXE was started from;\n"
           "the product files are copied from there (A:\\).\n"
           "  --drive L=DIR  make DIR the hard disk L: (C to Z); at least one is needed,\n"
           "                 and more may be given. Letters not given are drives the PC\n"
           "                 does not have.\n"
           "  --bell KIND    how a refused key is told on the screen: both (the default:\n"
           "                 the bell and a flash of the screen), sound or flash.\n"
           "  --hidden       list the files of A: and the drives given (and of the\n"
           "                 directories below them) that the installer cannot see,\n"
           "                 and why, instead of running it (see README.md).\n"
           "  --help         show this text.  --version  show the version.\n"
           "Free space of a drive is that of the host file system, in DOS units.\n"
           "In a terminal the installer's screen is shown (80 x 25, or 80 x 24 with one\n"
           "row out of view; Esc then a digit is F1-F10) and its last screen stays when\n"
           "it ends. Elsewhere (output to a file or pipe, or a terminal that cannot show\n"
           "the screen, TERM=dumb) its text is written as it comes and keys are read\n"
           "from standard input (a new line is Enter, ESC is Esc, DEL or BS is\n"
           "Backspace). The exit status is the installer's: 0 complete, 1 memory,\n"
           "2 product file missing, 3 copy failed, 4 aborted; 2 also for a usage error,\n"
           "5 when the input ends while the installer waits for a key.\n";
}

// Parses the arguments after the program name; false with a message when
// they are not usable.
inline bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
    *options = Options();
    bool optionsEnd = false;  // after "--" nothing is an option
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnd || a.empty() || a[0] != '-') {
            *error = "unexpected argument '" + a + "' (INSTALL takes none; hard disks are given with --drive)";
            return false;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        if (a == "-h") {
            options->help = true;
            continue;
        }
        std::string value;
        host_options::Read read =
            host_options::TakeWrapperOption(args, &i, &options->help, &options->version, &options->bell,
                                            &options->hidden, "--drive", "--drive needs L=DIR", &value, error);
        if (read == host_options::Read::Failed) return false;
        if (read == host_options::Read::Done) continue;
        if (value.size() < 3 || value[1] != '=' || !std::isalpha(uint8_t(value[0]))) {
            *error = "--drive wants a drive letter, '=' and a directory, as in C=/tmp/disk: '" + value + "'";
            return false;
        }
        char letter = char(std::toupper(uint8_t(value[0])));
        if (letter < 'C' || letter > 'Z') {
            *error = std::string("drive ") + letter + ": cannot be mapped: hard disks are C: to Z: (A: is the start directory)";
            return false;
        }
        for (const auto& d : options->drives)
            if (d.first == letter) {
                *error = std::string("drive ") + letter + ": is given twice";
                return false;
            }
        std::string directory = value.substr(2);
        struct stat st;
        if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *error = "not a directory: '" + directory + "'";
            return false;
        }
        char full[PATH_MAX];
        if (realpath(directory.c_str(), full)) directory = full;
        options->drives.emplace_back(letter, directory);
    }
    return true;
}

// Sets up the machine for a run of InstallMain.
inline void SetUpMachine(sim::Machine& m, const std::string& startDirectory, const Options& options) {
    m.MapDrive('A', startDirectory);
    for (const auto& d : options.drives) m.MapDrive(d.first, d.second);
    m.SetCurrentDrive('A');
    m.SetProgram("A:\\INSTALL.EXE");
    m.consoleToScreen = true;
}

}  // namespace qvinstall
