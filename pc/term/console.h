// Console text and the locale: the PC's code page 437 bytes as text in the
// terminal's character set.
#pragma once

#include <cstdio>
#include <string>

#include "pc/sim/machine.h"

namespace term {

// Chooses the character set for the terminal: the user's locale as it is
// (UTF-8 only where its codeset is UTF-8, see pc/term/codeset.h).
void PrepareLocale();

// Console output as text for the terminal: code page 437 in the locale's
// character set (see PrepareLocale; the screen's ASCII stand-ins for glyphs
// it lacks), with the bell, backspace, tab, line feed and carriage return
// kept as they are (the DOS console acts on them); every other control byte
// shows as its glyph.
std::string ConsoleText(const std::string& bytes);
// Writes console output to `out`: on a terminal as ConsoleText with a line
// break after a last line that lacks one (so that it does not run into the
// shell's prompt); elsewhere (a file, a pipe) the program's bytes as they are.
// False when they could not all be written (errno says why: a full disk, a
// file size limit).
bool WriteConsole(FILE* out, const std::string& bytes);
// The simulated screen as lines of text in the locale's character set,
// without trailing blanks and blank rows at the bottom.
std::string ScreenText(const sim::Machine& m);

}  // namespace term
