// The terminfo description of a terminal type, read into a terminal of its
// own so that nothing of ncurses' current one changes.
#include "pc/term/terminfo.h"

#include <curses.h>
#include <term.h>

namespace terminfo {

Probe ProbeType(const char* type, int fd) {
    TERMINAL* saved = cur_term;
    int error = 0;
    Probe result = Probe::Unknown;
    if (setupterm(const_cast<char*>(type), fd, &error) == OK) {
        char* cup = tigetstr(const_cast<char*>("cup"));
        result = cup != nullptr && cup != reinterpret_cast<char*>(-1) ? Probe::Usable : Probe::CannotPlaceCursor;
        del_curterm(cur_term);
    }
    set_curterm(saved);
    return result;
}

}  // namespace terminfo
