// Interrupt vectors, the processor's interrupt flag, calling a saved handler
// as the interrupt would, and binding a C++ function as an interrupt handler.
//
// Vectors are read and set through DOS (INT 21h functions 35h and 25h), so a
// program that runs under a DOS extender or a multitasker stays in step.
#pragma once

#include <stdint.h>

// A real-mode far address: offset first, as it is stored in a vector.
struct FarAddress {
    uint16_t Offset;
    uint16_t Segment;
};

inline bool operator==(FarAddress a, FarAddress b) {
    return a.Offset == b.Offset && a.Segment == b.Segment;
}
inline bool operator!=(FarAddress a, FarAddress b) { return !(a == b); }

FarAddress GetVector(uint8_t vector);
void SetVector(uint8_t vector, FarAddress handler);

void DisableInterrupts();
void EnableInterrupts();

// Calls handler as its interrupt would: the flags are pushed ahead of a far
// call, so that the handler's iret comes back here. All registers survive.
void CallAsInterrupt(const FarAddress& handler);

// INTERRUPT_ENTRY(Entry, Handler) binds the C++ function Handler (declared
// extern "C" void Handler()) as an interrupt handler and defines
// FarAddress Entry(), the address to store in a vector. On DOS the entry is
// a trampoline that saves every 32-bit and segment register, loads the
// program's segment into DS, ES and SS, runs Handler on a private stack of
// InterruptStackBytes in the program's segment with the direction flag
// clear, and returns with iret. Handler runs with interrupts as the processor
// entered it (disabled for a hardware interrupt) and must not use the x87.
// Each entry has one stack, so an entry must not interrupt itself.
constexpr uint16_t InterruptStackBytes = 1024;

#if defined(PLATFORM_DOS)
#include "platform/dos/interrupt_entry.hpp"
#else
#include "platform/host/interrupt_entry.hpp"
#endif
