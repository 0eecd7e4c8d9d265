// Text operations on NUL-terminated texts, each working in place.
#pragma once

#include <stdint.h>

// Removes every trailing occurrence of c.
void TrimTrailing(char* text, char c);
// Moves a shorter text to the right end of width and fills the front with fill.
void PadLeft(int16_t width, char fill, char* text);
// Appends fill up to width.
void PadRight(int16_t width, char fill, char* text);
// -1 for an empty text or one of spaces only, else 0.
int16_t IsBlank(const char* text);
// The column at which a text is centred in width columns from left.
int16_t CenterColumn(const char* text, int16_t left, int16_t width);

int16_t TextLength(const char* text);
void CopyText(char* destination, const char* source);
