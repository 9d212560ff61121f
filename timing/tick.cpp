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
constexpr uint16_t PicMask = 0x21;        // the interrupt mask register, a bit per IRQ
constexpr uint8_t EndOfInterrupt = 0x20;  // non-specific
constexpr uint8_t KeyboardIrqBit = 0x02;  // IRQ 1
constexpr uint32_t FullPeriod = 65536;    // the standard divisor, written as 0

// Shared with the handler: the handler only adds to the count; the program
// restarts the stopwatch and reads the count while it busy-waits.
volatile uint16_t StopwatchCount;
volatile bool StopwatchRunning;

// Ticks until the previous handler runs again. While a sensor frame holds
// the chain it goes on down past 0, by the ticks that the call is late;
// after the frame a call is made on each tick until the count is above 0
// again, so the previous handler keeps its rate.
int16_t ChainCountdown;
volatile bool ChainHeld;      // set between QuietFrame(true) and QuietFrame(false); 0 at load
uint8_t KeyboardMaskBit;      // IRQ 1's bit in the mask before the frame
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
    if (--ChainCountdown <= 0 && !ChainHeld) {
        ChainCountdown = int16_t(ChainCountdown + SpeedUpFactor);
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

// The mask is read and written with interrupts off, so that no handler's
// change of it between the two is lost. IRQ 1 gets back the bit it had.
void QuietFrame(bool quiet) {
    ChainHeld = quiet;
    DisableInterrupts();
    const uint8_t mask = PortIn(PicMask);
    if (quiet) KeyboardMaskBit = uint8_t(mask & KeyboardIrqBit);
    PortOut(PicMask, uint8_t((mask & ~KeyboardIrqBit) | (quiet ? KeyboardIrqBit : KeyboardMaskBit)));
    EnableInterrupts();
}
