// qvinstall: the hard-disk installer on the simulated PC (see
// host/qvinstall_setup.h for the drives).  In a terminal it runs through the
// terminal front end: its screen is shown as the PC shows it, keys are the
// terminal's, and its last screen stays readable when it ends.  Otherwise
// (standard input or output not a terminal) the installer's console output
// is printed to standard output as it comes and keys are read from standard
// input.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/qvinstall_setup.h"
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

    // Writes the console bytes not yet shown: control characters as they
    // are, the rest as the glyphs of code page 437.
    void Flush() {
        std::string out;
        for (; shown_ < m_.console.size(); ++shown_) {
            uint8_t b = uint8_t(m_.console[shown_]);
            if (b == 7 || b == 8 || b == 10 || b == 13) out += char(b);
            else out += sim::Cp437ToUtf8(b);
        }
        if (!out.empty()) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fflush(stdout);
        }
    }

private:
    sim::Machine& m_;
    size_t shown_ = 0;
    bool lastWasCr_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    qvinstall::Options options;
    std::string error;
    if (!qvinstall::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        std::fprintf(stderr, "qvinstall: %s\n", error.c_str());
        return 64;
    }
    if (options.help) {
        std::fputs(qvinstall::Usage(), stdout);
        return 0;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
        std::perror("qvinstall: current directory");
        return 64;
    }
    sim::Machine machine;
    qvinstall::SetUpMachine(machine, cwd, options);
#if QUORVEX_TERMINAL
    if (isatty(0) && isatty(1)) {
        term::Options screen;
        screen.program = "qvinstall";
        screen.screenStays = true;
        int status = term::RunInTerminal(machine, [] { return InstallMain(); }, screen);
        return status < 0 ? 5 : status;
    }
#endif
    StreamHost host(machine);
    machine.host = &host;
    int status = sim::Run([] { return InstallMain(); });
    host.Flush();
    machine.host = nullptr;
    if (status < 0) {
        std::fprintf(stderr, "\nqvinstall: the input ended while the installer waited for a key\n");
        return 5;
    }
    return status;
}
