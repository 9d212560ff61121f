// A volatile read is one memory access that the compiler may neither drop
// nor split; an interrupt cannot fall inside a single 8- or 16-bit access.
#include "platform/shared.hpp"

uint16_t ReadShared(const volatile uint16_t& variable) { return variable; }
uint8_t ReadShared(const volatile uint8_t& variable) { return variable; }
bool ReadShared(const volatile bool& variable) { return variable; }
