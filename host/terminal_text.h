// Messages of the host programs on a terminal.  A message can carry bytes
// from outside (a file name, a word of a text being read), and a terminal
// takes some bytes as commands: the C0 controls and DEL, and the C1 controls
// (80h-9Fh; in UTF-8 the characters U+0080-U+009F, which a terminal such as
// xterm also obeys: U+009B is a CSI).  TerminalText writes each of them as
// \xNN, and in UTF-8 also every byte that is not part of a well-formed
// character; everything else stays as it is, since a host name is in the
// terminal's own character set.  Only the line feed passes.  It is the one
// escaping path (pc/term/codeset.h), which the terminal front end uses too.
#pragma once

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/term/codeset.h"

namespace host_text {

// The length of the well-formed UTF-8 character at text[i] (1 to 4), or 0.
inline size_t Utf8Length(const std::string& text, size_t i) { return term::Utf8Length(text, i); }

inline std::string TerminalText(const std::string& message, bool utf8) { return term::TerminalText(message, utf8); }

// Whether the user's locale (the environment's, whatever the program has set)
// is UTF-8: the one decision of every host program's character set.
inline bool LocaleIsUtf8() { return term::UserCodesetIsUtf8(); }

// A text as it goes to the descriptor fd: for a terminal, TerminalText in
// the locale's character set; redirected (a pipe, a file), the bytes as
// they are.  Every host program prints a name or a byte from outside (a
// file name, a word of a text, a listing of host names) through this.
inline std::string ForDescriptor(int fd, const std::string& text) {
    return ::isatty(fd) == 1 ? TerminalText(text, LocaleIsUtf8()) : text;
}
inline std::string ForStandardError(const std::string& message) { return ForDescriptor(STDERR_FILENO, message); }
inline std::string ForStandardOutput(const std::string& text) { return ForDescriptor(STDOUT_FILENO, text); }

// Writes text to standard output as ForStandardOutput gives it; false when
// it could not all be written.
inline bool WriteStandardOutput(const std::string& text) {
    std::string shown = ForStandardOutput(text);
    bool written = std::fwrite(shown.data(), 1, shown.size(), stdout) == shown.size();
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

// A wrong use of the host program `program` on standard error: the fault,
// then where the help is.
inline void TellWrongUse(const std::string& program, const std::string& error) {
    std::fputs(ForStandardError(program + ": " + error + "\n").c_str(), stderr);
    std::fputs(("Try '" + program + " --help'.\n").c_str(), stderr);
}

}  // namespace host_text
