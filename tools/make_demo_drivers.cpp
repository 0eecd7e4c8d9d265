// Writes the sample printer configurations NAME.DRV into a directory (the
// demo directory by default):  make_demo_drivers [DIRECTORY]
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/demo_drivers.h"

// Builds each sample's record in memory and writes it to a directory that must already exist,
// replacing a file of the same name. The first failure, whether a style that Record rejects or a
// file that cannot be written, ends the run with status 1 and leaves earlier files in place.
int main(int argc, char** argv) {
    std::string directory = argc > 1 ? argv[1] : "demo";
    try {
        for (const demo_drivers::Sample& s : demo_drivers::Samples()) {
            std::string path = directory + "/" + s.name + ".DRV";
            std::string bytes = demo_drivers::Record(s);
            std::ofstream out(path, std::ios::binary);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
