// Colour text video memory and the BIOS video service (INT 10h).
//
// The memory primitives store whole cells (character and attribute) at a far
// address; the caller computes the address of the first cell and keeps within
// the screen. The BIOS functions are the three the program uses.
#pragma once

#include <stdint.h>

#include "platform/interrupts.hpp"

constexpr uint16_t ColourTextSegment = 0xB800;
constexpr uint8_t VideoModeColourText = 0x03;  // 80 x 25, 16 colours

// Stores count copies of cell (character in the low byte, attribute in the
// high byte) in consecutive cells from first on.
void VideoFill(FarAddress first, uint16_t count, uint16_t cell);

// Stores count characters, each with attribute attr, in consecutive cells
// from first on. Characters are stored as they are, control codes included.
void VideoStore(FarAddress first, const char* chars, uint16_t count, uint8_t attr);

void BiosSetVideoMode(uint8_t mode);                          // function 00h
void BiosSetCursorShape(uint8_t firstLine, uint8_t lastLine);  // function 01h: CH, CL
void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column);  // function 02h, 0-based
