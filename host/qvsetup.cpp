// qvsetup: the setup utility on the simulated PC, its screen in the terminal.
// The directory it is started in is the current directory of drive C:, shown
// to the program as C:\.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/sim/machine.h"
#include "setup/startup.h"
#if QUORVEX_TERMINAL
#include "pc/term/terminal.h"
#endif

int main(int argc, char** argv) {
    sim::Machine machine;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
        std::perror("qvsetup: current directory");
        return 2;
    }
    machine.MapDrive('C', cwd);
    machine.SetCurrentDrive('C');
    machine.SetProgram("C:\\QVSETUP.EXE");
    std::vector<std::string> args(argv + 1, argv + argc);
    machine.SetArguments(args);
    std::vector<const char*> argp;
    argp.push_back("QVSETUP");
    for (auto& a : args) argp.push_back(a.c_str());
    auto entry = [&] { return QvSetupMain(int(argp.size()), argp.data()); };
#if QUORVEX_TERMINAL
    term::Options options;
    options.program = "qvsetup";
    int status = term::RunInTerminal(machine, entry, options);
#else
    int status = sim::Run(entry);
    std::fwrite(machine.console.data(), 1, machine.console.size(), stdout);
#endif
    return status < 0 ? 1 : status;
}
