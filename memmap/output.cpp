// Buffered formatted output of the memory map utility.
#include "memmap/output.h"

#include "pc/pc.h"

namespace {

// Turns a format and its typed arguments into characters, collected in one buffer that is shared
// by all printing. PrintList scans the format and passes each converted field through EmitField to
// Emit, which flushes whenever the buffer is full. Text left over stays in memory until
// FlushOutput is called, so a run has to end with that call.
enum : uint16_t { kBufferSize = 512 };

char outputBuffer[kBufferSize];
uint16_t outputUsed;

void Emit(char c) {
    // The flush always leaves the buffer empty, even after a failed write, so the store below
    // stays in bounds.
    if (outputUsed == kBufferSize) FlushOutput();
    outputBuffer[outputUsed++] = c;
}

void EmitRepeated(char c, int16_t times) {
    for (; times > 0; --times) Emit(c);
}

// Writes text padded to width (left-aligned when leftAlign), never cut.
void EmitField(const char* text, uint16_t length, uint16_t width, bool leftAlign) {
    // Text as long as the width or longer gets no padding; "64" in width 5 gets 3 spaces.
    int16_t pad = width > length ? int16_t(width - length) : 0;
    if (!leftAlign) EmitRepeated(' ', pad);
    for (uint16_t i = 0; i < length; ++i) Emit(text[i]);
    if (leftAlign) EmitRepeated(' ', pad);
}

// The digits of value in base (10 or 16), most significant first, into
// digits[12]; returns their number.
uint16_t Digits(uint32_t value, uint8_t base, bool capitals, char* digits) {
    char reversed[12];
    uint16_t n = 0;
    // Remainders arrive lowest digit first, hence the reversal below. Testing at the end makes
    // zero yield one digit, "0".
    do {
        uint8_t d = uint8_t(value % base);
        value /= base;
        reversed[n++] = char(d < 10 ? '0' + d : (capitals ? 'A' : 'a') + d - 10);
    } while (value != 0);
    for (uint16_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    return n;
}

}  // namespace

void PrintList(const char* format, const PrintArg* args, uint16_t count) {
    uint16_t next = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            Emit(*p);
            continue;
        }
        ++p;
        if (*p == '%') {
            Emit('%');
            continue;
        }
        bool leftAlign = false;
        while (*p == '-') {
            leftAlign = true;
            ++p;
        }
        uint16_t width = 0;
        while (*p >= '0' && *p <= '9') width = uint16_t(width * 10 + (*p++ - '0'));
        while (*p == 'l' || *p == 'h') ++p;
        char conversion = *p;
        // The format ended inside a conversion; stopping here keeps the loop from stepping past
        // its terminator.
        if (conversion == 0) break;
        // A conversion without an argument prints nothing.
        if (next >= count) continue;
        const PrintArg& a = args[next++];
        char text[14];
        switch (conversion) {
        case 's': {
            // A null pointer or a numeric argument becomes empty text, which is still padded to
            // the width.
            const char* s = a.kind == PrintArg::kText && a.text ? a.text : "";
            uint16_t n = 0;
            while (s[n] && n < 0xFFFF) ++n;
            EmitField(s, n, width, leftAlign);
            break;
        }
        case 'c':
            text[0] = char(a.bits);
            EmitField(text, 1, width, leftAlign);
            break;
        case 'd':
        case 'u': {
            uint32_t magnitude = a.bits;
            uint16_t n = 0;
            // The argument's own kind decides the sign, so an unsigned FFFFFFFFh under %d prints
            // as 4294967295.
            if (conversion == 'd' && a.kind == PrintArg::kSigned && int32_t(a.bits) < 0) {
                text[n++] = '-';
                // Unsigned negation recovers the magnitude: FFFFFFFBh gives 5, printed as -5. It
                // also holds for the lowest 32-bit number, which has no positive signed
                // counterpart.
                magnitude = 0u - a.bits;
            }
            n = uint16_t(n + Digits(magnitude, 10, false, text + n));
            EmitField(text, n, width, leftAlign);
            break;
        }
        case 'x':
        case 'X': {
            uint16_t n = Digits(a.bits, 16, conversion == 'X', text);
            EmitField(text, n, width, leftAlign);
            break;
        }
        default:
            break;
        }
    }
}

void PrintRepeated(char c, uint16_t times) { EmitRepeated(c, int16_t(times)); }

void FlushOutput() {
    uint16_t done = 0;
    while (done < outputUsed) {
        pc::DosResult r = pc::DosWriteText(pc::kStdOut, outputBuffer + done, uint16_t(outputUsed - done));
        // A failed or empty write (a full disk behind a redirection) ends the
        // attempt: the report has nowhere else to go.
        if (!r.ok || r.value == 0) break;
        // The count covers buffer characters, not the carriage returns DosWriteText adds, so a
        // partial write resumes at the right place.
        done = uint16_t(done + r.value);
    }
    outputUsed = 0;
}

void DiscardOutput() { outputUsed = 0; }
