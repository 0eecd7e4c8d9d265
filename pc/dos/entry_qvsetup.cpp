#include "setup/startup.h"

int ProgramMain(int argc, const char* const* argv) { return QvSetupMain(argc, argv); }
