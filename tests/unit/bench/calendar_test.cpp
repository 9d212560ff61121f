// The bench's calendar: the day after a date across month ends, year ends
// and leap days (1900 and 2100 have none, 2000 and 2024 have one), the
// weekday DOS gives, the day count of CLOCK$, and which dates DOS keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bench/calendar.hpp"

using namespace Bench;
using std::chrono::year;

namespace {
std::string Text(CalendarDate date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()), unsigned(date.day()));
    return text;
}

struct Day {
    CalendarDate Date, Next;
    int Weekday;  // 0 = Sunday
    int DaysSince1980;
    bool Dos;  // a date DOS keeps
};

const Day Days[] = {
    {year{1979} / 12 / 31, year{1980} / 1 / 1, 1, 0, false},
    {year{1980} / 1 / 1, year{1980} / 1 / 2, 2, 0, true},
    {year{1980} / 2 / 29, year{1980} / 3 / 1, 5, 59, true},
    {year{1981} / 1 / 1, year{1981} / 1 / 2, 4, 366, true},
    {year{1900} / 2 / 28, year{1900} / 3 / 1, 3, 0, false},
    {year{2000} / 2 / 28, year{2000} / 2 / 29, 1, 7363, true},
    {year{2024} / 2 / 28, year{2024} / 2 / 29, 3, 16129, true},
    {year{2100} / 2 / 28, year{2100} / 3 / 1, 0, 43888, false},
    {year{2026} / 4 / 30, year{2026} / 5 / 1, 4, 16921, true},
    {year{2026} / 12 / 25, year{2026} / 12 / 26, 5, 17160, true},
    {year{2026} / 12 / 31, year{2027} / 1 / 1, 4, 17166, true},
    {year{2099} / 12 / 31, year{2100} / 1 / 1, 4, 43829, true},
};
}  // namespace

TEST(Calendar, NextDayWeekdayAndDaysSince1980) {
    for (const Day& c : Days) {
        EXPECT_EQ(NextDay(c.Date), c.Next) << Text(c.Date);
        EXPECT_EQ(Weekday(c.Date), c.Weekday) << Text(c.Date);
        EXPECT_EQ(DaysSince1980(c.Date), c.DaysSince1980) << Text(c.Date);
        EXPECT_EQ(IsDosDate(c.Date), c.Dos) << Text(c.Date);
    }
}

TEST(Calendar, DaysThatAreNotInTheirMonthAreNoDates) {
    for (CalendarDate date : {year{2026} / 2 / 29, year{2100} / 2 / 29, year{2026} / 4 / 31, year{2026} / 13 / 1,
                              year{2026} / 1 / 32}) {
        EXPECT_FALSE(IsDosDate(date)) << Text(date);
    }
    EXPECT_TRUE(IsDosDate(year{2024} / 2 / 29));
}
