// qvdrv: printer configurations (NAME.DRV) and the main configuration
// (Quorvex.CFG) as text, and back.
//
//   qvdrv [--ledgerly] dump FILE         the text of FILE on standard output
//   qvdrv [--ledgerly] build TEXT FILE   FILE from the text (TEXT "-": standard input)
//
// Exit status 0; 1 when a text is refused or a file is not a record or cannot
// be read or written (nothing is written then); 2 for a wrong use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/qvdrv_text.h"

#ifndef QUORVEX_VERSION
#define QUORVEX_VERSION "unknown"
#endif

namespace {

const char kUsage[] =
    "Usage: qvdrv [--ledgerly] dump FILE\n"
    "       qvdrv [--ledgerly] build TEXT FILE\n"
    "       qvdrv --help | --version\n"
    "\n"
    "Shows a printer configuration (NAME.DRV) or the main configuration (Quorvex.CFG)\n"
    "as a text a person can read and edit, and writes the exact bytes back from it.\n"
    "\n"
    "  dump FILE         write the text of FILE to standard output\n"
    "  build TEXT FILE   write FILE from the text TEXT (\"-\": standard input);\n"
    "                    a text with a fault is refused and FILE is left as it was\n"
    "  --ledgerly        escape sequences in the Ledgerly notation (dump), or the\n"
    "                    notation of a text that does not name its own (build);\n"
    "                    otherwise the 1-2-3 notation\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 done, 1 a refused text or a file that is not a record or cannot\n"
    "be read or written, 2 a wrong use.\n";

std::string Reason() { return std::strerror(errno); }

bool ReadAll(const std::string& path, std::vector<uint8_t>* bytes, std::string* err) {
    FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        *err = "qvdrv: " + path + ": " + Reason() + "\n";
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    bool ok = !std::ferror(f);
    if (!ok) *err = "qvdrv: " + path + ": " + Reason() + "\n";
    if (f != stdin) std::fclose(f);
    return ok;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Writes bytes as the whole content of path, or leaves path as it was: the
// bytes go to a new file beside it, with its permission bits (and owner, when
// that may be kept), which is read back and then renamed over it.  A symbolic
// link keeps pointing at the file it names.
bool SafeSave(const std::string& path, const std::vector<uint8_t>& bytes, std::string* err) {
    std::string target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) {
            *err = "qvdrv: " + path + ": " + Reason() + "\n";
            return false;
        }
        target = resolved;
    }
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        *err = "qvdrv: " + path + ": not a regular file\n";
        return false;
    }
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = (slash == std::string::npos ? "" : dir) + "." + base + ".qvdrv-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        *err = "qvdrv: " + path + ": cannot write beside it: " + Reason() + "\n";
        return false;
    }
    temp = name.data();
    bool ok = WriteAll(fd, bytes);
    if (ok && exists) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, uid_t(-1), st.st_gid);
    }
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    std::vector<uint8_t> back;
    std::string ignored;
    ok = ok && ReadAll(temp, &back, &ignored) && back == bytes;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        *err = "qvdrv: " + path + ": " + Reason() + "\n";
        ::unlink(temp.c_str());
        return false;
    }
    int d = ::open(dir.c_str(), O_RDONLY);
    if (d >= 0) {
        (void)::fsync(d);
        ::close(d);
    }
    return true;
}

int Dump(const std::string& file, bool ledgerly, std::string* out, std::string* err) {
    std::vector<uint8_t> bytes;
    if (!ReadAll(file, &bytes, err)) return 1;
    if (!qvdrv::IsRecordSize(bytes.size())) {
        *err = "qvdrv: " + file + ": " + std::to_string(bytes.size()) +
               " bytes: neither a main configuration (186 bytes) nor a printer configuration (1613 bytes or more)\n";
        return 1;
    }
    *out = qvdrv::Dump(bytes, ledgerly);
    return 0;
}

int Build(const std::string& textFile, const std::string& file, bool ledgerly, std::string* err) {
    std::vector<uint8_t> raw;
    if (!ReadAll(textFile, &raw, err)) return 1;
    std::string text(raw.begin(), raw.end());
    std::vector<uint8_t> bytes;
    std::vector<qvdrv::Fault> faults;
    if (!qvdrv::Build(text, ledgerly, &bytes, &faults)) {
        for (const auto& f : faults)
            *err += textFile + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + f.message + "\n";
        return 1;
    }
    // What is written must come back from its own text.
    std::vector<uint8_t> again;
    if (!qvdrv::Build(qvdrv::Dump(bytes, false), false, &again, &faults) || again != bytes) {
        *err = "qvdrv: " + textFile + ": the record built does not read back the same; " + file + " not written\n";
        return 1;
    }
    return SafeSave(file, bytes, err) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A write beyond a file size limit is a failed write (EFBIG), reported
    // as a file that cannot be written, not a signal that kills qvdrv.
    std::signal(SIGXFSZ, SIG_IGN);
    bool ledgerly = false;
    std::vector<std::string> words;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--ledgerly") {
            ledgerly = true;
        } else if (options && (a == "--help" || a == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (options && a == "--version") {
            std::puts("qvdrv " QUORVEX_VERSION);
            return 0;
        } else if (options && a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "qvdrv: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            words.push_back(a);
        }
    }
    std::string out, err;
    int status;
    if (words.size() == 2 && words[0] == "dump") {
        status = Dump(words[1], ledgerly, &out, &err);
    } else if (words.size() == 3 && words[0] == "build") {
        status = Build(words[1], words[2], ledgerly, &err);
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }
    bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    written = std::fflush(stdout) == 0 && written && !std::ferror(stdout);
    if (!written) {
        err += std::string("qvdrv: standard output: ") + std::strerror(errno) + "\n";
        if (status == 0) status = 1;
    }
    std::fputs(err.c_str(), stderr);
    return status;
}
