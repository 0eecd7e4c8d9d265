// install_pictures: the README's picture of INSTALL's first screen (see
// tools/pictures.h), started from a copy of the product disk as A:, with an
// empty hard disk C:.
#include <filesystem>

#include "install/install.h"
#include "tools/pictures.h"

int main(int argc, char** argv) {
    return pictures::Main(argc, argv, "install_pictures", 1, [](const std::string& floppy, const std::string& scratch) {
        std::string disk = scratch + "/c";
        std::filesystem::create_directories(disk);
        sim::Machine m;
        m.MapDrive('A', floppy);
        m.MapDrive('C', disk);
        m.SetCurrentDrive('A');
        m.SetProgram("A:\\INSTALL.EXE");
        m.consoleToScreen = true;
        return pictures::RunScript(m, {{"install_screen", {}}}, [] { return InstallMain(); });
    });
}
