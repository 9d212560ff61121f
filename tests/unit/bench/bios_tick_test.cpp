// The BIOS's tick count in C++ (Bios::CountTick), as its timer handler's
// code keeps it: up by one, a carry into the high word, and at a day's
// ticks back to 0 with the midnight flag set.
#include <gtest/gtest.h>

#include "bench/bios.hpp"

using namespace Bench;

namespace {

TEST(BiosTick, CountsAndWrapsAtMidnight) {
    const struct {
        uint32_t Before, After;
        uint8_t FlagBefore, FlagAfter;
    } cases[] = {
        {0, 1, 0, 0},
        {0xFFFF, 0x10000, 0, 0},                       // the carry into 006Eh
        {Bios::TicksPerDay - 2, Bios::TicksPerDay - 1, 0, 0},
        {Bios::TicksPerDay - 1, 0, 0, 1},              // midnight
        {Bios::TicksPerDay - 1, 0, 1, 1},              // a flag DOS has not taken stays set
        {5, 6, 1, 1},
        {Bios::TicksPerDay, Bios::TicksPerDay + 1, 0, 0},  // only reaching a day's ticks wraps
    };
    for (const auto& c : cases) {
        Memory memory;
        Bios bios{memory};
        bios.SetDataWord(Bios::TickCount, uint16_t(c.Before));
        bios.SetDataWord(Bios::TickCount + 2, uint16_t(c.Before >> 16));
        bios.SetDataByte(Bios::MidnightFlag, c.FlagBefore);
        bios.CountTick();
        EXPECT_EQ(bios.TickCountNow(), c.After) << std::hex << c.Before;
        EXPECT_EQ(bios.DataByte(Bios::MidnightFlag), c.FlagAfter) << std::hex << c.Before;
    }
}

}  // namespace
