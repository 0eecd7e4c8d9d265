#include "memmap/kelvan.h"

int ProgramMain(int, const char* const*) { return KelvanMain(); }
