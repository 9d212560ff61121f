// DOS console input, single characters: the services behind the keyboard's
// default input hooks.
#pragma once

#include <stdint.h>

// INT 21h function 0Bh: FFh when a character is waiting, 00h when not.
// DOS acts on a waiting Ctrl-C or Ctrl-Break here (the program's INT 23h).
uint8_t DosInputStatus();

// INT 21h function 07h: waits for a character and takes it, without echo and
// without acting on Ctrl-C (which arrives as 3). An extended key gives 0, then
// its scan code on the next call.
uint8_t DosReadCharacter();

// INT 21h function 0Ch with AL = 06h, DL = FFh: empties the type-ahead buffer,
// then reads without waiting; what that read finds is dropped.
void DosFlushInput();
