// DOS's calendar clock: a moment set by the test, running on with simulated
// time to the microsecond (so the hundredths move smoothly, not in steps of
// the BIOS tick). Dates are the bench's calendar (std::chrono's civil
// calendar, bench/calendar.hpp): proleptic Gregorian, no time zone, so no
// summer time shifts; the weekday is numbered as INT 21h function 2Ah
// numbers it.
//
// Not handled: setting the date or time from the program, and the BIOS tick
// count or its midnight flag, which this clock does not read.
#include <stdint.h>

#include <chrono>

#include "bench/calendar.hpp"
#include "platform/dosclock.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"

namespace {

using namespace Host::Internal;
using Microseconds = std::chrono::microseconds;
using Moment = std::chrono::sys_time<Microseconds>;

Moment Base;                    // the calendar moment set
uint64_t BaseMicroseconds = 0;  // simulated time when it was set

// The moment a DOS date or time call sees: the call's own time counts first.
Moment Current() {
    DosService();
    return Base + Microseconds{Host::NowMicroseconds() - BaseMicroseconds};
}

std::chrono::sys_days DayOf(Moment moment) { return std::chrono::floor<std::chrono::days>(moment); }

}  // namespace

namespace Host::Internal {

void ResetClock() { Host::SetDateTime(2000, 1, 1, 0, 0, 0); }

}  // namespace Host::Internal

namespace Host {

// A day past the month's end runs on into the next month, as a count of
// days from the month's first would.
void SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    const Bench::CalendarDate first = std::chrono::year{year} / std::chrono::month{unsigned(month)} / 1;
    Base = std::chrono::sys_days{first} + std::chrono::days{day - 1} + std::chrono::hours{hour} +
           std::chrono::minutes{minute} + std::chrono::seconds{second};
    BaseMicroseconds = NowMicroseconds();
}

}  // namespace Host

DosDate DosGetDate() {
    const Bench::CalendarDate date{DayOf(Current())};
    return DosDate{uint16_t(int(date.year())), uint8_t(unsigned(date.month())), uint8_t(unsigned(date.day())),
                   uint8_t(Bench::Weekday(date))};
}

DosTime DosGetTime() {
    const Moment moment = Current();
    const std::chrono::hh_mm_ss<Microseconds> time{moment - DayOf(moment)};
    return DosTime{uint8_t(time.hours().count()), uint8_t(time.minutes().count()), uint8_t(time.seconds().count()),
                   uint8_t(time.subseconds().count() / 10000)};
}
