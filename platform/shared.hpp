// Variables shared with an interrupt handler, read and written in single
// accesses that the handler cannot split. On the PC these are plain volatile
// accesses; the host build also lets simulated time advance on every read, so
// that a busy-wait on such a variable sees the timer interrupt arrive.
#pragma once

#include <stdint.h>

uint16_t ReadShared(const volatile uint16_t& variable);
uint8_t ReadShared(const volatile uint8_t& variable);
bool ReadShared(const volatile bool& variable);
