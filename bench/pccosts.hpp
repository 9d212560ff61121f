// The figures of the emulated PC that both of its drivers use, the bench's
// machine and the host build's platform: each stands here once.
#pragma once

#include <stdint.h>

namespace Bench {

// The 8253/8254's input clock: 14.31818 MHz / 12, the same on every PC.
constexpr uint32_t PitClockHz = 1'193'182;
// What one DOS (INT 21h) or video BIOS (INT 10h) service costs in emulated
// time, whatever it does: its code is the bench's, not a real DOS's.
constexpr uint32_t ServiceCostUs = 20;

}  // namespace Bench
