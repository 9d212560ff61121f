// The figures of the emulated PC that both of its drivers use, the bench's
// machine and the host build's platform: its costs, its ports, its IRQ lines
// and vectors. Each stands here once.
#pragma once

#include <stdint.h>

namespace Bench {

// The 8253/8254's input clock: 14.31818 MHz / 12, the same on every PC.
constexpr uint32_t PitClockHz = 1'193'182;
// What one DOS (INT 21h) or video BIOS (INT 10h) service costs in emulated
// time, whatever it does: its code is the bench's, not a real DOS's.
constexpr uint32_t ServiceCostUs = 20;

// The PC's own devices on the I/O bus.
constexpr uint16_t PicCommandPort = 0x20;
constexpr uint16_t PicMaskPort = 0x21;
constexpr uint16_t PitChannel0Port = 0x40;
constexpr uint16_t PitCommandPort = 0x43;
// The keyboard controller (--key-irq on): its data and status.
constexpr uint16_t KeyDataPort = 0x60;
constexpr uint16_t KeyStatusPort = 0x64;
// The standard serial port bases: absent ones read FFh, as on a PC.
constexpr uint16_t StandardComBases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint16_t UartPorts = 8;

// IRQ lines and the vectors the BIOS and DOS own.
constexpr uint8_t TimerIrq = 0;
constexpr uint8_t KeyIrq = 1;
constexpr uint8_t TimerVector = 0x08;
constexpr uint8_t KeyVector = 0x09;
constexpr uint8_t BreakVector = 0x23;

}  // namespace Bench
