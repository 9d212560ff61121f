// The BIOS data area at segment 40h: words and double words read from it.
// Read only; the program never writes the BIOS's variables.
#pragma once

#include <stdint.h>

// Offsets into the BIOS data area that the program and its tests read.
constexpr uint16_t BiosComPortTable = 0x00;  // four words: I/O bases of COM1-COM4, 0 = absent
constexpr uint16_t BiosTickCount = 0x6C;     // double word: timer ticks since midnight

uint16_t BiosDataWord(uint16_t offset);
uint32_t BiosDataDword(uint16_t offset);
