// What the parts of the machine share: the emulator's register numbers in the order of Cpu.
// machine.cpp holds construction, loading, the registers, the run loop and
// its endings; machine_time.cpp time, the ports and IRQ 0 (its figures in a
// TickProfiler); machine_idle.cpp the block and store hooks and idle
// skipping (the loop check in an IdleDetector); machine_fast.cpp the
// slices on the small CPU (a FastCpu); machine_services.cpp the
// interrupts and the services of DOS and the BIOS (INT 24h's state in a
// CriticalState); machine_report.cpp the report.
#pragma once

#include <unicorn/unicorn.h>

#include "bench/machine.hpp"

namespace Bench::Parts {

inline constexpr int RegisterIds[16] = {
    UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
    UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CS, UC_X86_REG_DS,
    UC_X86_REG_ES,  UC_X86_REG_SS,  UC_X86_REG_FS,  UC_X86_REG_GS,
};

// Where the BIOS's timer handler starts: the block there is a tick the
// BIOS takes (the program chains to it).
inline uint32_t BiosTimerEntry() { return Linear(Bios::CodeSegment, Bios::TimerHandlerOffset); }

}  // namespace Bench::Parts
