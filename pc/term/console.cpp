// Console text and the locale: how the PC's bytes read in the terminal.
#include "pc/term/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "pc/term/codeset.h"
#include "pc/term/screen.h"

namespace term {

void PrepareLocale() {
    // The user's locale as it stands: UTF-8 only where its codeset is UTF-8
    // (see pc/term/codeset.h), as every host program's text.
    UseUserLocale();
}

namespace {

// A code page 437 character in the locale's character set: its glyph where
// the locale has it, else the screen's ASCII stand-in.
std::string LocaleGlyph(uint8_t c) {
    if (c >= 0x20 && c < 0x7F) return std::string(1, char(c));
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(buffer, GlyphOf(c), &state);
    return n == size_t(-1) ? std::string("?") : std::string(buffer, n);
}

}  // namespace

std::string ConsoleText(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == 7 || c == 8 || c == 9 || c == 10 || c == 13) text.push_back(char(c));
        else if (c == 0) continue;
        else text += LocaleGlyph(c);
    }
    return text;
}

std::string ScreenText(const sim::Machine& m) {
    std::string lines[kRows];
    int last = -1;
    for (int r = 0; r < kRows; ++r) {
        int end = kColumns;
        while (end > 0 && (m.CellChar(r, end - 1) == ' ' || m.CellChar(r, end - 1) == 0)) --end;
        for (int c = 0; c < end; ++c) lines[r] += LocaleGlyph(m.CellChar(r, c));
        if (end > 0) last = r;
    }
    std::string text;
    for (int r = 0; r <= last; ++r) text += lines[r] + "\n";
    return text;
}

bool WriteConsole(FILE* out, const std::string& bytes) {
    std::string text = bytes;
    if (isatty(fileno(out))) {
        text = ConsoleText(bytes);
        if (!text.empty() && text.back() != '\n') text += "\n";
    }
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fflush(out) == 0 && written && !std::ferror(out);
}

}  // namespace term
