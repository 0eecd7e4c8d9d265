// kelvan: the memory map utility on the simulated PC, reporting on a built-in
// sample PC or on a memory dump.
#include <cstdio>
#include <string>
#include <vector>

#include "host/kelvan_host.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out, err;
    int status = kelvan_host::Run(args, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return status;
}
