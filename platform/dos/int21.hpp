// Register sets for the DOS and BIOS software interrupts that take and give
// only general registers. The program's segment is in DS and ES throughout,
// so every pointer passed in DX, SI or DI is an offset into it.
#pragma once

#include <stdint.h>

struct Registers {
    uint16_t Ax, Bx, Cx, Dx, Si, Di;
    bool Carry;  // set on return when the service failed (DOS)
};

void Int21(Registers& registers);
void Int10(Registers& registers);

inline uint16_t NearOffset(const void* pointer) { return uint16_t(uintptr_t(pointer)); }
