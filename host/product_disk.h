// Where the DOS product disk is on this host, for the host programs to tell
// a user who started one elsewhere: beside the programs in a build tree
// (build/bin/qvinstall: build/dist), or in the installation's data
// directory (P/bin/qvinstall: P/share/quorvex/dist, /usr/share/quorvex/dist
// for the Debian package).
#pragma once

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace host_disk {

// The product disk's directory found from the running program's own place,
// or "" when there is none.
inline std::string ProductDiskDirectory() {
    char self[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string bin(self, size_t(n));
    bin = bin.substr(0, bin.rfind('/'));
    std::string top = bin.substr(0, bin.rfind('/'));
    for (const std::string& dist : {top + "/dist", top + "/share/quorvex/dist"}) {
        struct stat st;
        if (::stat((dist + "/INSTALL.EXE").c_str(), &st) == 0) return dist;
    }
    return "";
}

// What to tell when a program found its product files missing from the
// directory it was started in.
inline std::string WhereTheProductDiskIs(const std::string& program, const std::string& started) {
    std::string dist = ProductDiskDirectory();
    std::string text = program + ": " + started + " is the floppy A: of the run, and the product disk's files are not "
                                                  "there; start " + program + " in the product disk's directory";
    if (!dist.empty()) return text + ": cd " + dist + "\n";
    return text + " (build/dist in a build tree, share/quorvex/dist where it is installed, such as "
                  "/usr/share/quorvex/dist)\n";
}

}  // namespace host_disk
