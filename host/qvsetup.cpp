// qvsetup: the setup utility on the simulated PC, its screen in the terminal.
// The directory it works in (the current one, or --directory) is the current
// directory of drive C:, shown to the program as C:\.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "host/hidden_names.h"
#include "host/qvsetup_options.h"
#include "host/terminal_text.h"
#include "pc/sim/machine.h"
#include "setup/startup.h"
#if QUORVEX_TERMINAL
#include "pc/term/terminal.h"
#endif

namespace {

struct Arguments {
    explicit Arguments(const std::vector<std::string>& dos) : strings(dos) {
        pointers.push_back("QVSETUP");
        for (auto& a : strings) pointers.push_back(a.c_str());
    }
    int count() const { return int(pointers.size()); }
    std::vector<std::string> strings;
    std::vector<const char*> pointers;
};

// Whether QVSETUP's command line lets it go on to its screen, rather than
// end with its help text or a switch it refuses (which need no terminal).
bool GoesOnToTheScreen(const Arguments& args) {
    sim::Machine probe;
    return sim::Run([&] { return ReadCommandLine(args.count(), args.pointers.data()) ? 1 : 0; }) == 1;
}

// Runs QVSETUP where it only prints, and writes what it printed.
int RunPrinting(const std::string& directory, const Arguments& args) {
    sim::Machine machine;
    machine.MapDrive('C', directory);
    machine.SetCurrentDrive('C');
    machine.SetProgram("C:\\QVSETUP.EXE");
    machine.SetArguments(args.strings);
    int status = sim::Run([&] { return QvSetupMain(args.count(), args.pointers.data()); });
#if QUORVEX_TERMINAL
    bool written = term::WriteConsole(stdout, machine.console);
#else
    bool written = std::fwrite(machine.console.data(), 1, machine.console.size(), stdout) == machine.console.size();
    written = std::fflush(stdout) == 0 && written;
#endif
    if (!written) {
        // The text did not arrive (a full disk, a file size limit, a closed
        // output): a failure, not a success.
        std::fprintf(stderr, "qvsetup: standard output: %s\n", std::strerror(errno));
        return qvsetup::kWriteError;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A write beyond a file size limit is a failed write (EFBIG), which the
    // program reports, not a signal that kills it.
    std::signal(SIGXFSZ, SIG_IGN);
#if QUORVEX_TERMINAL
    // Text for a terminal in its character set, the screen's and the
    // console's alike.
    term::PrepareLocale();
#endif
    qvsetup::Options options;
    std::string error;
    if (!qvsetup::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        host_text::TellWrongUse("qvsetup", error);
        return qvsetup::kUsageError;
    }
    if (options.version) {
        std::printf("qvsetup %s\n", QUORVEX_VERSION);
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "qvsetup: standard output: %s\n", std::strerror(errno));
            return qvsetup::kWriteError;
        }
        return 0;
    }
    std::string directory = options.directory;
    if (directory.empty()) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) {
            std::perror("qvsetup: current directory");
            return qvsetup::kUsageError;
        }
        directory = cwd;
    }
    if (options.help) {
        std::fputs(qvsetup::Usage(), stdout);
        std::fputs("\nQVSETUP's own help (qvsetup /H):\n", stdout);
        return RunPrinting(directory, Arguments({"/H"}));
    }
    if (options.hidden) {
        sim::Machine machine;
        machine.MapDrive('C', directory);
        std::fputs(host_hidden::Listing(machine, {'C'}, false).c_str(), stdout);
        return 0;
    }
    Arguments args(options.dos);
    if (!GoesOnToTheScreen(args)) return RunPrinting(directory, args);
#if QUORVEX_TERMINAL
    // The terminal is judged before QVSETUP touches any file.
    if (!term::CanShowScreen(stdin, stdout, nullptr, &error)) {
        std::fputs(host_text::ForStandardError("qvsetup: cannot show the setup screen: " + error +
                                               " (nothing was changed)\n").c_str(), stderr);
        return qvsetup::kNoScreen;
    }
    sim::Machine machine;
    machine.hostSync = true;
    machine.MapDrive('C', directory);
    machine.SetCurrentDrive('C');
    machine.SetProgram("C:\\QVSETUP.EXE");
    machine.SetArguments(args.strings);
    term::Options screen;
    screen.program = "qvsetup";
    screen.bell = term::BellKindNamed(options.bell);
    int status = term::RunInTerminal(machine, [&] { return QvSetupMain(args.count(), args.pointers.data()); }, screen);
    return status < 0 ? qvsetup::kNoScreen : status;
#else
    return RunPrinting(directory, args);
#endif
}
