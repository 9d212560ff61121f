// I/O ports: one byte in or out. The serial port's modem registers, the
// timer and the interrupt controller are all reached through these two. On
// the PC they are inline, so that the sensor's counting loop and the tick
// handler spend no call on them.
#pragma once

#include <stdint.h>

#if defined(PLATFORM_DOS)
inline uint8_t PortIn(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void PortOut(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}
#else
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
#endif
