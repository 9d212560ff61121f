// The standard output and input streams (DOS handles 1 and 0). On a PC they
// are the console: output goes to the hardware cursor, wraps after column 80,
// moves to the next row on a line end and scrolls the screen at the bottom;
// input is DOS's line input with echo and editing. Redirected, they are
// files, and the same calls write and read them.
//
// Output is written as it is given, so there is nothing held back; StdFlush
// exists for callers that must be sure text is out before they wait.
#pragma once

#include <stdint.h>

#include "text/bounded.hpp"

void StdWrite(const char* chars, uint16_t count);
void StdEndLine();  // carriage return and line feed
void StdFlush();

// Reads one line (buffered input, INT 21h function 0Ah): at most room
// characters are kept in chars, the line end is not. Gives the count kept.
// Whatever else the line holds is skipped. The console echoes what is typed;
// the line end leaves the cursor at the start of the next row.
uint8_t StdReadLine(char* chars, uint8_t room);

template <unsigned N>
void StdWriteText(const BoundedText<N>& text) {
    StdWrite(text.Chars, text.Length);
}

template <unsigned N>
void StdWriteLine(const BoundedText<N>& text) {
    StdWrite(text.Chars, text.Length);
    StdEndLine();
}
