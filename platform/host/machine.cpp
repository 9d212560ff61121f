// The simulated PC's memory, its time and channel 0 of its timer chip, and
// the program's run from Reset to its exit code.
//
// Time is a count of microseconds that only moves when the program does
// something that takes time (a port access, a read of a shared variable, a
// DOS or BIOS call) or when a test advances it. Channel 0 raises IRQ 0 once
// per period of divisor / 1,193,182 s, counted from the moment its divisor
// was written, so the ticks fall at exact moments however time is spent.
#include <stdint.h>

#include <algorithm>

#include "bench/memory.hpp"
#include "platform/biosdata.hpp"
#include "platform/exitproc.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/shared.hpp"

[[noreturn]] void EndProgram(uint8_t code);

namespace {

using namespace Host::Internal;

constexpr uint64_t MicrosecondsPerSecond = 1000000;
constexpr uint64_t StandardTimeLimit = 3600 * MicrosecondsPerSecond;
constexpr uint32_t LargestDivisor = 65536;

constexpr uint16_t TimerData0 = 0x40;
constexpr uint16_t TimerCommand = 0x43;
constexpr uint8_t CommandChannelMask = 0xC0;
constexpr uint8_t CommandChannel0 = 0x00;
constexpr uint8_t CommandAccessMask = 0x30;
constexpr uint8_t AccessLatch = 0x00;
constexpr uint8_t AccessLowOnly = 0x10;
constexpr uint8_t AccessHighOnly = 0x20;
constexpr uint8_t AccessLowThenHigh = 0x30;

Bench::Memory Mem;  // the bench's, so that its device models work on it
uint64_t Now = 0;
uint64_t TimeLimit = StandardTimeLimit;

// Channel 0. Writing a command stops the count until the new divisor is
// complete, as on the 8254, so no tick falls between the two.
struct TimerChannel {
    uint32_t Divisor;
    uint8_t Access;
    bool HighByteNext;
    uint8_t LowByte;
    bool Counting;
    uint64_t PeriodStart;  // when the divisor in force was written
    uint64_t TicksRaised;  // ticks raised since then
};

TimerChannel Timer;


void StartPeriod(uint32_t divisor) {
    Timer.Divisor = divisor == 0 ? LargestDivisor : divisor;
    Timer.Counting = true;
    Timer.PeriodStart = Now;
    Timer.TicksRaised = 0;
}

}  // namespace

namespace Host::Internal {

// The moment of the next tick: the first moment at or after the exact end
// of its period. The product is formed in 128 bits so that even the fastest
// rate can run for the whole time limit.
uint64_t NextTickDue() {
    if (!Timer.Counting) return UINT64_MAX;
    unsigned __int128 cycles =
        (unsigned __int128)(Timer.TicksRaised + 1) * Timer.Divisor * MicrosecondsPerSecond;
    return Timer.PeriodStart +
           uint64_t((cycles + Host::PitClockHz - 1) / Host::PitClockHz);
}

uint8_t& MemoryAt(uint32_t linear) { return Mem.Bytes[linear & (MemoryBytes - 1)]; }

Bench::Memory& MachineMemory() { return Mem; }

uint32_t LinearOf(FarAddress address) {
    return (uint32_t(address.Segment) << 4) + address.Offset;
}

void RunUntil(uint64_t moment) {
    if (moment > TimeLimit) {
        RunUntil(TimeLimit);
        throw Host::HostStop{"simulated time passed the time limit"};
    }
    // A handler run for a tick spends time itself, which may raise the next
    // tick in a nested call; the count of raised ticks is shared, so each
    // tick is raised exactly once.
    for (;;) {
        uint64_t due = NextTickDue();
        if (due > moment) break;
        if (Now < due) Now = due;
        ++Timer.TicksRaised;
        RaiseTimerInterrupt();
    }
    if (Now < moment) Now = moment;
}

void Spend(uint64_t microseconds) { RunUntil(Now + microseconds); }

void DosService() { Spend(Host::DosCallMicroseconds); }

void TimerPortWrite(uint16_t port, uint8_t value) {
    if (port == TimerCommand) {
        // Only channel 0 is modelled; its counter latch is not, as nothing
        // here reads the count.
        if ((value & CommandChannelMask) != CommandChannel0) return;
        uint8_t access = uint8_t(value & CommandAccessMask);
        if (access == AccessLatch) return;
        Timer.Access = access;
        Timer.HighByteNext = false;
        Timer.Counting = false;
        return;
    }
    if (port != TimerData0) return;
    if (Timer.Access == AccessLowOnly) {
        StartPeriod(value);
    } else if (Timer.Access == AccessHighOnly) {
        StartPeriod(uint32_t(value) << 8);
    } else if (!Timer.HighByteNext) {
        Timer.LowByte = value;
        Timer.HighByteNext = true;
    } else {
        Timer.HighByteNext = false;
        StartPeriod(uint32_t(value) << 8 | Timer.LowByte);
    }
}

uint8_t TimerPortRead(uint16_t) { return 0xFF; }

void ResetTimer() {
    Timer = TimerChannel{};
    Timer.Access = AccessLowThenHigh;
    StartPeriod(0);
}

}  // namespace Host::Internal

