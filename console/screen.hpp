// The 80 x 25 colour text screen: coloured text and blank rows stored
// straight into video memory, and the text mode and the hardware cursor set
// through the BIOS video service.
//
// Positions are 1-based: columns 1 to 80, rows 1 to 25. The drawing
// operations clip to the screen by themselves, so callers may pass positions
// and texts that run off it; nothing wraps onto the next row. Characters are
// stored as they are: control codes show as the glyphs of their codes. None
// of the drawing operations moves the cursor or calls the BIOS or DOS.
//
// Not handled: other modes, pages other than 0, waiting for the retrace.
#pragma once

#include <stdint.h>

#include "text/bounded.hpp"

constexpr int16_t ScreenColumns = 80;
constexpr int16_t ScreenRows = 25;

using TextAttribute = uint8_t;

void ScreenInit();
void SetTextMode();
void ShowCursor();
void HideCursor();
void SetCursorPos(int8_t col, int8_t row);
void ClearScreen(TextAttribute attr);
void ClearRow(int16_t row, TextAttribute attr);
void ClearRows(int16_t first, int16_t last, TextAttribute attr);
void PutText(int16_t col, int16_t row, TextAttribute attr, const Text255& text);
