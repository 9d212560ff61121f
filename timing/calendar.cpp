#include "timing/calendar.hpp"

#include "platform/dosclock.hpp"
#include "text/helpers.hpp"

namespace {
constexpr uint16_t FirstYear = 1980;
constexpr uint32_t SecondsPerDay = 86400;
constexpr uint8_t MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct Moment {
    DosDate Date;
    DosTime Time;
};

bool SameDate(const DosDate& a, const DosDate& b) {
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day;
}

// The date and a time of that same date, also at the stroke of midnight.
Moment ReadMoment() {
    Moment moment{DosGetDate(), DosGetTime()};
    DosDate again = DosGetDate();
    if (!SameDate(again, moment.Date)) {
        moment.Date = again;
        moment.Time = DosGetTime();
    }
    return moment;
}

// Every year divisible by 4 from 1980 to 2099 is a leap year (2000 is too).
bool LeapYear(uint16_t year) { return year % 4 == 0; }

uint32_t DaysSince1980(const DosDate& date) {
    // The years before: 365 days each and a leap day for every fourth one,
    // counted from 1980 itself.
    const uint32_t years = uint16_t(date.Year - FirstYear);
    uint32_t days = years * 365 + (years + 3) / 4;
    for (uint8_t month = 1; month < date.Month && month <= 12; ++month) {
        days += MonthDays[month - 1];
        if (month == 2 && LeapYear(date.Year)) ++days;
    }
    return days + date.Day - 1;
}
}  // namespace

uint32_t CalendarSeconds() {
    const Moment now = ReadMoment();
    return DaysSince1980(now.Date) * SecondsPerDay +
           (uint32_t(now.Time.Hour) * 60 + now.Time.Minute) * 60 + now.Time.Second;
}

void CountdownStart(int32_t seconds, Countdown& countdown) {
    countdown.Deadline = CalendarSeconds() + uint32_t(seconds);
}

int32_t CountdownRemaining(const Countdown& countdown) {
    return int32_t(countdown.Deadline - CalendarSeconds());
}

Text255 TimestampText() {
    const Moment now = ReadMoment();
    const uint16_t parts[6] = {now.Date.Day,  now.Date.Month,  now.Date.Year,
                               now.Time.Hour, now.Time.Minute, now.Time.Second};
    static const char* const separators[6] = {".", ".", ", ", ":", ":", ""};
    Text255 stamp;
    for (uint8_t i = 0; i < 6; ++i) {
        stamp += IntToTextZero(parts[i], i < 3 ? 1 : 2);  // the date without leading zeros
        stamp += separators[i];
    }
    return stamp;
}
