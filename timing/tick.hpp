// The tick timer and the millisecond stopwatch.
//
// TimerInit speeds the PC's timer tick up by SpeedUpFactor (divisor 5957,
// a tick every 4.9925 ms, counted as TickMs) and installs TickHandler in
// vector 8. The handler adds TickMs to the stopwatch while it runs and calls
// the previous handler as an interrupt on every SpeedUpFactor-th tick, so the
// BIOS time of day keeps very nearly its rate (18.209 Hz instead of
// 18.2065 Hz). TimerExit, an exit procedure, gives the standard rate and the
// previous handler back on every way out of the program.
//
// The stopwatch counts nominal milliseconds in steps of TickMs and wraps at
// 65,536; it runs from the first StopwatchRestart on and never stops. The
// handler and the program share exactly its count and its running flag, each
// read and written in one access, with no lock.
//
// Not handled: a second TimerInit; the stopwatch's 0.15 % fast rate (1000
// counted milliseconds are 998.5 ms).
#pragma once

#include <stdint.h>

constexpr uint8_t SpeedUpFactor = 11;  // also the chaining period, in ticks
constexpr uint16_t TickMs = 5;         // counted per tick

void TimerInit();
void SetTickDivisor(uint16_t n);  // n >= 1: the tick made n times faster

void StopwatchRestart();
bool StopwatchElapsed(uint16_t ms);  // true also while the stopwatch has never run
uint16_t StopwatchMs();

// The interrupt handler of vector 8, bound by TimerInit. C linkage, so that
// the interrupt entry can call it.
extern "C" void TickHandler();
