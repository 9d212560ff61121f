// Turning the 40 pulse counts of one exchange into the reading text, and the
// fixed-point text of a real number. Pure functions with no I/O, so that
// host tests feed them tables of counts.
//
// A bit is 1 when its count is above half the largest count of the frame:
// the sensor's 1 bits are high for about 70 us and its 0 bits for about
// 26 us, so the relative test needs no calibration to the processor's speed.
// No plausibility test is made: whatever the frame carries is written out.
#pragma once

#include <stdint.h>

#include "text/bounded.hpp"

constexpr uint8_t SensorBits = 40;
constexpr uint8_t RealTextMaxDecimals = 11;
constexpr uint8_t RealTextMaxLength = 80;

// One exchange's outcome: "humidity, temperature" with an optional
// ", ** note"; both values empty in the two error forms.
using ReadingText = Text255;

extern const char* const ChecksumNote;   // appended to the values
extern const char* const WiringError;    // the whole text
extern const char* const TimeoutError;   // the whole text

ReadingText DecodeReading(const uint16_t (&counts)[SensorBits]);

// The decimal text of value with exactly decimals digits after the point
// (at most RealTextMaxDecimals; none and no point for 0), rounded at the
// last digit with halves away from zero; "-" before a negative value, at
// least one digit before the point, no blanks, no exponent, at most
// RealTextMaxLength characters (a longer text keeps its first ones).
// Exact for the values of the readings: k / 10 with one decimal gives the
// digits of every whole k from -32,767 to 65,535 (a host test goes through
// all of them). Other values are scaled by ten in doubles, which
// can round: a value one would write as a half at the last digit kept
// (0.15 with one decimal is 0.1499... as a double) may go either way, and
// beyond 2^53 only the 16 digits a double holds are right, with zeros below
// them. An infinity or a NaN gives 0.
Text255 RealToText(double value, uint8_t decimals);
