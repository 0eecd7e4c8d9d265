// kelvan: the memory map utility on the simulated PC, reporting on a built-in
// sample PC or on a memory dump.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/kelvan_host.h"

int main(int argc, char** argv) {
    // A write beyond a file size limit is a failed write (EFBIG), reported
    // below, not a signal that kills the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    kelvan_host::Console console;
    console.outIsTerminal = isatty(STDOUT_FILENO) == 1;
    console.errIsTerminal = isatty(STDERR_FILENO) == 1;
    std::setlocale(LC_CTYPE, "");
    console.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::string out, err;
    int status = kelvan_host::Run(args, out, err, console);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // A report that did not reach its file is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        err += std::string("kelvan: standard output: ") + std::strerror(errno) + "\n";
        status = 2;
    }
    std::fwrite(err.data(), 1, err.size(), stderr);
    return status;
}
