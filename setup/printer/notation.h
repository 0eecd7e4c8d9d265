// The two notations in which escape sequences are shown and typed: the 1-2-3
// notation (printable characters as themselves, other codes as \ddd or \xhh)
// and, after the /F switch, the Ledgerly notation (printable characters in
// quotes, other codes as a space and a decimal number).
#pragma once

#include <stdint.h>

// The longest message is 46 characters, a tail of four and "...".
enum : int16_t { kParseMessageSize = 64 };

// Writes count codes (at most 55 are read) as a text of at most 55
// characters in the current notation; text holds 56 bytes.
void FormatStyleText(uint8_t count, const uint8_t* codes, char* text);
// The same in the given notation into text of size bytes (the NUL included),
// cut to size - 1 characters; returns the length.  exact writes as numbers
// also the printable codes that a reading would not give back (1-2-3: a
// backslash, and a space that ends the sequence; Ledgerly: an apostrophe), so
// that the uncut text of any codes reads back to the same codes.
int16_t FormatSequence(int16_t count, const uint8_t* codes, bool ledgerly, bool exact, char* text, int16_t size);
// Builds every style text from the record's sequences.
void FormatStyleTexts();
// Reads style text i back into sequence i (its trailing spaces are removed
// first).  -1 on success; 0 on failure, with *message set to the error text
// and the sequence unchanged.
int16_t ParseStyleText(int16_t i, const char** message);
// Reads a whole NUL-terminated text (trailing spaces are codes here) in the
// given notation into codes; the reading stops after capacity codes.  -1 with
// *count; 0 on failure, with *message as ParseStyleText's and *errorAt, the
// offset of the element that failed.
int16_t ReadSequence(const char* text, bool ledgerly, uint8_t* codes, int16_t capacity, int16_t* count,
                     int16_t* errorAt, const char** message);
// One to three decimal digits of value 0-255 (text ends at its NUL or after
// length characters).  -1 with *value, or 0.
int16_t ParseDecimalEscape(const char* text, int16_t length, uint8_t* value);
// Two characters, each a hexadecimal digit or a space (spaces are ignored).
int16_t ParseHexEscape(const char* text, uint8_t* value);
