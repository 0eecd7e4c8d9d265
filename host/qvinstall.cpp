// qvinstall: the hard-disk installer on the simulated PC (see
// host/qvinstall_setup.h for the drives).  In a terminal it runs through the
// terminal front end: its screen is shown as the PC shows it, keys are the
// terminal's, and its last screen stays readable when it ends.  Otherwise
// (standard input or output not a terminal) the installer's console output
// is printed to standard output as it comes and keys are read from standard
// input; so it is on a terminal that cannot show the screen (TERM=dumb).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host/hidden_names.h"
#include "host/product_disk.h"
#include "host/qvinstall_setup.h"
#include "host/terminal_text.h"
#include "install/install.h"
#include "pc/sim/machine.h"
#if QUORVEX_TERMINAL
#include "pc/term/terminal.h"
#endif

namespace {

// Prints the console output and turns standard input into keys.
class StreamHost : public sim::Host {
public:
    explicit StreamHost(sim::Machine& m) : m_(m) {}

    bool Idle(sim::Wait what) override {
        Flush();
        if (what != sim::Wait::Key) return true;
        unsigned char c;
        for (;;) {
            ssize_t n = read(0, &c, 1);
            if (n <= 0) return false;
            // A CR LF pair is one Enter.
            bool pairedLf = c == '\n' && lastWasCr_;
            lastWasCr_ = c == '\r';
            if (!pairedLf) break;
        }
        if (c == '\n' || c == '\r') m_.QueueKey(0x1C, 0x0D);
        else if (c == 0x1B) m_.QueueKey(0x01, 0x1B);
        else if (c == 0x7F || c == 0x08) m_.QueueKey(0x0E, 0x08);
        else m_.QueueKeys(std::string(1, char(c)));
        return true;
    }

    // The console's bytes are printed once some KB have come (a copy of
    // thousands of files prints a line for each without waiting for a key),
    // so the console never holds more.
    void ConsoleWritten() override {
        if (m_.console.size() >= kConsoleRoom) Flush();
    }

    // Writes the console bytes and empties the console: on a terminal as
    // text (code page 437's glyphs), elsewhere the installer's bytes as they
    // are.
    void Flush() {
        if (m_.console.empty()) return;
#if QUORVEX_TERMINAL
        if (toTerminal_) {
            std::string text = term::ConsoleText(m_.console);
            std::fwrite(text.data(), 1, text.size(), stdout);
        } else
#endif
            std::fwrite(m_.console.data(), 1, m_.console.size(), stdout);
        std::fflush(stdout);
        m_.console.clear();
    }

private:
    static constexpr size_t kConsoleRoom = 8192;
    sim::Machine& m_;
    bool lastWasCr_ = false;
    bool toTerminal_ = isatty(1) != 0;
};

// INSTALL's status for a file missing from its disk ("Error: System file not
// found - ..."): the user started it away from the product disk, which is
// then told where to find.
constexpr int kMissingFile = 2;

void TellWhereTheDiskIs(const std::string& started, bool newLine) {
    std::string text = (newLine ? "\n" : "") + host_disk::WhereTheProductDiskIs("qvinstall", started);
    std::fputs(host_text::ForStandardError(text).c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    // A write beyond a file size limit is a failed write (EFBIG): INSTALL
    // reports it ("Error: Writing ...", status 3), no signal kills it.
    std::signal(SIGXFSZ, SIG_IGN);
#if QUORVEX_TERMINAL
    // Text for a terminal in its character set, the screen's and the
    // console's alike.
    term::PrepareLocale();
#endif
    qvinstall::Options options;
    std::string error;
    if (!qvinstall::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        host_text::TellWrongUse("qvinstall", error);
        return qvinstall::kUsageError;
    }
    if (options.help) {
        std::fputs(qvinstall::Usage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("qvinstall %s\n", QUORVEX_VERSION);
        return 0;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
        std::perror("qvinstall: current directory");
        return qvinstall::kUsageError;
    }
    if (options.hidden) {
        sim::Machine machine;
        qvinstall::SetUpMachine(machine, cwd, options);
        std::vector<char> drives{'A'};
        for (const auto& d : options.drives) drives.push_back(d.first);
        // Host names, whatever bytes they hold, reach a terminal escaped.
        if (!host_text::WriteStandardOutput(host_hidden::Listing(machine, drives, true))) {
            std::perror("qvinstall: standard output");
            return 1;
        }
        return 0;
    }
    if (options.drives.empty()) {
        std::fprintf(stderr,
                     "qvinstall: no hard disk to install to: give one with --drive L=DIR, as in "
                     "--drive C=/tmp/disk-c\nTry 'qvinstall --help'.\n");
        return qvinstall::kUsageError;
    }
    sim::Machine machine;
    qvinstall::SetUpMachine(machine, cwd, options);
    // An install looks at its source and target directories again at every
    // file it copies: their views are kept from the first look (where the
    // host gives inotify), so no listing of a large directory is ever read
    // again or held beside them.
    machine.keepDirectoryViews = true;
#if QUORVEX_TERMINAL
    // The screen where the terminal can show it; the stream otherwise.
    if (term::CanShowScreen(stdin, stdout, nullptr, &error)) {
        term::Options screen;
        screen.program = "qvinstall";
        screen.screenStays = true;
        screen.bell = term::BellKindNamed(options.bell);
        screen.interruptStatus = 4;  // as INSTALL's own abort
        screen.smallNote = "Ctrl-C leaves without installing.";
        int status = term::RunInTerminal(machine, [] { return InstallMain(); }, screen);
        if (status == kMissingFile) TellWhereTheDiskIs(cwd, false);
        return status < 0 ? qvinstall::kInputEnded : status;
    }
#endif
    StreamHost host(machine);
    machine.host = &host;
    int status = sim::Run([] { return InstallMain(); });
    host.Flush();
    machine.host = nullptr;
    if (status < 0) {
        std::fprintf(stderr, "\nqvinstall: the input ended while the installer waited for a key\n");
        return qvinstall::kInputEnded;
    }
    // INSTALL's message ends without a line break.
    if (status == kMissingFile) TellWhereTheDiskIs(cwd, true);
    return status;
}
