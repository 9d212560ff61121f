#include "bench/pit.hpp"

namespace Bench {

uint64_t Pit::ClocksAt(Picoseconds t) {
    return uint64_t((unsigned __int128)t.count() * ClockHz / PicosecondsPerSecond);
}

Picoseconds Pit::TimeOfClock(uint64_t clock) {
    // The first picosecond at which the clock count has reached 'clock'.
    unsigned __int128 scaled = (unsigned __int128)clock * PicosecondsPerSecond;
    return Picoseconds{uint64_t((scaled + ClockHz - 1) / ClockHz)};
}

void Pit::Reset() { *this = Pit{}; }

bool Pit::WriteCommand(uint8_t value, Picoseconds now) {
    if ((value & ChannelMask) != 0) return false;
    if ((value & AccessMask) == AccessLatch) {
        if (!Latched_) {
            Latched_ = true;
            LatchValue_ = CurrentCount(now);
            ReadHighNext_ = false;
        }
        return true;
    }
    if (value & BcdBit) return false;
    uint8_t mode = (value & ModeMask) >> 1;
    if (mode >= 6) mode -= 4;  // 6 and 7 are aliases of 2 and 3
    if (mode != 0 && mode != 2 && mode != 3) return false;
    Mode_ = mode;
    Access_ = value & AccessMask;
    Counting_ = false;  // until the count is written
    PendingDivisor_ = 0;
    WriteHighNext_ = Access_ == AccessHigh;
    Latched_ = false;
    ReadHighNext_ = false;
    return true;
}

void Pit::LoadCount(uint32_t divisor, Picoseconds now) {
    if (divisor == 0) divisor = 65536;
    if (!Counting_ || Mode_ == 0) {
        // The count starts at the next clock after it was written.
        Divisor_ = divisor;
        Counting_ = true;
        OneShotDone_ = false;
        NextEdgeClock_ = ClocksAt(now) + 1 + divisor;
    } else {
        PendingDivisor_ = divisor;
    }
}

void Pit::WriteData(uint8_t value, Picoseconds now) {
    switch (Access_) {
    case AccessLow:
        LoadCount(value, now);
        break;
    case AccessHigh:
        LoadCount(uint32_t(value) << 8, now);
        break;
    default:
        if (!WriteHighNext_) {
            WriteLow_ = value;
            WriteHighNext_ = true;
        } else {
            WriteHighNext_ = false;
            LoadCount(uint32_t(value) << 8 | WriteLow_, now);
        }
        break;
    }
}

uint16_t Pit::CurrentCount(Picoseconds now) const {
    if (!Counting_) return uint16_t(Divisor_);
    uint64_t clock = ClocksAt(now);
    if (Mode_ == 0) {
        if (clock >= NextEdgeClock_) return uint16_t(0x10000 - (clock - NextEdgeClock_) % 0x10000);
        return uint16_t(NextEdgeClock_ - clock);
    }
    if (clock >= NextEdgeClock_) return uint16_t(Divisor_);  // an edge not yet taken
    uint32_t left = uint32_t(NextEdgeClock_ - clock);  // 1 .. divisor
    if (Mode_ == 2) return uint16_t(left);
    // Square wave: counts down by two through each half period.
    uint32_t half = Divisor_ / 2;
    if (half == 0) return uint16_t(Divisor_);
    uint32_t intoHalf = (Divisor_ - left) % half;
    return uint16_t(Divisor_ - 2 * intoHalf);
}

uint8_t Pit::ReadData(Picoseconds now) {
    uint16_t count = Latched_ ? LatchValue_ : CurrentCount(now);
    uint8_t byte;
    if (Access_ == AccessLow) {
        byte = uint8_t(count);
        Latched_ = false;
    } else if (Access_ == AccessHigh) {
        byte = uint8_t(count >> 8);
        Latched_ = false;
    } else if (!ReadHighNext_) {
        byte = uint8_t(count);
        ReadHighNext_ = true;
    } else {
        byte = uint8_t(count >> 8);
        ReadHighNext_ = false;
        Latched_ = false;
    }
    return byte;
}

Picoseconds Pit::NextEdge() const {
    if (!Counting_ || OneShotDone_) return Never;
    // Asked for several times between edges: the division once per edge.
    if (EdgeTimeClock_ != NextEdgeClock_) {
        EdgeTime_ = TimeOfClock(NextEdgeClock_);
        EdgeTimeClock_ = NextEdgeClock_;
    }
    return EdgeTime_;
}

uint32_t Pit::TakeEdges(Picoseconds now) {
    uint32_t edges = 0;
    while (Counting_ && !OneShotDone_ && NextEdge() <= now) {
        ++edges;
        if (Mode_ == 0) {
            OneShotDone_ = true;
            break;
        }
        if (PendingDivisor_ != 0) {
            Divisor_ = PendingDivisor_;
            PendingDivisor_ = 0;
        }
        NextEdgeClock_ += Divisor_;
    }
    return edges;
}

}  // namespace Bench
