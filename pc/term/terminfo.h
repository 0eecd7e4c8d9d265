// The terminfo description of a terminal type, read without starting the
// screen.  (Apart from the front end's namespace: ncurses' term.h, which this
// needs, declares a `struct term` and a macro for every capability.)
#pragma once

namespace terminfo {

enum class Probe { Usable, Unknown, CannotPlaceCursor };

// What the description of terminal type `type` (on descriptor fd) allows.
Probe ProbeType(const char* type, int fd);

}  // namespace terminfo
