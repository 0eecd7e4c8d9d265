// Giving the terminal back on every way out.
//
// While the program's screen is up the terminal is in the program's modes
// (raw input, the alternate screen, the key reporting asked for).  Whatever
// ends the run gives the shell its terminal back as it was: the normal end,
// exit(), a signal that ends the process (SIGTERM, SIGHUP, SIGQUIT, a crash,
// a stack overflow included), and a stop (SIGTSTP), after which SIGCONT
// brings the screen back.  The handlers write prepared bytes and restore the
// saved modes only: nothing that is not async-signal-safe.
#pragma once

#include <termios.h>

#include <string>

namespace term {
namespace restore {

// The terminal on `fd` is the program's from now on; `shellModes` are its
// modes as the shell had them, `bytes` what gives it back its normal state
// (sent before the modes are restored).
void Arm(int fd, const struct termios& shellModes, const std::string& bytes);
// The screen is left (the program ends, or stops itself): the handlers have
// nothing more to give back, until Rearm.
void Disarm();
void Rearm();
// Bytes sent before the others only while set (to undo a flash in progress).
void SetFirst(const std::string& bytes);
void ClearFirst();
// Writes the bytes and restores the modes now (async-signal-safe).
void RestoreNow();

// The handlers for the fatal signals, SIGTSTP, SIGCONT and SIGWINCH, on a
// stack of their own; installed before ncurses starts so that it leaves the
// signals alone.  A signal ignored when they are installed stays ignored.
void InstallHandlers();
void RemoveHandlers();
// SIGTSTP was ignored when the handlers came: a parent without job control,
// which could never continue the program.
bool StopIgnored();
// Stops the whole job as the terminal's Ctrl-Z would (the terminal given
// back first by the caller); returns once it is continued.
void StopJob();

// What came since the last look: a change of the window size, a SIGCONT
// after a stop by a signal.
bool TakeResized();
bool TakeContinued();
void NoteResized();

}  // namespace restore
}  // namespace term
