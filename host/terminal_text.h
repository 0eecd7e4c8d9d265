// Messages of the host programs on a terminal.  A message can carry bytes
// from outside (a file name, a word of a text being read), and a terminal
// takes some bytes as commands: the C0 controls and DEL, and the C1 controls
// (80h-9Fh; in UTF-8 the characters U+0080-U+009F, which a terminal such as
// xterm also obeys: U+009B is a CSI).  TerminalText writes each of them as
// \xNN, and in UTF-8 also every byte that is not part of a well-formed
// character; everything else stays as it is, since a host name is in the
// terminal's own character set.  Only the line feed passes.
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
inline size_t Utf8Length(const std::string& text, size_t i) {
    uint8_t b = uint8_t(text[i]);
    size_t n;
    uint32_t c;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) n = 2, c = b & 0x1Fu;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, c = b & 0x0Fu;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, c = b & 0x07u;
    else return 0;
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        uint8_t t = uint8_t(text[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        c = c << 6 | (t & 0x3Fu);
    }
    // Overlong forms, surrogates and values above U+10FFFF are not characters.
    if ((n == 3 && c < 0x800) || (n == 4 && c < 0x10000) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
    return n;
}

inline std::string TerminalText(const std::string& message, bool utf8) {
    std::string text;
    auto escape = [&text](uint8_t byte) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        text += escaped;
    };
    for (size_t i = 0; i < message.size();) {
        uint8_t byte = uint8_t(message[i]);
        if (byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
            text += char(byte);
            ++i;
        } else if (byte < 0x80) {
            escape(byte);
            ++i;
        } else if (!utf8) {
            if (byte < 0xA0) escape(byte);
            else text += char(byte);
            ++i;
        } else {
            size_t n = Utf8Length(message, i);
            // U+0080-U+009F: C2 80 to C2 9F.
            bool c1 = n == 2 && byte == 0xC2 && uint8_t(message[i + 1]) < 0xA0;
            if (n == 0 || c1) {
                for (size_t k = 0; k < (n ? n : 1); ++k) escape(uint8_t(message[i + k]));
                i += n ? n : 1;
            } else {
                text.append(message, i, n);
                i += n;
            }
        }
    }
    return text;
}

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
