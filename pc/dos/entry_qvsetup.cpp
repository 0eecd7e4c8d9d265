#include "setup/startup.h"

int ProgramMain(int argc, const char* const* argv) { return QvSetupMain(argc, argv); }

// The exit status when the processor is older than an 80386 (see crt0.S).
extern "C" const unsigned char cpuRefusalStatus = 1;
