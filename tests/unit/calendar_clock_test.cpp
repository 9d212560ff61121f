// The calendar clock over the host's DOS date and time, which run with the
// BIOS tick as on a PC: countdowns that cross month ends, year ends, leap days and
// the point where the count passes 2^31; the timestamp text; and a reading
// at the stroke of midnight, which must never pair the old date with the new
// time.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/hostcontrol.hpp"
#include "timing/calendar.hpp"

namespace {

constexpr uint64_t Second = 1000000;

std::string Timestamp() {
    Text255 text = TimestampText();
    return std::string(text.Chars, text.Length);
}

struct Start {
    int Year, Month, Day, Hour, Minute, Second;
};

TEST(CalendarClock, CountdownRunsItsExactLengthAcrossEveryKindOfEnd) {
    const struct {
        const char* What;
        Start At;
    } cases[] = {
        {"an ordinary minute", {2024, 3, 7, 10, 0, 0}},
        {"the end of a 30-day month", {2024, 4, 30, 23, 59, 0}},
        {"the end of a 31-day month", {2024, 5, 31, 23, 59, 0}},
        {"the end of February in a common year", {2023, 2, 28, 23, 59, 0}},
        {"into a leap day", {2024, 2, 28, 23, 59, 0}},
        {"out of a leap day", {2024, 2, 29, 23, 59, 0}},
        {"the end of a year", {2023, 12, 31, 23, 59, 0}},
        {"the count passing 2^31", {2048, 1, 19, 3, 13, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Host::Reset();
        Host::SetDateTime(c.At.Year, c.At.Month, c.At.Day, c.At.Hour, c.At.Minute, c.At.Second);
        Countdown countdown{};
        CountdownStart(120, countdown);
        EXPECT_EQ(CountdownRemaining(countdown), 120);
        // Half a second past each mark: DOS's clock moves in BIOS ticks.
        Host::Advance(60 * Second + Second / 2);
        EXPECT_EQ(CountdownRemaining(countdown), 60);
        Host::Advance(60 * Second);
        EXPECT_EQ(CountdownRemaining(countdown), 0);
        Host::Advance(1 * Second);
        EXPECT_EQ(CountdownRemaining(countdown), -1);
    }
}

TEST(CalendarClock, CountsRealDaysFrom1980) {
    const struct {
        Start At;
        uint32_t Seconds;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 0},
        {{1980, 1, 2, 0, 0, 1}, 86401},
        {{1980, 3, 1, 0, 0, 0}, 60 * 86400u},       // 1980 is a leap year
        {{1981, 1, 1, 0, 0, 0}, 366 * 86400u},
        {{2048, 1, 19, 3, 14, 8}, 2147483648u},     // 68 years and 17 leap days on
        {{2099, 12, 31, 23, 59, 59}, 3786911999u},
    };
    for (const auto& c : cases) {
        Host::Reset();
        Host::SetDateTime(c.At.Year, c.At.Month, c.At.Day, c.At.Hour, c.At.Minute, c.At.Second);
        EXPECT_EQ(CalendarSeconds(), c.Seconds) << c.At.Year << "-" << c.At.Month << "-" << c.At.Day;
    }
}

TEST(CalendarClock, CountdownOfNoTimeOrLessHasRunOutAtOnce) {
    Host::Reset();
    Host::SetDateTime(2026, 12, 22, 12, 0, 0);
    Countdown none{};
    CountdownStart(0, none);
    EXPECT_LE(CountdownRemaining(none), 0);
    Countdown negative{};
    CountdownStart(-5, negative);
    EXPECT_EQ(CountdownRemaining(negative), -5);
}

TEST(CalendarClock, TimestampHasNoLeadingZerosInTheDateAndTwoDigitsInTheTime) {
    const struct {
        Start At;
        const char* Text;
    } cases[] = {
        {{2024, 3, 7, 8, 5, 9}, "7.3.2024, 08:05:09"},
        {{2099, 12, 31, 23, 59, 59}, "31.12.2099, 23:59:59"},
        {{1980, 1, 1, 0, 0, 0}, "1.1.1980, 00:00:00"},
    };
    for (const auto& c : cases) {
        Host::Reset();
        Host::SetDateTime(c.At.Year, c.At.Month, c.At.Day, c.At.Hour, c.At.Minute, c.At.Second);
        EXPECT_EQ(Timestamp(), c.Text);
    }
}

// Each DOS service takes simulated time, so a reading that starts just
// before midnight reads the date before it and the time after it; the
// timestamp must then be the new day's, never the old date with 00:00:00.
TEST(CalendarClock, ReadingAtMidnightIsNeverADayEarly) {
    Host::Reset();
    Host::SetDateTime(2024, 4, 30, 23, 59, 59);
    const uint32_t lastSecond = CalendarSeconds();
    for (uint64_t before = 0; before <= 3 * Host::DosCallMicroseconds; ++before) {
        Host::Reset();
        Host::SetDateTime(2024, 4, 30, 23, 59, 59);
        Host::Advance(Second - before);
        const std::string text = Timestamp();
        EXPECT_TRUE(text == "30.4.2024, 23:59:59" || text == "1.5.2024, 00:00:00")
            << before << " us before midnight: " << text;
        Host::Reset();
        Host::SetDateTime(2024, 4, 30, 23, 59, 59);
        Host::Advance(Second - before);
        const uint32_t seconds = CalendarSeconds();
        EXPECT_TRUE(seconds == lastSecond || seconds == lastSecond + 1)
            << before << " us before midnight: " << seconds - lastSecond;
    }
}

}  // namespace
