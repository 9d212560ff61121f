// Stalls of the CPU (--stall): the series alone, their moments drawn from
// the seed, and the machine, whose clock and devices go on through a stall
// while no instruction runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bench_programs.hpp"

using namespace Bench;
using namespace std::chrono_literals;
using BenchTest::Program;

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
    Picoseconds Stalled{};
};

// What the series give in a run of 'length' from the start, as a run has
// them: one after another, the last one cut at the end.
Expected InRun(const std::vector<StallSeries>& series, Picoseconds length) {
    Stalls stalls;
    stalls.Reset(series, Seed);
    Picoseconds now{};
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
    EXPECT_EQ(stalls.Take(), 0s);
    EXPECT_EQ(stalls.Count(), 0u);
}

TEST(Stalls, FirstWithinThePeriodThenOnePerPeriodWithinTheJitter) {
    const struct {
        Picoseconds Period, Length, Jitter;
    } cases[] = {
        {100ms, 15us, 0s},
        {250ms, 300us, 50ms},
        {1000ms, 2ms, 999ms},
        {1us, 0s, 0s},
    };
    for (const auto& c : cases) {
        const std::vector<StallSeries> series{{c.Period, c.Length, c.Jitter}};
        const std::vector<Picoseconds> starts = Starts(series, Seed, 50);
        const Picoseconds phase = starts[0];
        EXPECT_LT(phase, c.Period);
        for (size_t k = 1; k < starts.size(); ++k) {
            const Picoseconds nominal = phase + k * c.Period;
            EXPECT_GE(starts[k] + c.Jitter / 2, nominal) << c.Period.count() << " stall " << k;
            EXPECT_LE(starts[k], nominal + (c.Jitter + Picoseconds{1}) / 2) << c.Period.count() << " stall " << k;
            EXPECT_GT(starts[k], starts[k - 1]);
        }
        if (c.Jitter == 0s) {
            EXPECT_EQ(starts[1] - starts[0], c.Period);
        }
    }
}

TEST(Stalls, TheMomentsComeFromTheSeed) {
    const std::vector<StallSeries> series{{500ms, 150us, 100ms},
                                          {300ms, 10us, 0s}};
    EXPECT_EQ(Starts(series, Seed, 20), Starts(series, Seed, 20));
    std::set<Picoseconds> phases;
    for (uint64_t seed = 0; seed < 8; ++seed) phases.insert(Starts(series, seed, 1)[0]);
    EXPECT_GT(phases.size(), 4u);
}

TEST(Stalls, SeveralSeriesAddUp) {
    const StallSeries a{100ms, 1ms, 0s};
    const StallSeries b{33ms, 200us, 10ms};
    const Picoseconds length = 10'000ms;
    const Expected one = InRun({a}, length), other = InRun({b}, length), both = InRun({a, b}, length);
    EXPECT_EQ(both.Count, one.Count + other.Count);
    EXPECT_EQ(both.Stalled, one.Stalled + other.Stalled);
    EXPECT_EQ(one.Count, 100u);
    EXPECT_NEAR(double(other.Count), 10'000 / 33.0, 1.0);
}

// The machine: a busy loop with interrupts off (two instructions a pass,
// every pass counted), and a hlt loop that the ticks wake (idle).
Program Busy() {
    Program busy;
    busy.Cli().Emit({0x40, 0xEB, 0xFD});  // cli / inc ax / jmp back
    return busy;
}

Program Halting() {
    Program halting;
    halting.Sti().Emit({0xF4, 0xEB, 0xFD});  // sti / hlt / jmp back
    return halting;
}

RunReport RunFor(const Program& program, double seconds, const std::vector<StallSeries>& series) {
    MachineSettings settings = BenchTest::TestSettings(seconds);
    settings.Stalls = series;
    settings.StallSeed = Seed;
    Machine machine(settings);
    std::string error;
    EXPECT_TRUE(machine.Load(program.Image(), error)) << error;
    EXPECT_EQ(machine.Run(), ExitCodeTimeLimit) << machine.FaultMessage();
    return machine.Report();
}

TEST(MachineStall, MovesTheClockButRunsNoInstruction) {
    const double seconds = 2;
    const RunReport plain = RunFor(Busy(), seconds, {});
    EXPECT_EQ(plain.Stalls, 0u);
    EXPECT_EQ(plain.StalledSeconds, 0);
    const struct {
        const char* What;
        std::vector<StallSeries> Series;
    } cases[] = {
        {"good BIOS", {{500ms, 15us, 0s}}},
        {"USB legacy", {{250ms, 300us, 100ms}}},
        {"milliseconds", {{1000ms, 4ms, 0s}}},
        {"two series", {{100ms, 150us, 20ms}, {70ms, 1ms, 0s}}},
        {"back to back", {{10ms, 9ms, 9ms}, {7ms, 5ms, 0s}}},
    };
    const Picoseconds instructionPs = Picoseconds{uint64_t(1e6 / MachineSettings{}.Mips)};
    for (const auto& c : cases) {
        const Expected expected = InRun(c.Series, WholePicoseconds(DoubleSeconds(seconds)));
        const RunReport stalled = RunFor(Busy(), seconds, c.Series);
        EXPECT_EQ(stalled.Stalls, expected.Count) << c.What;
        // A stall starts at the end of the block running at its moment: the
        // last one cut at the time limit may differ by a block's time.
        EXPECT_NEAR(stalled.StalledSeconds, InSeconds(expected.Stalled), 1e-6) << c.What;
        EXPECT_NEAR(stalled.EmulatedSeconds, plain.EmulatedSeconds, 1e-6) << c.What;
        // The passes not run are those of the stalled time, to a block.
        const double missing = double(plain.Instructions) - double(stalled.Instructions);
        EXPECT_NEAR(missing, double(expected.Stalled / instructionPs), 4) << c.What;
        EXPECT_EQ(RunFor(Busy(), seconds, c.Series).Instructions, stalled.Instructions) << c.What << ": repeatable";
    }
}

TEST(MachineStall, IdleSkippingStopsAtAStallAndTheTimerGoesOn) {
    const double seconds = 3;
    const std::vector<StallSeries> series{{200ms, 30ms, 50ms}};
    const Expected expected = InRun(series, WholePicoseconds(DoubleSeconds(seconds)));
    const RunReport plain = RunFor(Halting(), seconds, {});
    const RunReport stalled = RunFor(Halting(), seconds, series);
    EXPECT_EQ(stalled.Stalls, expected.Count);
    EXPECT_NEAR(stalled.StalledSeconds, InSeconds(expected.Stalled), 1e-6);
    EXPECT_NEAR(stalled.EmulatedSeconds, plain.EmulatedSeconds, 1e-6);
    // The ticks that fell due in a stall came after it: none is lost.
    EXPECT_EQ(stalled.Ticks, plain.Ticks);
    EXPECT_EQ(stalled.BiosTicks, plain.BiosTicks);
    EXPECT_GT(plain.Ticks, 50u);
    // A run that ends just after the first stall's start, between ticks:
    // the jump of the waiting program stops at the stall.
    const Picoseconds first = Starts(series, Seed, 1)[0];
    const RunReport briefly = RunFor(Halting(), InSeconds(first + 1us), series);
    EXPECT_EQ(briefly.Stalls, 1u);
}

}  // namespace
