// The pace of the interactive run, fed with made-up host and emulated times:
// the host waits while the PC is ahead, a host too slow to keep up starts
// the pacing again from where it is, and the time a stopped process stood
// is caught up with.
#include <gtest/gtest.h>

#include "bench/pacing.hpp"

using namespace Bench;
using namespace std::chrono_literals;

namespace {

Picoseconds Ms(uint64_t ms) { return std::chrono::milliseconds(ms); }

// A pacing started at host 1000 s and emulated 0.
struct Paced : testing::Test {
    Pacing pacing;
    static constexpr Pacing::Host Start = 1000s;
    void SetUp() override { EXPECT_EQ(pacing.Pace(Start, 0s), 0ns); }
    Pacing::Host At(Pacing::Host host, Picoseconds emulated) { return pacing.Pace(Start + host, emulated); }
};

TEST_F(Paced, TheHostWaitsWhileThePcIsAheadALittleAtATime) {
    struct Case {
        Pacing::Host Host;
        uint64_t EmulatedMs;
        Pacing::Host Sleep;
    } cases[] = {
        {0ms, 10, 10ms}, {5ms, 10, 5ms}, {10ms, 10, 0ms}, {0ms, 200, Pacing::MostSleep},
        {400ms, 10, 0ms},  // behind, but not so far that the pacing starts again
    };
    for (const Case& c : cases) {
        EXPECT_EQ(At(c.Host, Ms(c.EmulatedMs)), c.Sleep) << c.Host.count() << " ns, " << c.EmulatedMs << " ms";
    }
    EXPECT_EQ(pacing.Lag(), 0ns);
}

TEST_F(Paced, AHostTooSlowStartsThePacingAgainAndTheLagStays) {
    EXPECT_EQ(At(900ms, Ms(100)), 0ns);  // 800 ms behind: from here on
    EXPECT_EQ(pacing.Lag(), 800ms);
    EXPECT_EQ(At(900ms, Ms(110)), 10ms) << "the PC 10 ms ahead of the new start";
    EXPECT_EQ(At(2000ms, Ms(110)), 0ns);
    EXPECT_EQ(pacing.Lag(), 800ms + 1090ms);
    EXPECT_FALSE(pacing.CatchingUp());
}

TEST_F(Paced, AfterAStopThePcCatchesUpWithTheHost) {
    EXPECT_EQ(At(1000ms, Ms(1000)), 0ns);
    pacing.Stopped();  // 12 s in the background
    EXPECT_EQ(At(13000ms, Ms(1000)), 0ns);
    EXPECT_TRUE(pacing.CatchingUp());
    // The PC runs flat out: its clock 100 times as fast as the host's.
    for (int ms = 1; ms <= 120; ++ms) EXPECT_EQ(At(13000ms + ms * 1ms, Ms(1000 + 100 * ms)), 0ns);
    EXPECT_TRUE(pacing.CatchingUp());
    EXPECT_EQ(At(13122ms, Ms(13200)), Pacing::MostSleep) << "caught up, 78 ms ahead";
    EXPECT_FALSE(pacing.CatchingUp());
    EXPECT_EQ(pacing.Lag(), 0ns);
    EXPECT_EQ(At(13200ms, Ms(13210)), 10ms) << "paced from the first start on";
}

TEST_F(Paced, ACatchUpThatGainsNothingIsGivenUp) {
    pacing.Stopped();
    EXPECT_EQ(At(5000ms, Ms(0)), 0ns);  // 5 s behind
    EXPECT_EQ(At(5900ms, Ms(500)), 0ns);
    EXPECT_TRUE(pacing.CatchingUp()) << "5.4 s behind, but no look yet";
    EXPECT_EQ(At(6000ms, Ms(1100)), 0ns);  // 4.9 s behind: gained 0.1 s in a second
    EXPECT_TRUE(pacing.CatchingUp());
    EXPECT_EQ(At(7000ms, Ms(2000)), 0ns);  // 5 s behind: lost 0.1 s, given up
    EXPECT_FALSE(pacing.CatchingUp());
    EXPECT_EQ(pacing.Lag(), 5000ms);
    EXPECT_EQ(At(7000ms, Ms(2005)), 5ms);
}

}  // namespace
