// Stalls of the emulated CPU, as a later PC's system management (an SMI)
// takes it away: the CPU runs no instruction for a while, the clock and the
// devices go on. Each series stops the CPU for Length every Period: its
// first stall at a moment drawn from the seed within the first period (the
// phase), stall k after it at phase + k * Period moved by a random amount
// from -Jitter/2 to +Jitter/2 (drawn for each stall, not added up). A
// stall that falls due while another one holds the CPU follows it.
#pragma once

#include <stdint.h>

#include <random>
#include <vector>

#include "bench/time.hpp"

namespace Bench {

struct StallSeries {
    Picoseconds Period{};  // more than 0
    Picoseconds Length{};  // less than Period
    Picoseconds Jitter{};  // less than Period
};

class Stalls {
public:
    void Reset(const std::vector<StallSeries>& series, uint64_t seed);
    // The start of the next stall of any series; Never without one.
    Picoseconds NextStart() const { return Next_; }
    // The stall that starts at NextStart(): its length, at most 'most' (what
    // is left of the run), counted; its series moves on to its next stall.
    Picoseconds Take(Picoseconds most = Never);
    uint64_t Count() const { return Count_; }
    Picoseconds StalledPs() const { return StalledPs_; }

private:
    struct Series {
        StallSeries Settings;
        std::mt19937_64 Random;
        Picoseconds Phase{};
        uint64_t Index = 0;  // of the stall at Start
        Picoseconds Start{};
    };
    Picoseconds Draw(Series& series, Picoseconds span);  // 0 to span - 1
    void Schedule(Series& series);
    void FindNext();

    std::vector<Series> Series_;
    Picoseconds Next_ = Never;
    uint64_t Count_ = 0;
    Picoseconds StalledPs_{};
};

}  // namespace Bench
