#include "setup/printer/notation.h"

#include "setup/printer/printer_config.h"
#include "tui/globals.h"
#include "tui/text.h"

static bool Printable(uint8_t c) { return c >= 32 && c <= 126; }

// Appends to a text being built, stopping at its capacity: the complete
// text of 55 codes can be four times as long as a style text, and only its
// start is kept.
struct TextBuilder {
    char* text;
    int16_t length;
    int16_t capacity;  // characters, without the NUL
    void Add(char c) {
        if (length < capacity) text[length++] = c;
        text[length] = 0;
    }
    void AddNumber(uint8_t value, bool leadingZeros) {
        char digits[3] = {char('0' + value / 100), char('0' + value / 10 % 10), char('0' + value % 10)};
        int16_t first = leadingZeros ? 0 : value >= 100 ? 0 : value >= 10 ? 1 : 2;
        for (int16_t k = first; k < 3; ++k) Add(digits[k]);
    }
};

int16_t FormatSequence(int16_t count, const uint8_t* codes, bool ledgerly, bool exact, char* text, int16_t size) {
    TextBuilder out{text, 0, int16_t(size - 1)};
    text[0] = 0;
    bool inRun = false;  // Ledgerly: inside the apostrophes of a run of printable codes
    for (int16_t k = 0; k < count; ++k) {
        uint8_t c = codes[k];
        // exact writes as numbers also the printable codes that a reading
        // would not give back: in the 1-2-3 notation a backslash starts an
        // escape and the spaces that end a text are dropped; in the Ledgerly
        // notation an apostrophe closes its run.
        bool number = !Printable(c) ||
                      (exact && (ledgerly ? c == '\'' : c == '\\' || (c == ' ' && k == count - 1)));
        if (!ledgerly) {
            if (number) {
                out.Add('\\');
                out.AddNumber(c, true);
            } else {
                out.Add(char(c));
            }
        } else if (number) {
            if (inRun) out.Add('\'');
            inRun = false;
            out.Add(' ');
            out.AddNumber(c, false);
        } else {
            if (!inRun) out.Add('\'');
            inRun = true;
            out.Add(char(c));
        }
    }
    if (inRun) out.Add('\'');
    return out.length;
}

void FormatStyleText(uint8_t count, const uint8_t* codes, char* text) {
    if (count > kMaxStyleCodes) count = kMaxStyleCodes;
    FormatSequence(count, codes, ledgerlyNotation != 0, false, text, kStyleTextLength + 1);
}

void FormatStyleTexts() {
    for (int16_t i = 0; i < kStyleCount; ++i) {
        const uint8_t* sequence = printerConfig.styleCodes(i);
        FormatStyleText(sequence[0], sequence + 1, styleTexts[i]);
    }
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int16_t ParseDecimalEscape(const char* text, int16_t length, uint8_t* value) {
    uint16_t v = 0;
    int16_t n = 0;
    for (; n < length && text[n]; ++n) {
        if (!IsDigit(text[n])) return 0;
        v = uint16_t(v * 10 + (text[n] - '0'));
    }
    if (n < 1 || n > 3 || v > 255) return 0;
    *value = uint8_t(v);
    return -1;
}

int16_t ParseHexEscape(const char* text, uint8_t* value) {
    uint8_t v = 0;
    for (int16_t k = 0; k < 2; ++k) {
        char c = text[k];
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
        if (c == ' ') continue;
        uint8_t digit;
        if (IsDigit(c))
            digit = uint8_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = uint8_t(c - 'A' + 10);
        else
            return 0;
        v = uint8_t(v * 16 + digit);
    }
    *value = v;
    return -1;
}

static char parseMessage[kParseMessageSize];

// The message: base, then at most tailLength characters of tail, then suffix.
static const char* Message(const char* base, const char* tail, int16_t tailLength, const char* suffix) {
    int16_t n = 0;
    for (; *base; ++base) parseMessage[n++] = *base;
    for (int16_t k = 0; k < tailLength && tail[k]; ++k) parseMessage[n++] = tail[k];
    for (; *suffix; ++suffix) parseMessage[n++] = *suffix;
    parseMessage[n] = 0;
    return parseMessage;
}

static const char kBadDigits[] = "Error: Invalid Ascii Digit Sequence - ";
static const char kBadEscape[] = "Error: Invalid Ascii Digit Sequence - \\";  // ends with the backslash
static const char kNoClosingQuote[] = "Error: Ascii Sequence missing closing quote - ";
static const char kBadSequence[] = "Error: Invalid Sequence - ";

int16_t ReadSequence(const char* text, bool ledgerly, uint8_t* codes, int16_t capacity, int16_t* count,
                     int16_t* errorAt, const char** message) {
    int16_t n = 0;
    int16_t p = 0;
    while (text[p] && n < capacity) {
        char c = text[p];
        *errorAt = p;
        if (!ledgerly) {
            if (c != '\\') {
                codes[n++] = uint8_t(c);
                ++p;
                continue;
            }
            const char* escape = text + p + 1;
            int16_t available = 0;
            while (available < 3 && escape[available]) ++available;
            uint8_t value = 0;
            int16_t ok = 0;
            if (available == 3)
                ok = (escape[0] == 'x' || escape[0] == 'X') ? ParseHexEscape(escape + 1, &value)
                                                             : ParseDecimalEscape(escape, 3, &value);
            if (!ok) {
                *message = Message(kBadEscape, escape, 3, "");
                return 0;
            }
            codes[n++] = value;
            p = int16_t(p + 4);
        } else if (c == ' ') {
            const char* digits = text + p + 1;
            int16_t taken = 0;
            while (taken < 3 && IsDigit(digits[taken])) ++taken;
            uint8_t value = 0;
            if (taken == 0 || !ParseDecimalEscape(digits, taken, &value)) {
                *message = Message(kBadDigits, digits, taken ? taken : 3, "");
                return 0;
            }
            codes[n++] = value;
            p = int16_t(p + 1 + taken);
        } else if (c == '\'' || c == '"') {
            int16_t q = int16_t(p + 1);
            while (text[q] && text[q] != c) ++q;
            if (!text[q]) {
                *message = Message(kNoClosingQuote, text + p, 4, "...");
                return 0;
            }
            for (int16_t k = int16_t(p + 1); k < q && n < capacity; ++k) codes[n++] = uint8_t(text[k]);
            p = int16_t(q + 1);
        } else {
            *message = Message(kBadSequence, text + p, 4, "...");
            return 0;
        }
    }
    *count = n;
    return -1;
}

int16_t ParseStyleText(int16_t i, const char** message) {
    char* text = styleTexts[i];
    text[kStyleTextLength] = 0;
    TrimTrailing(text, ' ');
    // The codes are read into a work area and stored only when the whole text
    // reads correctly.  A text of 55 characters never holds more than 55 codes.
    uint8_t codes[kStyleTextLength];
    int16_t count = 0;
    int16_t errorAt = 0;
    if (!ReadSequence(text, ledgerlyNotation != 0, codes, kStyleTextLength, &count, &errorAt, message)) return 0;
    uint8_t* sequence = printerConfig.styleCodes(i);
    for (int16_t k = 0; k < count; ++k) sequence[1 + k] = codes[k];
    sequence[0] = uint8_t(count);
    return -1;
}
