// What the parts of the machine share: the ports and vectors of the PC's
// own devices and the emulator's register numbers in the order of Cpu.
// machine.cpp holds construction, loading, the registers, the run loop and
// its endings; machine_time.cpp time, the ports and IRQ 0 (its figures in a
// TickProfiler); machine_idle.cpp the block and store hooks and idle
// skipping (the loop check in an IdleDetector); machine_services.cpp the
// interrupts and the services of DOS and the BIOS (INT 24h's state in a
// CriticalState); machine_report.cpp the report.
#pragma once

#include <unicorn/unicorn.h>

#include "bench/machine.hpp"

namespace Bench::Parts {

inline constexpr uint16_t PicCommandPort = 0x20;
inline constexpr uint16_t PicMaskPort = 0x21;
inline constexpr uint16_t PitChannel0Port = 0x40;
inline constexpr uint16_t PitCommandPort = 0x43;
inline constexpr uint8_t TimerIrq = 0;
inline constexpr uint8_t TimerVector = 0x08;
inline constexpr uint8_t BreakVector = 0x23;
inline constexpr uint8_t KeyIrq = 1;
inline constexpr uint8_t KeyVector = 0x09;
// The keyboard controller (--key-irq on): its data and status, and the
// bench's own port that gives the key word of the code read last.
inline constexpr uint16_t KeyDataPort = 0x60;
inline constexpr uint16_t KeyStatusPort = 0x64;
inline constexpr uint16_t KeyWordPort = 0x6E;

// The standard serial port bases: absent ones read FFh, as on a PC.
inline constexpr uint16_t StandardComBases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

inline constexpr int RegisterIds[16] = {
    UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
    UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CS, UC_X86_REG_DS,
    UC_X86_REG_ES,  UC_X86_REG_SS,  UC_X86_REG_FS,  UC_X86_REG_GS,
};

}  // namespace Bench::Parts
