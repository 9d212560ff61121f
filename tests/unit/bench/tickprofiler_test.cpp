// The tick profiler: a tick lasts from its delivery to the return with the
// stack of before the delivery, a tick nested in another counts on its own
// and in the outer one, and Reset forgets the ticks in progress.
#include <gtest/gtest.h>

#include "bench/tickprofiler.hpp"

using namespace Bench;

namespace {

constexpr uint64_t Outer = 0x10100, Inner = 0xF0010;

TEST(TickProfiler, CountsATickToTheReturnWithItsStack) {
    TickProfiler ticks;
    ticks.Delivered(Outer, 0x0800, 0xFFF0, 1000);
    ASSERT_TRUE(ticks.AtReturn(Outer));
    ticks.Returned(0x0800, 0xFFE0, 1010);  // the address on the handler's own stack: no return
    ticks.Delivered(Inner, 0x0800, 0xFFE0, 1020);
    EXPECT_TRUE(ticks.AtReturn(Inner));
    EXPECT_FALSE(ticks.AtReturn(Outer));
    ticks.Returned(0x0800, 0xFFE0, 1050);
    EXPECT_TRUE(ticks.AtReturn(Outer));
    ticks.Returned(0x0800, 0xFFF0, 1100);
    EXPECT_FALSE(ticks.AtReturn(Outer));
    EXPECT_EQ(ticks.Count(), 2u);
    EXPECT_EQ(ticks.Instructions().Count(), 2u);
    EXPECT_EQ(ticks.Instructions().Max(), 100u);
    EXPECT_EQ(ticks.Instructions().Median(), 100u);  // of 30 and 100, the one at index 1
}

TEST(TickProfiler, ResetForgetsTheTicksAndTheHandlersInProgress) {
    TickProfiler ticks;
    ticks.Delivered(Outer, 0x0800, 0xFFF0, 0);
    ticks.Returned(0x0800, 0xFFF0, 40);
    ticks.Delivered(Outer, 0x0800, 0xFFF0, 50);
    ticks.Reset();
    EXPECT_FALSE(ticks.AtReturn(Outer));
    ticks.Returned(0x0800, 0xFFF0, 90);
    EXPECT_EQ(ticks.Count(), 0u);
    EXPECT_EQ(ticks.Instructions().Count(), 0u);
    EXPECT_EQ(ticks.Instructions().Max(), 0u);
}

}  // namespace
