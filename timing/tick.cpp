#include "timing/tick.hpp"

#include "platform/exitproc.hpp"
#include "platform/interrupts.hpp"
#include "platform/ports.hpp"
#include "platform/shared.hpp"

INTERRUPT_ENTRY(TickEntry, TickHandler)

namespace {
constexpr uint8_t TimerVector = 0x08;
constexpr uint16_t PitControl = 0x43;
constexpr uint16_t PitChannel0 = 0x40;
constexpr uint8_t Channel0RateGenerator = 0x34;  // channel 0, low then high byte, mode 2, binary
constexpr uint16_t PicCommand = 0x20;
constexpr uint8_t EndOfInterrupt = 0x20;  // non-specific
constexpr uint32_t FullPeriod = 65536;    // the standard divisor, written as 0

// Shared with the handler: the handler only adds to the count; the program
// restarts the stopwatch and reads the count while it busy-waits.
volatile uint16_t StopwatchCount;
volatile bool StopwatchRunning;

uint16_t ChainCountdown;  // ticks until the previous handler runs again
FarAddress PreviousTickHandler;
ExitProcedure PreviousExitProcedure;

void TimerExit() {
    RegisterExitProcedure(PreviousExitProcedure);
    DisableInterrupts();
    SetTickDivisor(1);
    SetVector(TimerVector, PreviousTickHandler);
    EnableInterrupts();
}
}  // namespace

void SetTickDivisor(uint16_t n) {
    // 65,536 div n, truncated: 5957 for 11. Only the low 16 bits go out, so
    // 65,536 is written as 0, which the timer takes as 65,536.
    uint32_t divisor = FullPeriod / n;
    PortOut(PitControl, Channel0RateGenerator);
    PortOut(PitChannel0, uint8_t(divisor));
    PortOut(PitChannel0, uint8_t(divisor >> 8));
}

void TimerInit() {
    ChainCountdown = SpeedUpFactor;
    StopwatchRunning = false;
    PreviousExitProcedure = RegisteredExitProcedure();
    RegisterExitProcedure(TimerExit);
    // No tick may come between the change of the vector and the change of
    // the rate.
    DisableInterrupts();
    PreviousTickHandler = GetVector(TimerVector);
    SetVector(TimerVector, TickEntry());
    SetTickDivisor(SpeedUpFactor);
    EnableInterrupts();
}

extern "C" void TickHandler() {
    if (StopwatchRunning) StopwatchCount = uint16_t(StopwatchCount + TickMs);
    if (--ChainCountdown == 0) {
        ChainCountdown = SpeedUpFactor;
        // The previous handler (the BIOS's, at the end of the chain) sends
        // its own end-of-interrupt. A second one from us would end the
        // in-service state of a lower-priority interrupt that this tick
        // interrupted, such as the keyboard's.
        CallAsInterrupt(PreviousTickHandler);
    } else {
        PortOut(PicCommand, EndOfInterrupt);
    }
}

void StopwatchRestart() {
    // The count before the flag: a tick between the two writes then adds to
    // the new count only if the stopwatch was running already.
    StopwatchCount = 0;
    StopwatchRunning = true;
}

bool StopwatchElapsed(uint16_t ms) {
    if (!ReadShared(StopwatchRunning)) return true;
    return ReadShared(StopwatchCount) >= ms;
}

uint16_t StopwatchMs() { return ReadShared(StopwatchCount); }

