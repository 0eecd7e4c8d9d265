#include "memmap/kelvan.h"

int ProgramMain(int, const char* const*) { return KelvanMain(); }

// The exit status when the processor is older than an 80386 (see crt0.S).
extern "C" const unsigned char cpuRefusalStatus = 0;
