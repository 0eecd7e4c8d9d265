// Fuzz target: the escape-sequence notations.
//
// The first byte chooses the notation (bit 0: Ledgerly) and what the rest is:
// (bit 1 clear) a code list, formatted and read back; (bit 1 set) a typed
// text of up to 55 characters, read, and when it reads, its codes formatted
// and read back again.  Checked: nothing crashes or reads out of bounds, a
// failed reading keeps the sequence and says why in a message of at most 53
// characters, and every code list whose complete text has at most 55
// characters and no code the notation cannot carry back reads back to the
// same codes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include "setup/printer/notation.h"
#include "setup/printer/printer_config.h"
#include "tui/globals.h"

namespace {

bool Printable(uint8_t c) { return c >= 32 && c <= 126; }

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "notation fuzz: %s\n", what);
    std::abort();
}

// Length of the complete text of the codes (before it is cut to 55).
size_t FullLength(const uint8_t* codes, size_t n, bool ledgerly) {
    size_t length = 0;
    for (size_t k = 0; k < n; ++k) {
        uint8_t c = codes[k];
        if (!ledgerly) {
            length += Printable(c) ? 1 : 4;
        } else if (!Printable(c)) {
            length += 1 + (c >= 100 ? 3 : c >= 10 ? 2 : 1);
        } else {
            length += 2;
            while (k < n && Printable(codes[k])) ++length, ++k;
            --k;
        }
    }
    return length;
}

// A code the notation writes but cannot read back as itself: the backslash
// and a trailing space in the 1-2-3 notation, the apostrophe in the Ledgerly
// notation.
bool CarriesBack(const uint8_t* codes, size_t n, bool ledgerly) {
    for (size_t k = 0; k < n; ++k) {
        if (!ledgerly && codes[k] == '\\') return false;
        if (ledgerly && codes[k] == '\'') return false;
    }
    if (!ledgerly && n > 0 && codes[n - 1] == ' ') return false;
    return true;
}

// Reads text into style 0; the sequence is set to a marker first so that a
// failed reading can be seen to leave it alone.
bool Read(const char* text, const char** message) {
    std::memset(styleTexts, 0, sizeof styleTexts);
    std::strncpy(styleTexts[0], text, kStyleTextLength);
    uint8_t* sequence = printerConfig.styleCodes(0);
    std::memset(sequence, 0xA5, kStyleCodesSize);
    sequence[0] = 77;
    *message = nullptr;
    int16_t result = ParseStyleText(0, message);
    if (result != -1 && result != 0) Fail("ParseStyleText gave neither -1 nor 0");
    if (result == 0) {
        if (sequence[0] != 77) Fail("a failed reading changed the count");
        if (!*message) Fail("a failed reading gave no message");
        size_t length = std::strlen(*message);
        if (length > 53) Fail("a message longer than 53 characters");
        if (std::strncmp(*message, "Error: ", 7) != 0) Fail("a message without \"Error: \"");
        return false;
    }
    if (sequence[0] > kMaxStyleCodes) Fail("more than 55 codes");
    // The stored text keeps its trimmed form.
    size_t length = std::strlen(styleTexts[0]);
    if (length > 0 && styleTexts[0][length - 1] == ' ') Fail("trailing spaces kept");
    return true;
}

void RoundTrip(const uint8_t* codes, size_t n, bool ledgerly) {
    char text[kStyleTextLength + 1];
    std::memset(text, 0x5A, sizeof text);
    FormatStyleText(uint8_t(n), codes, text);
    size_t length = strnlen(text, sizeof text);
    if (length > kStyleTextLength) Fail("a formatted text longer than 55 characters");
    size_t full = FullLength(codes, n > 55 ? 55 : n, ledgerly);
    if (length != (full < 55 ? full : 55)) Fail("the formatted text is not the complete text cut to 55");
    if (n > 55 || full > 55 || !CarriesBack(codes, n, ledgerly)) {
        const char* message;
        Read(text, &message);  // only that it does not crash
        return;
    }
    const char* message;
    if (!Read(text, &message)) {
        std::fprintf(stderr, "text \"%s\": %s\n", text, message);
        Fail("a carried code list does not read back");
    }
    const uint8_t* sequence = printerConfig.styleCodes(0);
    if (sequence[0] != n || std::memcmp(sequence + 1, codes, n) != 0) {
        std::fprintf(stderr, "text \"%s\"\n", text);
        Fail("the text reads back to other codes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    bool ledgerly = data[0] & 1;
    bool asText = data[0] & 2;
    ledgerlyNotation = ledgerly ? 1 : 0;
    data++, size--;
    if (!asText) {
        RoundTrip(data, size > 64 ? 64 : size, ledgerly);
        return 0;
    }
    // A typed text: at most 55 characters, no NUL inside.
    char text[kStyleTextLength + 1] = {};
    size_t n = 0;
    for (; n < size && n < kStyleTextLength && data[n]; ++n) text[n] = char(data[n]);
    const char* message;
    if (Read(text, &message)) {
        uint8_t codes[kMaxStyleCodes];
        const uint8_t* sequence = printerConfig.styleCodes(0);
        size_t count = sequence[0];
        std::memcpy(codes, sequence + 1, count);
        RoundTrip(codes, count, ledgerly);
    }
    return 0;
}
