// Emulated time of the bench, in picoseconds: fine enough that an
// instruction at any sensible --mips and a PIT clock period both round to
// whole units without a drift that a test could see. A moment is the span
// since the PC was switched on.
//
// Any std::chrono duration of whole seconds, milliseconds, microseconds or
// nanoseconds converts to Picoseconds as it is; the other way, and to or
// from a plain number, goes through duration_cast, count() or the helpers
// below.
#pragma once

#include <stdint.h>

#include <chrono>
#include <ratio>

namespace Bench {

using Picoseconds = std::chrono::duration<uint64_t, std::pico>;

// The moment that never comes: no edge ahead, no end to the run.
constexpr Picoseconds Never = Picoseconds::max();

// The longest run the emulated clock holds with room to spare (2^64 ps is
// about 213 days).
constexpr std::chrono::seconds LongestRun{18'000'000};
constexpr uint64_t LongestRunSeconds = uint64_t(LongestRun.count());

// For arithmetic wider than a duration's 64 bits (clock counts, sample
// counts in 128 bits): the picoseconds in a second as a plain number.
constexpr uint64_t PicosecondsPerSecond = Picoseconds{std::chrono::seconds{1}}.count();

// Spans given as doubles (the values of options, a test's lengths), in the
// unit they come in.
using DoubleSeconds = std::chrono::duration<double>;
using DoubleMilliseconds = std::chrono::duration<double, std::milli>;
using DoubleMicroseconds = std::chrono::duration<double, std::micro>;

// The whole picoseconds in such a span: the picosecond at or below. The
// span is taken in seconds, as the options have always been read: a value
// in milliseconds or microseconds is divided down to seconds first (a
// double multiplied straight to picoseconds may round to a neighbouring
// picosecond, and a run would change).
constexpr Picoseconds WholePicoseconds(DoubleSeconds span) { return std::chrono::duration_cast<Picoseconds>(span); }

// Seconds as a run's report gives them, as near as a double comes.
constexpr double InSeconds(Picoseconds t) { return DoubleSeconds(t).count(); }

}  // namespace Bench
