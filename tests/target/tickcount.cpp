// Target test program for IRQ 0 pacing and chaining, hooked as the program
// hooks it: the timer runs at divisor 5957 (about 200 ticks a second), the
// handler counts its own ticks and passes every 11th on to the previous
// handler (the BIOS's, which counts the BIOS tick and sends its own
// end-of-interrupt); on the other ten it sends the end-of-interrupt itself.
// Over a span of SpanBiosTicks BIOS ticks it counts its own, then gives the
// timer, its rate and the vector back and prints coarse verdicts, which are
// the same wherever the PC keeps its time correctly.
#include <stdint.h>

#include "platform/biosdata.hpp"
#include "platform/interrupts.hpp"
#include "platform/ports.hpp"
#include "platform/shared.hpp"
#include "platform/stdstream.hpp"
#include "text/bounded.hpp"
#include "text/helpers.hpp"

void ProgramMain();

INTERRUPT_ENTRY(TickEntry, TickHandler)

namespace {
constexpr uint8_t TimerVector = 0x08;
constexpr uint16_t PitCommand = 0x43;
constexpr uint16_t PitChannel0 = 0x40;
constexpr uint16_t PicCommand = 0x20;
constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint8_t Channel0RateGenerator = 0x34;  // channel 0, low then high byte, mode 2
constexpr uint8_t Channel0SquareWave = 0x36;     // the BIOS's setting: mode 3
constexpr uint16_t FastDivisor = 5957;           // 1,193,182 / 5957 = 200.3 Hz
constexpr uint8_t ChainEvery = 11;               // 11 x 5957 = 65,527, close to the BIOS's 65,536
constexpr uint32_t SpanBiosTicks = 36;           // about 2 s

// Rates in thousandths of a hertz, from the PIT's input clock.
constexpr uint32_t BiosTickMilliHz = 18207;   // 1,193,182 / 65,536
constexpr uint32_t OwnTickMilliHz = 200300;   // 1,193,182 / 5957

FarAddress PreviousTimer;
volatile uint16_t OwnTicks;
uint8_t Phase;

void SetTimerRate(uint8_t mode, uint16_t divisor) {
    PortOut(PitCommand, mode);
    PortOut(PitChannel0, uint8_t(divisor & 0xFF));
    PortOut(PitChannel0, uint8_t(divisor >> 8));
}

void PutLine(const char* text) { StdWriteLine(Text255(text)); }

void PutVerdict(const char* what, bool yes) {
    StdWriteLine(Text255(what) + (yes ? ": yes" : ": no"));
}

bool Within(uint32_t value, uint32_t low, uint32_t high) { return value >= low && value <= high; }
}  // namespace

extern "C" void TickHandler() {
    OwnTicks = uint16_t(OwnTicks + 1);
    if (++Phase == ChainEvery) {
        Phase = 0;
        CallAsInterrupt(PreviousTimer);  // its end-of-interrupt ends ours too
    } else {
        PortOut(PicCommand, EndOfInterrupt);
    }
}

void ProgramMain() {
    DisableInterrupts();
    PreviousTimer = GetVector(TimerVector);
    SetVector(TimerVector, TickEntry());
    SetTimerRate(Channel0RateGenerator, FastDivisor);
    EnableInterrupts();

    // Start at a BIOS tick, so that the span holds whole ones.
    uint32_t first = BiosDataDword(BiosTickCount);
    while (BiosDataDword(BiosTickCount) == first) ReadShared(OwnTicks);
    uint32_t start = BiosDataDword(BiosTickCount);
    uint16_t ownStart = ReadShared(OwnTicks);
    while (BiosDataDword(BiosTickCount) - start < SpanBiosTicks) ReadShared(OwnTicks);
    uint32_t bios = BiosDataDword(BiosTickCount) - start;
    uint32_t own = uint16_t(ReadShared(OwnTicks) - ownStart);

    DisableInterrupts();
    SetTimerRate(Channel0SquareWave, 0);
    SetVector(TimerVector, PreviousTimer);
    EnableInterrupts();

    // The span's length by the BIOS's clock, and by our own.
    uint32_t ownMilliHz = own * BiosTickMilliHz / bios;
    uint32_t biosMilliHz = bios * OwnTickMilliHz / own;
    PutLine("tickcount: timer at divisor 5957, chained every 11th tick");
    StdWriteLine(Text255("own ticks per BIOS tick: ") + IntToText(int32_t((own + bios / 2) / bios)));
    PutVerdict("own ticks near 200 per second", Within(ownMilliHz, 190000, 210000));
    PutVerdict("BIOS ticks near 18.2 per second", Within(biosMilliHz, 17700, 18700));
    PutVerdict("timer vector given back", GetVector(TimerVector) == PreviousTimer);
    PutLine("END");
}
