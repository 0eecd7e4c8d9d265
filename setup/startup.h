// The entry of the setup utility: command line, start-up and fatal errors.
#pragma once

#include <stdint.h>

// Ends the program: clears the screen, prints "\n", BEL, "Error: " and message
// n of the table, shows the underline cursor, exit status 1.
[[noreturn]] void FatalError(int16_t n);
extern const char* const kFatalMessages[11];

// Returns only when QV.EXE is here and the current path has at most kMaxSpoolerPathLength characters.
void CheckSpoolerDirectory();

// Reads the switches; returns false when the program is to end (help text or
// an invalid switch, both with status 0).
bool ReadCommandLine(int argc, const char* const* argv);

// Writes a NUL-terminated text to standard output.
void PrintConsole(const char* text);

// The whole run; returns the exit status.
int QvSetupMain(int argc, const char* const* argv);
