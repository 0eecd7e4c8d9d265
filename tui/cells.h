// Cell output, colours and block copies: characters and texts with colours,
// runs of blanks, attribute rectangles and blocks of cells between video
// memory and a buffer, written without snow on a CGA.
#pragma once

#include <stdint.h>

// Colour numbers the setup utility uses.
enum : int16_t { kBlack = 0, kBlue = 1, kCyan = 3, kRed = 4, kLightGrey = 7, kLightCyan = 11, kYellow = 14, kWhite = 15 };

uint8_t MakeAttribute(int16_t fg, int16_t bg);
void MonoColours(int16_t* fg, int16_t* bg);

void AdvanceCursor();
int16_t CursorLeft();

// Without black-and-white mapping.
void PutCell(uint8_t ch, int16_t fg, int16_t bg);
void RepeatCell(int16_t n, uint8_t ch, int16_t fg, int16_t bg);
void RepeatChar(int16_t n, uint8_t ch);
void WriteString(const char* text, int16_t fg, int16_t bg);
int16_t ReadCell(uint8_t* ch, int16_t* fg, int16_t* bg);

// With black-and-white mapping while monochromeMode is set.
void PutChar(uint8_t ch, int16_t fg, int16_t bg);
void PutCharAt(int16_t row, int16_t col, uint8_t ch, int16_t fg, int16_t bg);
void Print(const char* text, int16_t fg, int16_t bg);
void PrintAt(int16_t row, int16_t col, const char* text, int16_t fg, int16_t bg);
int16_t ColourArea(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t fg, int16_t bg);

int16_t FillAttribute(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t fg, int16_t bg);
int16_t BlankCells(int16_t row, int16_t col, int16_t n);
void CopyToScreen(int16_t n, uint16_t offset, const uint16_t* cells);
void CopyFromScreen(int16_t n, uint16_t offset, uint16_t* cells);