namespace Host {

void Reset() {
    std::fill(Mem.Bytes.begin(), Mem.Bytes.end(), uint8_t(0));
    Now = 0;
    TimeLimit = StandardTimeLimit;
    ResetTimer();
    ResetInterrupts();
    ResetPorts();
    ResetScreen();
    ResetKeyboard();
    ResetStreams();
    ResetClock();
    ResetFiles();
    RegisterExitProcedure(nullptr);
}

int RunProgram(void (*fn)()) {
    try {
        fn();
    } catch (const ProgramExit& exit) {
        return exit.Code;
    }
    return -1;
}

uint64_t NowMicroseconds() { return Now; }
void Advance(uint64_t microseconds) { Spend(microseconds); }
void SetTimeLimit(uint64_t microseconds) { TimeLimit = microseconds; }

uint8_t PeekByte(uint32_t linear) { return MemoryAt(linear); }

uint16_t PeekWord(uint32_t linear) {
    return uint16_t(MemoryAt(linear) | MemoryAt(linear + 1) << 8);
}

void PokeByte(uint32_t linear, uint8_t value) { MemoryAt(linear) = value; }

void PokeWord(uint32_t linear, uint16_t value) {
    MemoryAt(linear) = uint8_t(value);
    MemoryAt(linear + 1) = uint8_t(value >> 8);
}

void SetBiosWord(uint16_t offset, uint16_t value) { PokeWord(BiosDataBase + offset, value); }

uint32_t PitDivisor() { return Timer.Divisor; }

}  // namespace Host

[[noreturn]] void EndProgram(uint8_t code) { throw Host::ProgramExit{code}; }

// Reads of memory that an interrupt handler changes take a microsecond each,
// so that a loop waiting on one lets the timer interrupt arrive.
uint16_t ReadShared(const volatile uint16_t& variable) {
    Spend(1);
    return variable;
}

uint8_t ReadShared(const volatile uint8_t& variable) {
    Spend(1);
    return variable;
}

bool ReadShared(const volatile bool& variable) {
    Spend(1);
    return variable;
}

// The BIOS data area holds the tick count, which the timer interrupt
// changes: its reads cost time as a shared variable's do, so a wait on the
// count ends too.
uint16_t BiosDataWord(uint16_t offset) {
    Spend(1);
    return Host::PeekWord(BiosDataBase + offset);
}

uint32_t BiosDataDword(uint16_t offset) {
    Spend(1);
    return Host::PeekWord(BiosDataBase + offset) |
           uint32_t(Host::PeekWord(BiosDataBase + offset + 2)) << 16;
}
