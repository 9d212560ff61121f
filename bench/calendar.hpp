// The bench's calendar: the emulated PC's dates as std::chrono's civil
// calendar holds them, and what DOS makes of them: the years it keeps
// (1980-2099), the day after a date when the BIOS passes midnight, the
// weekday as INT 21h function 2Ah numbers it and the day count of the
// CLOCK$ driver.
#pragma once

#include <chrono>

namespace Bench {

using CalendarDate = std::chrono::year_month_day;

constexpr std::chrono::year FirstDosYear{1980}, LastDosYear{2099};
constexpr CalendarDate DosEpoch = FirstDosYear / std::chrono::January / 1;

// A real day of the years DOS keeps.
constexpr bool IsDosDate(CalendarDate date) {
    return date.ok() && date.year() >= FirstDosYear && date.year() <= LastDosYear;
}

constexpr CalendarDate NextDay(CalendarDate date) { return std::chrono::sys_days{date} + std::chrono::days{1}; }

// 0 = Sunday to 6 = Saturday.
constexpr int Weekday(CalendarDate date) {
    return int(std::chrono::weekday{std::chrono::sys_days{date}}.c_encoding());
}

// Days since 1 January 1980; 0 for a day before it.
constexpr int DaysSince1980(CalendarDate date) {
    const auto days = (std::chrono::sys_days{date} - std::chrono::sys_days{DosEpoch}).count();
    return days < 0 ? 0 : int(days);
}

}  // namespace Bench
