// The calendar clock: the date and time that DOS keeps, as a count of
// seconds for countdowns and as the timestamp text of a log line. Every call
// reads DOS afresh; the clock keeps no state and does not use the tick.
//
// Calendar seconds count real days (month lengths and leap years from 1980
// to 2099) from 1 January 1980, in 32-bit arithmetic that wraps modulo 2^32;
// only differences carry meaning, read as signed 32-bit numbers, so a
// countdown runs its exact length across any month or year end.
//
// The date and the time come from two DOS services. At the stroke of
// midnight the old date could meet the new time, a day early; the date is
// therefore read again after the time, and when it has changed, the time is
// read again with it.
#pragma once

#include <stdint.h>

#include "text/bounded.hpp"

struct Countdown {
    uint32_t Deadline;  // the calendar seconds at which it runs out
};

uint32_t CalendarSeconds();
void CountdownStart(int32_t seconds, Countdown& countdown);
int32_t CountdownRemaining(const Countdown& countdown);  // 0 or less: run out

// "D.M.YYYY, HH:MM:SS": day, month and year without leading zeros, the time
// with two digits each.
Text255 TimestampText();
