/*
 * Measures, copies, trims, pads and centres NUL-terminated texts. The padding writes into the
 * caller's buffer, which must have room for the padded text and its NUL.
 */
#include "tui/text.h"

int16_t TextLength(const char* text) {
    int16_t n = 0;
    while (text[n]) ++n;
    return n;
}

void CopyText(char* destination, const char* source) {
    while ((*destination++ = *source++) != 0) {
    }
}

void TrimTrailing(char* text, char c) {
    int16_t n = TextLength(text);
    while (n > 0 && text[n - 1] == c) text[--n] = 0;
}

void PadLeft(int16_t width, char fill, char* text) {
    int16_t n = TextLength(text);
    if (width > 80 || n >= width) return;
    int16_t shift = int16_t(width - n);
    // Copying from the NUL backwards keeps the overlapping move from overwriting characters not
    // yet moved: "ab" at width 5 shifts by 3, its NUL going first from 2 to 5.
    for (int16_t i = n; i >= 0; --i) text[i + shift] = text[i];
    for (int16_t i = 0; i < shift; ++i) text[i] = fill;
}

void PadRight(int16_t width, char fill, char* text) {
    int16_t n = TextLength(text);
    while (n < width) text[n++] = fill;
    text[n] = 0;
}

int16_t IsBlank(const char* text) {
    for (; *text; ++text)
        if (*text != ' ') return 0;
    return -1;
}

int16_t CenterColumn(const char* text, int16_t left, int16_t width) {
    return int16_t(left + (width - TextLength(text)) / 2);
}
