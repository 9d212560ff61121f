// DOS's calendar clock: a moment set by the test, running on with simulated
// time. The calendar is the host's (proleptic Gregorian, UTC, so no summer
// time shifts), reached through timegm and gmtime_r.
#include <stdint.h>
#include <time.h>

#include "platform/dosclock.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"

namespace {

using namespace Host::Internal;

constexpr uint64_t MicrosecondsPerSecond = 1000000;
constexpr uint64_t MicrosecondsPerHundredth = 10000;

int64_t BaseSeconds = 0;       // the calendar moment set, in seconds since 1970
uint64_t BaseMicroseconds = 0; // simulated time when it was set

struct Moment {
    tm Calendar;
    uint8_t Hundredths;
};

// The moment a DOS date or time call sees: the call's own time counts first.
Moment Current() {
    DosService();
    uint64_t elapsed = Host::NowMicroseconds() - BaseMicroseconds;
    time_t seconds = time_t(BaseSeconds + int64_t(elapsed / MicrosecondsPerSecond));
    Moment moment{};
    gmtime_r(&seconds, &moment.Calendar);
    moment.Hundredths = uint8_t(elapsed % MicrosecondsPerSecond / MicrosecondsPerHundredth);
    return moment;
}

}  // namespace

namespace Host::Internal {

void ResetClock() { Host::SetDateTime(2000, 1, 1, 0, 0, 0); }

}  // namespace Host::Internal

namespace Host {

void SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    tm calendar{};
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    BaseSeconds = int64_t(timegm(&calendar));
    BaseMicroseconds = NowMicroseconds();
}

}  // namespace Host

DosDate DosGetDate() {
    Moment moment = Current();
    return DosDate{uint16_t(moment.Calendar.tm_year + 1900), uint8_t(moment.Calendar.tm_mon + 1),
                   uint8_t(moment.Calendar.tm_mday), uint8_t(moment.Calendar.tm_wday)};
}

DosTime DosGetTime() {
    Moment moment = Current();
    return DosTime{uint8_t(moment.Calendar.tm_hour), uint8_t(moment.Calendar.tm_min),
                   uint8_t(moment.Calendar.tm_sec), moment.Hundredths};
}
