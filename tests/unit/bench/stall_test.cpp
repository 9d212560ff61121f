// Stalls of the CPU: the series alone, their moments drawn from the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bench/stalls.hpp"

using namespace Bench;

namespace {

constexpr uint64_t Seed = 7;

// The starts of the first 'count' stalls, in order.
std::vector<Picoseconds> Starts(const std::vector<StallSeries>& series, uint64_t seed, int count) {
    Stalls stalls;
    stalls.Reset(series, seed);
    std::vector<Picoseconds> starts;
    for (int i = 0; i < count; ++i) {
        starts.push_back(stalls.NextStart());
        stalls.Take();
    }
    return starts;
}

struct Expected {
    uint64_t Count = 0;
    Picoseconds Stalled = 0;
};

// What the series give in a run of 'length' from the start, as a run has
// them: one after another, the last one cut at the end.
Expected InRun(const std::vector<StallSeries>& series, Picoseconds length) {
    Stalls stalls;
    stalls.Reset(series, Seed);
    Picoseconds now = 0;
    while (true) {
        now = std::max(now, stalls.NextStart());
        if (now >= length) break;
        now += stalls.Take(length - now);
    }
    return {stalls.Count(), stalls.StalledPs()};
}

TEST(Stalls, NoSeriesNoStall) {
    Stalls stalls;
    stalls.Reset({}, Seed);
    EXPECT_EQ(stalls.NextStart(), Never);
    EXPECT_EQ(stalls.Take(), 0u);
    EXPECT_EQ(stalls.Count(), 0u);
}

TEST(Stalls, FirstWithinThePeriodThenOnePerPeriodWithinTheJitter) {
    const struct {
        Picoseconds Period, Length, Jitter;
    } cases[] = {
        {Milliseconds(100), Microseconds(15), 0},
        {Milliseconds(250), Microseconds(300), Milliseconds(50)},
        {Milliseconds(1000), Milliseconds(2), Milliseconds(999)},
        {Microseconds(1), 0, 0},
    };
    for (const auto& c : cases) {
        const std::vector<StallSeries> series{{c.Period, c.Length, c.Jitter}};
        const std::vector<Picoseconds> starts = Starts(series, Seed, 50);
        const Picoseconds phase = starts[0];
        EXPECT_LT(phase, c.Period);
        for (size_t k = 1; k < starts.size(); ++k) {
            const Picoseconds nominal = phase + k * c.Period;
            EXPECT_GE(starts[k] + c.Jitter / 2, nominal) << c.Period << " stall " << k;
            EXPECT_LE(starts[k], nominal + (c.Jitter + 1) / 2) << c.Period << " stall " << k;
            EXPECT_GT(starts[k], starts[k - 1]);
        }
        if (c.Jitter == 0) {
            EXPECT_EQ(starts[1] - starts[0], c.Period);
        }
    }
}

TEST(Stalls, TheMomentsComeFromTheSeed) {
    const std::vector<StallSeries> series{{Milliseconds(500), Microseconds(150), Milliseconds(100)},
                                          {Milliseconds(300), Microseconds(10), 0}};
    EXPECT_EQ(Starts(series, Seed, 20), Starts(series, Seed, 20));
    std::set<Picoseconds> phases;
    for (uint64_t seed = 0; seed < 8; ++seed) phases.insert(Starts(series, seed, 1)[0]);
    EXPECT_GT(phases.size(), 4u);
}

TEST(Stalls, SeveralSeriesAddUp) {
    const StallSeries a{Milliseconds(100), Milliseconds(1), 0};
    const StallSeries b{Milliseconds(33), Microseconds(200), Milliseconds(10)};
    const Picoseconds length = Milliseconds(10'000);
    const Expected one = InRun({a}, length), other = InRun({b}, length), both = InRun({a, b}, length);
    EXPECT_EQ(both.Count, one.Count + other.Count);
    EXPECT_EQ(both.Stalled, one.Stalled + other.Stalled);
    EXPECT_EQ(one.Count, 100u);
    EXPECT_NEAR(double(other.Count), 10'000 / 33.0, 1.0);
}

}  // namespace
