// qvsetup: the setup utility on the simulated PC, its screen in the terminal.
// The directory it works in (the current one, or --directory) is the current
// directory of drive C:, shown to the program as C:\.
#include <sys/stat.h>
#include <termios.h>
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

// Why nothing QVSETUP saves could be written in directory, or "" when a save
// can be: a save writes a journal and the file beside it (a new file for
// Quorvex.CFG or a NAME.DRV the first time), so the directory must take new
// entries; and an existing Quorvex.CFG (in any case) must be writable, as a
// save rewrites it in place and never replaces a read-only file.  The names
// are read through the machine that will run QVSETUP (drive C: mapped to the
// directory), so that its own calls need not read them again.
std::string WhyNothingCanBeSaved(const std::string& directory, const sim::Machine& machine) {
    if (::access(directory.c_str(), W_OK | X_OK) != 0)
        return directory + " cannot be written (" + std::strerror(errno) + ")";
    std::string why;
    for (const std::string& name : machine.HostNamesOf("C:\\QUORVEX.CFG")) {
        std::string path = directory + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (!(st.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0))
            why = path + " is read-only";
    }
    return why;
}

// Tells the user, before the first screen, that nothing can be saved, and
// asks whether to go on (Enter) or stop (any other key); --read-only goes on
// unasked.  True to go on.
bool GoOnWhereNothingCanBeSaved(const std::string& why, bool readOnly) {
    std::string line = "qvsetup: " + why + ": changes cannot be saved; ";
    line += readOnly ? "going on read-only (--read-only)\n" : "Enter goes on read-only, any other key stops: ";
    std::string shown = host_text::ForStandardOutput(line);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
    if (readOnly) return true;
    // One key, as typed: no echo, no Enter needed.
    struct termios saved;
    bool raw = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        struct termios modes = saved;
        modes.c_lflag &= tcflag_t(~(ICANON | ECHO));
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    unsigned char key = 0;
    ssize_t n;
    do n = ::read(STDIN_FILENO, &key, 1);
    while (n < 0 && errno == EINTR);
    if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    bool goOn = n == 1 && (key == '\r' || key == '\n');
    std::fputs(goOn ? "\n" : "\nqvsetup: stopped; nothing was changed\n", stdout);
    std::fflush(stdout);
    return goOn;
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
        // Host names, whatever bytes they hold, reach a terminal escaped.
        if (!host_text::WriteStandardOutput(host_hidden::Listing(machine, {'C'}, false))) {
            std::fprintf(stderr, "qvsetup: standard output: %s\n", std::strerror(errno));
            return qvsetup::kWriteError;
        }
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
    // A directory where nothing can be saved is told before any work is done
    // in it (QVSETUP itself, as on DOS, finds out only at Save & Exit).
    sim::Machine machine;
    machine.hostSync = true;
    machine.MapDrive('C', directory);
    std::string why = WhyNothingCanBeSaved(directory, machine);
    if (!why.empty() && !GoOnWhereNothingCanBeSaved(why, options.readOnly)) return qvsetup::kNotWritable;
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
