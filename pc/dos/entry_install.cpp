/*
 * Starts InstallMain, ignoring the command line, and returns its result.
 */
#include "install/install.h"

int ProgramMain(int, const char* const*) { return InstallMain(); }
