// KELVAN's buffered formatted output to standard output.
//
// Print takes a format with the conversions the report uses (%s, %d, %u, %X,
// %x, %c and %%, each with an optional '-' flag, a width and an 'l' that is
// accepted and ignored) and its arguments.  Each argument carries its own
// type, so that an unsigned number always prints as a non-negative one.
// The text is collected in a buffer and written through DOS handle 1 when the
// buffer fills and by FlushOutput.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct PrintArg {
    enum Kind : uint8_t { kText, kSigned, kUnsigned };
    Kind kind;
    const char* text;
    uint32_t bits;  // the number; a negative signed number as its two's complement

    PrintArg(const char* t) : kind(kText), text(t), bits(0) {}
    PrintArg(char* t) : kind(kText), text(t), bits(0) {}
    PrintArg(signed char v) : kind(kSigned), text(nullptr), bits(uint32_t(int32_t(v))) {}
    PrintArg(short v) : kind(kSigned), text(nullptr), bits(uint32_t(int32_t(v))) {}
    PrintArg(int v) : kind(kSigned), text(nullptr), bits(uint32_t(int32_t(v))) {}
    PrintArg(long v) : kind(kSigned), text(nullptr), bits(uint32_t(int32_t(v))) {}
    PrintArg(unsigned char v) : kind(kUnsigned), text(nullptr), bits(v) {}
    PrintArg(unsigned short v) : kind(kUnsigned), text(nullptr), bits(v) {}
    PrintArg(unsigned int v) : kind(kUnsigned), text(nullptr), bits(uint32_t(v)) {}
    PrintArg(unsigned long v) : kind(kUnsigned), text(nullptr), bits(uint32_t(v)) {}
};

// Formats into the output buffer.
void PrintList(const char* format, const PrintArg* args, uint16_t count);

inline void Print(const char* format) { PrintList(format, nullptr, 0); }

template <typename... Args>
void Print(const char* format, Args... args) {
    const PrintArg list[] = {PrintArg(args)...};
    PrintList(format, list, uint16_t(sizeof...(Args)));
}

// c, times over.
void PrintRepeated(char c, uint16_t times);

// Writes what the buffer holds to standard output and empties it.
void FlushOutput();
// Empties the buffer without writing it (a fresh start).
void DiscardOutput();
