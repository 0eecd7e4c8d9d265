// The character set of the host programs' text: the user's locale (LC_ALL,
// LC_CTYPE, LANG) as the C library reads it, and nothing else.  The screen,
// console text, kelvan's report and the messages send code page 437 glyphs
// as UTF-8 only where that locale's codeset is UTF-8; elsewhere (LC_ALL=C,
// no locale at all, another character set) a glyph the character set lacks
// goes out as its ASCII stand-in.
#pragma once

#include <langinfo.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace term {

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

// Text with bytes from outside (a file name, a word of a text, a host name
// of a listing) for a terminal: the C0 controls and DEL, and the C1
// controls (80h-9Fh; in UTF-8 the characters U+0080-U+009F, which a
// terminal such as xterm also obeys: U+009B is a CSI), are written as
// \xNN, and in UTF-8 also every byte that is not part of a well-formed
// character; everything else stays as it is, since a host name is in the
// terminal's own character set.  Only the line feed passes.  Every host
// program's message and listing to a terminal goes through this.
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

// Makes the user's locale the program's (wide characters then convert to
// its character set).
inline void UseUserLocale() { std::setlocale(LC_ALL, ""); }

// Whether the codeset of the user's locale is UTF-8, whatever locale the
// program has set meanwhile.
inline bool UserCodesetIsUtf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = current ? current : "C";
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

}  // namespace term
