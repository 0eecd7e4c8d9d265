// The character set of the host programs' text: the user's locale (LC_ALL,
// LC_CTYPE, LANG) as the C library reads it, and nothing else.  The screen,
// console text, kelvan's report and the messages send code page 437 glyphs
// as UTF-8 only where that locale's codeset is UTF-8; elsewhere (LC_ALL=C,
// no locale at all, another character set) a glyph the character set lacks
// goes out as its ASCII stand-in.
#pragma once

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <string>

namespace term {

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
