// Variables shared with an interrupt handler, read in single accesses that
// the handler cannot split. On the PC these are plain volatile reads, inline;
// the host build also lets simulated time advance on every read, so that a
// busy-wait on such a variable sees the timer interrupt arrive.
#pragma once

#include <stdint.h>

#if defined(PLATFORM_DOS)
inline uint16_t ReadShared(const volatile uint16_t& variable) { return variable; }
inline uint8_t ReadShared(const volatile uint8_t& variable) { return variable; }
inline bool ReadShared(const volatile bool& variable) { return variable; }
#else
uint16_t ReadShared(const volatile uint16_t& variable);
uint8_t ReadShared(const volatile uint8_t& variable);
bool ReadShared(const volatile bool& variable);
#endif
