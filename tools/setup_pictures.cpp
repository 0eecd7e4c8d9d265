// setup_pictures: the README's pictures of QVSETUP (see tools/pictures.h):
// the main screen, and the printer configuration screen of LASERPCL.
#include "setup/startup.h"
#include "tools/pictures.h"

int main(int argc, char** argv) {
    return pictures::Main(argc, argv, "setup_pictures", 2, [](const std::string& demo, const std::string&) {
        sim::Machine m;
        m.MapDrive('C', demo);
        m.SetCurrentDrive('C');
        m.SetProgram("C:\\QVSETUP.EXE");
        static const char* args[] = {"QVSETUP"};
        return pictures::RunScript(m,
                                   {
                                       {"main_screen", pictures::Text("p", false)},
                                       {"", pictures::Text("LASERPCL", true)},
                                       {"printer_screen", {}},
                                   },
                                   [] { return QvSetupMain(1, args); });
    });
}
