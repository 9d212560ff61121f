// The 8253/8254 programmable interval timer, channel 0 only: the one that
// raises IRQ 0. Channels 1 and 2 (refresh, speaker) are not modelled; the
// machine refuses their ports.
//
// Modes 0 (one interrupt at terminal count), 2 (rate generator) and 3
// (square wave) are modelled; both periodic modes raise one IRQ 0 per
// divisor clocks. As on the chip, a control word stops the channel until its
// count has been written; a count written again without a control word takes
// effect at the next reload. Counts read back are exact in mode 2 and close
// to the chip's in mode 3 (which counts down by two, twice per period).
#pragma once

#include <stdint.h>

#include "bench/pcfacts.hpp"
#include "bench/time.hpp"

namespace Bench {

struct Pit {
    static constexpr uint32_t ClockHz = PitClockHz;

    // Command byte fields (port 43h).
    static constexpr uint8_t ChannelMask = 0xC0;
    static constexpr uint8_t AccessMask = 0x30;
    static constexpr uint8_t AccessLatch = 0x00;
    static constexpr uint8_t AccessLow = 0x10;
    static constexpr uint8_t AccessHigh = 0x20;
    static constexpr uint8_t AccessLowHigh = 0x30;
    static constexpr uint8_t ModeMask = 0x0E;
    static constexpr uint8_t BcdBit = 0x01;

    // The state the BIOS leaves: mode 3, divisor 65,536, counting from time 0.
    void Reset();

    // Gives false for what the model does not handle (another channel, BCD
    // counting, modes 1, 4, 5, the read-back command).
    bool WriteCommand(uint8_t value, Picoseconds now);
    void WriteData(uint8_t value, Picoseconds now);
    uint8_t ReadData(Picoseconds now);

    // The moment of the next rising edge of the output (an IRQ 0 request),
    // or Never while the channel waits for its count or a one-shot is done.
    Picoseconds NextEdge() const;
    // Passes every edge up to now; gives how many there were.
    uint32_t TakeEdges(Picoseconds now);

    uint32_t Divisor() const { return Divisor_; }  // 1 to 65,536
    uint8_t Mode() const { return Mode_; }

    static uint64_t ClocksAt(Picoseconds t);
    static Picoseconds TimeOfClock(uint64_t clock);

private:
    uint16_t CurrentCount(Picoseconds now) const;
    void LoadCount(uint32_t divisor, Picoseconds now);

    uint8_t Mode_ = 3;
    uint8_t Access_ = AccessLowHigh;
    uint32_t Divisor_ = 65536;
    uint32_t PendingDivisor_ = 0;  // written without a control word; 0 = none
    bool Counting_ = true;
    bool OneShotDone_ = false;
    uint64_t NextEdgeClock_ = 65536;
    mutable uint64_t EdgeTimeClock_ = ~uint64_t(0);  // the NextEdgeClock_ that EdgeTime_ is the time of
    mutable Picoseconds EdgeTime_{};

    bool WriteHighNext_ = false;
    uint8_t WriteLow_ = 0;
    bool Latched_ = false;
    uint16_t LatchValue_ = 0;
    bool ReadHighNext_ = false;
};

}  // namespace Bench
