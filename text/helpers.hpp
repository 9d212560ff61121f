// Text helpers shared by the screens, the menu, the logging and the calendar
// clock: a byte fill, runs of one character, fitting a text into a field,
// decimal text of an integer, upper case, reading an integer with a fallback,
// trimming and fields. None keeps state or reports an error; each works on its
// own copy of its text arguments, so a caller may store a result back into the
// variable it passed.
//
// Not handled: only the ASCII letters a-z and A-Z count as letters; there is
// no locale, no other white space than the blank, and no text longer than 255.
#pragma once

#include <stdint.h>

#include "text/bounded.hpp"

// Alignments of AlignText (the two low bits of its mode); a mode of
// AlignMayCut or more also cuts a text longer than the width.
constexpr uint8_t AlignLeft = 0;
constexpr uint8_t AlignCentre = 1;
constexpr uint8_t AlignRight = 2;
constexpr uint8_t AlignNone = 3;
constexpr uint8_t AlignMayCut = 4;

// Stores count copies of value from dest on: 32-bit stores first, then the
// remaining count mod 4 bytes one at a time.
void FillBytes(void* dest, uint16_t count, uint8_t value);

Text255 RepeatChar(uint8_t count, char ch);
Text255 AlignText(Text255 text, uint16_t width, uint8_t mode, char fill);
Text255 IntToText(int32_t value);
Text255 IntToTextZero(int32_t value, uint8_t digits);
Text255 UpperText(Text255 text);
int32_t TextToIntOr(const Text255& text, int32_t fallback);
Text255 TrimText(Text255 text, char mode, char ch);
Text255 FieldOf(Text255 text, const Text255& delimiter, uint8_t n);
