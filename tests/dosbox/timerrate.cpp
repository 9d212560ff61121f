// DOS test program for the acceptance run in DOSBox: the timer as the
// program that ran before it left it. It prints where vector 8 points; the
// timer's rate, from the largest count that channel 0 shows over a few
// periods (the standard divisor 65,536 counts from 65,535 down; a divisor
// left at 5957 for 200 ticks a second never shows more than 5957); and the
// BIOS ticks (0040:006C) counted over five seconds of the CMOS real-time
// clock, which keeps the host's time apart from the emulated timer: about 91
// at 18.2 ticks a second when the emulation keeps up with real time, none if
// nothing counts the ticks any more.
#include <stdint.h>

#include "platform/biosdata.hpp"
#include "platform/interrupts.hpp"
#include "platform/ports.hpp"
#include "platform/stdstream.hpp"
#include "text/bounded.hpp"
#include "text/helpers.hpp"

void ProgramMain();

namespace {
constexpr uint16_t CmosIndex = 0x70;
constexpr uint16_t CmosData = 0x71;
constexpr uint8_t CmosSeconds = 0x00;
constexpr uint8_t CmosStatusA = 0x0A;
constexpr uint8_t UpdateInProgress = 0x80;  // status A: the clock is changing its registers
constexpr uint16_t PitCommand = 0x43;
constexpr uint16_t PitChannel0 = 0x40;
constexpr uint8_t LatchChannel0 = 0x00;
constexpr uint16_t StandardCountAbove = 60000;  // only a divisor near 65,536 counts this high
constexpr uint8_t Seconds = 5;

uint8_t CmosRead(uint8_t index) {
    PortOut(CmosIndex, index);
    return PortIn(CmosData);
}

// The real-time clock's seconds, read while it is not updating them.
uint8_t RtcSeconds() {
    while (CmosRead(CmosStatusA) & UpdateInProgress) {
    }
    return CmosRead(CmosSeconds);
}

void WaitForTheNextSecond() {
    const uint8_t now = RtcSeconds();
    while (RtcSeconds() == now) {
    }
}

uint16_t Channel0Count() {
    PortOut(PitCommand, LatchChannel0);
    const uint8_t low = PortIn(PitChannel0);
    return uint16_t(low | PortIn(PitChannel0) << 8);
}

// The largest count seen while the BIOS tick moves on three times.
uint16_t LargestCount() {
    uint16_t largest = 0;
    const uint32_t start = BiosDataDword(BiosTickCount);
    for (uint8_t second = 0; BiosDataDword(BiosTickCount) - start < 3 && second < 3;) {
        const uint8_t rtc = RtcSeconds();
        for (uint16_t i = 0; i < 2000; ++i) {
            const uint16_t count = Channel0Count();
            if (count > largest) largest = count;
        }
        if (RtcSeconds() != rtc) ++second;  // gives up after 3 s without ticks
    }
    return largest;
}

Text255 Hex4(uint16_t value) {
    Text255 text;
    for (int shift = 12; shift >= 0; shift -= 4) text += "0123456789ABCDEF"[(value >> shift) & 15];
    return text;
}
}  // namespace

void ProgramMain() {
    const FarAddress timer = GetVector(8);
    Text255 line("vector 8: ");
    line += Hex4(timer.Segment);
    line += ':';
    line += Hex4(timer.Offset);
    StdWriteLine(line);

    StdWriteLine(Text255(LargestCount() > StandardCountAbove ? "timer: the standard rate"
                                                               : "timer: not the standard rate"));

    WaitForTheNextSecond();
    const uint32_t first = BiosDataDword(BiosTickCount);
    for (uint8_t i = 0; i < Seconds; ++i) WaitForTheNextSecond();
    line = "BIOS ticks in 5 s of the real-time clock: ";
    line += IntToText(int32_t(BiosDataDword(BiosTickCount) - first));
    StdWriteLine(line);
}
