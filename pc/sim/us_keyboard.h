// The characters of a US keyboard's keys, by make code (scan code set 1):
// the one table both the simulated keyboard (a typed character's scan code)
// and the terminal front end (a terminal's byte as a PC key) read.
#pragma once

namespace sim {

// Make codes 0-57: Esc, the digit row, the three letter rows with their
// punctuation, Space.  0 where the key has no character (Ctrl, the Shift
// keys, Alt).
constexpr int kUsKeyCount = 58;

// Without Shift.
inline constexpr char kUsNormal[kUsKeyCount] = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v',
    'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' '};

// With Shift (Shift-Tab has no character).
inline constexpr char kUsShifted[kUsKeyCount] = {
    0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,   0,
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,   'A', 'S',
    'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
    'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};

}  // namespace sim
