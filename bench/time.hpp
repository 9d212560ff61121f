// Emulated time of the bench, in picoseconds: fine enough that an
// instruction at any sensible --mips and a PIT clock period both round to
// whole units without a drift that a test could see.
#pragma once

#include <stdint.h>

namespace Bench {

using Picoseconds = uint64_t;

constexpr Picoseconds PsPerUs = 1'000'000;
constexpr Picoseconds PsPerMs = 1'000'000'000;
constexpr Picoseconds PsPerSecond = 1'000'000'000'000;
constexpr Picoseconds Never = UINT64_MAX;

// The longest run the emulated clock holds with room to spare (2^64 ps is
// about 213 days).
constexpr uint64_t LongestRunSeconds = 18'000'000;

constexpr Picoseconds Microseconds(uint64_t us) { return us * PsPerUs; }
constexpr Picoseconds Milliseconds(uint64_t ms) { return ms * PsPerMs; }

}  // namespace Bench
