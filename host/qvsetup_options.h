// qvsetup's own options, read before the DOS program's command line: the
// wrapper's options begin with "--" and never reach QVSETUP; every other
// argument is QVSETUP's, passed on as typed.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/host_options.h"

namespace qvsetup {

struct Options {
    bool help = false;
    bool version = false;
    bool hidden = false;          // --hidden: list the host files DOS does not see, and end
    bool readOnly = false;        // --read-only: go on in a directory where nothing can be saved, unasked
    std::string directory;        // --directory: C:\ (empty: the current directory)
    std::string bell = "both";    // --bell: both, sound or flash
    std::vector<std::string> dos;  // QVSETUP's own arguments
};

// Exit statuses of the wrapper itself (QVSETUP ends with 0, or 1 after a
// fatal error).
constexpr int kUsageError = 2;
constexpr int kNoScreen = 3;  // no terminal that can show the screen; nothing was changed
constexpr int kWriteError = 1;  // the text printed could not be written (as QVSETUP's fatal error)
constexpr int kNotWritable = 4;  // nothing could be saved in the directory, and the user chose to stop

inline bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Parses the arguments after the program name; false with a message (for
// standard error, after "qvsetup: ") when they are not usable.
inline bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
    *options = Options();
    bool dosOnly = false;  // after "--" every argument is QVSETUP's
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (dosOnly || a.compare(0, 2, "--") != 0) {
            // A host directory named as Linux programs take it (qvsetup demo,
            // qvsetup /tmp/qv): say how.  An argument QVSETUP takes as it
            // stands (its switches B, F, H and ?) is passed on in any case.
            bool switchesOnly = a.find_first_not_of("/-BbFfHh?") == std::string::npos;
            bool path = !a.empty() && a[0] != '/' && a[0] != '-' && a.find('/') != std::string::npos;
            if (!dosOnly && !switchesOnly && (path || IsDirectory(a))) {
                *error = "'" + a + "' is not one of QVSETUP's switches (they begin with /, as in /H); " +
                         "to work in that directory use --directory " + a;
                return false;
            }
            options->dos.push_back(a);
            continue;
        }
        if (a == "--") {
            dosOnly = true;
            continue;
        }
        if (a == "--read-only") {
            options->readOnly = true;
            continue;
        }
        std::string value;
        host_options::Read read =
            host_options::TakeWrapperOption(args, &i, &options->help, &options->version, &options->bell,
                                            &options->hidden, "--directory", "--directory needs a directory", &value,
                                            error);
        if (read == host_options::Read::Failed) return false;
        if (read == host_options::Read::Done) continue;
        if (!IsDirectory(value)) {
            *error = "--directory: not a directory: '" + value + "'";
            return false;
        }
        char full[PATH_MAX];
        options->directory = realpath(value.c_str(), full) ? full : value;
    }
    return true;
}

inline const char* Usage() {
    return "Usage: qvsetup [--directory DIR] [--bell KIND] [--read-only] [QVSETUP's switches]\n"
           "       qvsetup [--directory DIR] --hidden\n"
           "       qvsetup --help | --version\n"
           "Runs the Quorvex setup utility QVSETUP on a simulated PC, its screen in this\n"
           "terminal.\n"
           "\n"
           "The directory (the current one, or DIR) is the PC's C:\\, where QVSETUP runs:\n"
           "it must hold the spooler QV.EXE, and QVSETUP keeps its files there (the main\n"
           "configuration, the spool files and the printer configurations *.DRV).\n"
           "  --directory DIR  work in DIR instead of the current directory.\n"
           "  --bell KIND      how a refused key is told: both (the default: the bell and\n"
           "                   a flash of the screen), sound or flash.\n"
           "  --read-only      where the directory (or its Quorvex.CFG) cannot be written,\n"
           "                   go on without asking: everything can be seen and edited,\n"
           "                   nothing can be saved.  Without it qvsetup says so before\n"
           "                   the first screen and asks: Enter goes on, any other key\n"
           "                   stops (status 4, nothing changed).\n"
           "  --hidden         list the files of the directory that QVSETUP cannot see,\n"
           "                   and why, instead of running it (see README.md).\n"
           "  --help           show this text.  --version  show the version.\n"
           "  --               every argument after it is QVSETUP's.\n"
           "Arguments not beginning with -- are QVSETUP's own switches (below), passed on\n"
           "as typed.\n"
           "\n"
           "Keys: F1 help, F10 accept, Esc to leave a screen. To leave QVSETUP: on the\n"
           "main screen Esc then Y ends without saving, Save & Exit saves. Where the\n"
           "terminal keeps F-keys for itself, type Esc then a digit: Esc then 1 is F1,\n"
           "... Esc then 9 is F9, Esc then 0 is F10 (the Esc waits ESCDELAY ms, 300 if\n"
           "unset, where the terminal does not report keys unambiguously).\n"
           "In the hot key editor Alt with a key is the terminal's Alt, and Ctrl-V then\n"
           "a key gives the key Ctrl (Ctrl-V h is Ctrl+H, Ctrl-V twice is Ctrl+V).\n"
           "Ctrl-Z suspends, Ctrl-L draws the screen again. The screen needs 80 x 25;\n"
           "80 x 24 shows it with one row out of view. In a smaller window Ctrl-C leaves\n"
           "without saving.\n"
           "\n"
           "Ctrl-C does nothing while QVSETUP runs, as on DOS (leave through its menu).\n"
           "\n"
           "Exit status: 0 done, 1 QVSETUP's fatal error (its message is shown) or its\n"
           "text could not be written, 2 a usage error, 3 no terminal that can show the\n"
           "screen (nothing was changed), 4 the directory cannot be written and the user\n"
           "chose to stop (nothing was changed).\n";
}

}  // namespace qvsetup
