// I/O ports: one byte in or out. The serial port's modem registers, the
// timer and the interrupt controller are all reached through these two.
#pragma once

#include <stdint.h>

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
