// kelvan: the memory map utility on the simulated PC, reporting on a built-in
// sample PC or on a memory dump.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/kelvan_host.h"
#include "host/terminal_text.h"

int main(int argc, char** argv) {
    // A write beyond a file size limit is a failed write (EFBIG), reported
    // below, not a signal that kills the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    kelvan_host::Console console;
    console.errIsTerminal = isatty(STDERR_FILENO) == 1;
    // The report in the locale's character set, on a terminal, in a pipe or
    // in a file alike, as other tools write theirs.
    console.utf8 = host_text::LocaleIsUtf8();
    console.localeText = true;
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
