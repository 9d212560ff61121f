// The simulated PC's memory, its time and its timer chip, and the program's
// run from Reset to its exit code. The memory is the bench's Memory and the
// timer the bench's Pit (channel 0, the modes the bench models).
//
// Time is a count of microseconds that only moves when the program does
// something that takes time (a port access, a read of a shared variable, a
// DOS or BIOS call) or when a test advances it. The timer's edges fall at
// its exact moments in the bench's picoseconds, counted from the clock
// after its divisor was written; each raises IRQ 0 at the first whole
// microsecond at or after it, so the ticks fall at exact moments however
// time is spent.
#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/memory.hpp"
#include "bench/pit.hpp"
#include "bench/time.hpp"
#include "platform/biosdata.hpp"
#include "platform/exitproc.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/shared.hpp"

[[noreturn]] void EndProgram(uint8_t code);

namespace {

using namespace Host::Internal;

// Simulated time as this machine keeps it, in whole microseconds.
using HostMicroseconds = std::chrono::duration<uint64_t, std::micro>;

constexpr uint64_t StandardTimeLimit = HostMicroseconds{std::chrono::hours{1}}.count();

constexpr uint16_t TimerData0 = 0x40;
constexpr uint16_t TimerCommand = 0x43;

Bench::Memory Mem;  // the bench's, so that its device models work on it
uint64_t Now = 0;
uint64_t TimeLimit = StandardTimeLimit;
Bench::Pit Timer;  // channel 0

// The bench counts time in picoseconds; here a moment is the first whole
// microsecond at or after it.
Bench::Picoseconds PicosecondsOf(uint64_t microseconds) { return HostMicroseconds{microseconds}; }

uint64_t MicrosecondsOf(Bench::Picoseconds moment) {
    if (moment == Bench::Never) return UINT64_MAX;
    return std::chrono::ceil<HostMicroseconds>(moment).count();
}

}  // namespace

namespace Host::Internal {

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
    // tick in a nested call; each call takes its edge from the timer before
    // it raises the tick, so each tick is raised exactly once.
    for (;;) {
        Bench::Picoseconds edge = Timer.NextEdge();
        uint64_t due = MicrosecondsOf(edge);
        if (due > moment) break;
        if (Now < due) Now = due;
        Timer.TakeEdges(edge);
        RaiseTimerInterrupt();
    }
    if (Now < moment) Now = moment;
}

void Spend(uint64_t microseconds) { RunUntil(Now + microseconds); }

void DosService() { Spend(Host::DosCallMicroseconds); }

// The command port and channel 0 are the bench's timer; what it does not
// model (the other channels, BCD counts, modes 1, 4 and 5) stops the run, as
// it stops the bench.
void TimerPortWrite(uint16_t port, uint8_t value) {
    bool handled = true;
    if (port == TimerCommand) handled = Timer.WriteCommand(value, PicosecondsOf(Now));
    else if (port == TimerData0) Timer.WriteData(value, PicosecondsOf(Now));
    else handled = false;
    if (!handled) throw Host::HostStop{"timer access not modelled at port " + std::to_string(port)};
}

uint8_t TimerPortRead(uint16_t port) {
    if (port != TimerData0) throw Host::HostStop{"timer access not modelled at port " + std::to_string(port)};
    return Timer.ReadData(PicosecondsOf(Now));
}

void ResetTimer() { Timer.Reset(); }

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

uint32_t PitDivisor() { return Timer.Divisor(); }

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
