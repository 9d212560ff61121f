/*
 * Turns rates of faults a day and a seed into a list of faults, and hands that list on in three
 * forms: entries in the disk's and the sensor's settings, printed lines with the options that give
 * the same faults, and folders for the disks that swaps put in. DrawFaults comes first, since the
 * rest reads the schedule its result is stored in. A swap's disk number ties the forms together:
 * SpareDisk turns it into the same folder for the settings, the options and the making of the
 * disk. Randomness comes from generators seeded through StreamSeed, so equal inputs draw equal
 * faults.
 */
#include "bench/faults.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

namespace Bench {

namespace fs = std::filesystem;

namespace {

// How long a fault of each kind lasts: from Shortest to Longest seconds,
// spread evenly over their ratio (as many minutes-long as hours-long
// faults of a kind that goes from minutes to hours).
struct KindLengths {
    // Both in seconds and above zero, since the draw takes the logarithm of their ratio.
    double Shortest, Longest;
};
// Indexed by FaultKind, so the rows must stand in the order of that enum.
constexpr std::array<KindLengths, FaultKindCount> Lengths{{
    {120, 4 * 3600},      // disk-out: a disk taken out for a look, or forgotten for hours
    {600, 6 * 3600},      // swap: the other disk's time in the drive
    {300, 2 * 3600},      // write-protected
    {300, 2 * 3600},      // disk-full: until someone makes room
    {60, 3600},           // silent: a loose contact
    {120, 600},           // stuck-low: answers hang while it lasts (one hang or a few)
    {60, 3600},           // checksum: a noisy cable
    {600, 2 * 3600},      // jitter: a sensor warming up, a weak supply
}};
// The spread of a jitter fault, in microseconds: from what a working
// program shrugs off to what breaks bits.
constexpr uint32_t LeastDrawnJitterUs = 5, MostDrawnJitterUs = 30;

// The program's log: its separator and header, and a reading's stamp.
constexpr const char* LogHeader =
    "----------------------------------------\r\n"
    "Datum, Cas, Vlhkost [%], Teplota [st. C], Poznamky\r\n";

constexpr double SecondsADay = 86400;

// A number from [0, 1), the same on every host for a seed (the standard's
// distributions may differ between libraries).
double Uniform(std::mt19937_64& random) { return double(random() >> 11) * 0x1.0p-53; }

// Streams 0 and 1 are the disk's and the sensor's faults, and 2 + n is the log on spare disk n.
// The multiplier is odd, so different streams of one seed start from different values; the + 1
// keeps stream 0 from being the bare seed.
uint64_t StreamSeed(uint64_t seed, uint64_t stream) { return seed ^ (0x9E3779B97F4A7C15ull * (stream + 1)); }

// Appends one group's faults in the order of time. Each fault draws its pause, kind and length,
// then a spread for jitter or a coin for swap; another draw, or another order, changes the faults
// that follow for the same seed.
void DrawGroup(const FaultRates& rates, bool disk, uint64_t span, uint64_t seed, std::vector<DrawnFault>& faults) {
    double total = 0;
    for (size_t k = 0; k < FaultKindCount; ++k) {
        if (OnTheDisk(FaultKind(k)) == disk) total += rates.PerDay[k];
    }
    // A group without rates has no faults; going on would divide by zero below and leave no kind
    // to pick.
    if (total <= 0) return;
    std::mt19937_64 random(StreamSeed(seed, disk ? 0 : 1));
    const double meanPause = SecondsADay / total;
    int disks = 0;
    double free = 0;  // the group is free of faults from here on
    for (;;) {
        // Uniform stays below 1, so the logarithm is finite. With rates summing to 2 the mean
        // pause is 43200 s, and a draw of 0.5 gives 0.693 of it: from 0, the fault comes at 29943
        // s.
        const double at = std::floor(free + -std::log1p(-Uniform(random)) * meanPause);
        // Only the start is held to the span; a fault may last beyond it.
        if (at >= double(span)) break;
        // The kinds share a line of length total, each as long as its rate. With disk-out 1 and
        // swap 0.5, a pick of 1.2 passes disk-out, leaves 0.2, and falls to swap.
        double pick = Uniform(random) * total;
        size_t k = 0;
        // The last kind is not compared: the loop stops at it when nothing before it took the
        // pick, which is how jitter is chosen.
        for (; k + 1 < FaultKindCount; ++k) {
            if (OnTheDisk(FaultKind(k)) != disk || rates.PerDay[k] <= 0) continue;
            if (pick < rates.PerDay[k]) break;
            pick -= rates.PerDay[k];
        }
        // Rounding may leave the pick past the last kind with a rate.
        while (OnTheDisk(FaultKind(k)) != disk || rates.PerDay[k] <= 0) --k;
        DrawnFault fault;
        fault.Kind = FaultKind(k);
        fault.At = uint64_t(at);
        const KindLengths& lengths = Lengths[k];
        const double ratio = std::log(lengths.Longest / lengths.Shortest);
        // Even over the logarithm: for disk-out, from 120 to 14400 s, a draw of 0.5 gives 120
        // times the root of 120, or 1315 s.
        fault.Seconds = uint64_t(std::llround(lengths.Shortest * std::exp(Uniform(random) * ratio)));
        if (fault.Kind == FaultKind::Jitter) {
            // Both ends can be drawn, as the + 1 counts the upper one in.
            fault.JitterUs = LeastDrawnJitterUs + uint32_t(random() % (MostDrawnJitterUs - LeastDrawnJitterUs + 1));
        }
        if (fault.Kind == FaultKind::Swap) {
            // Numbered from 1 in the order of the swaps, so no two swaps of a schedule share a
            // folder.
            fault.Disk = ++disks;
            fault.OtherRun = random() % 2 == 1;
        }
        faults.push_back(fault);
        // A fault at 100 s for 60 s leaves the group free from 161 s.
        free = double(fault.At + fault.Seconds + 1);
    }
}

// A word as a shell takes it back: quoted when it has more than letters,
// digits and what a shell leaves alone (. / _ - : , = + @ %) in it.
std::string ShellWord(const std::string& text) {
    // An empty text is not plain, so it comes out as a pair of quotes and not as no word at all.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) {
        return std::isalnum(uint8_t(ch)) || std::strchr("./_-:,=+@%", ch) != nullptr;
    });
    if (plain) return text;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the text closes them, adds an
    // escaped quote and opens them again.
    for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

std::string Window(uint64_t from, uint64_t to) { return std::to_string(from) + "-" + std::to_string(to); }

// A moment on the emulated clock, as the log stamps it: "1.3.2026 14:05:09".
std::string ClockText(CalendarDate date, uint64_t seconds) {
    // Whole days move the date and the rest is the time: 90000 s from 1.3.2026 is 2.3.2026
    // 01:00:00.
    const CalendarDate day = std::chrono::sys_days{date} + std::chrono::days{seconds / 86400};
    const uint64_t s = seconds % 86400;
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%d %02u:%02u:%02u", unsigned(day.day()), unsigned(day.month()),
                  int(day.year()), unsigned(s / 3600), unsigned(s / 60 % 60), unsigned(s % 60));
    return text;
}

}  // namespace

FaultRates DefaultFaultRates(bool spareDisks) {
    FaultRates rates;
    rates.PerDay.fill(0.5);
    // The sum stays the same: disk-out goes to 1 a day and swap to 0, so no spare disk is asked
    // for.
    if (!spareDisks) {
        rates[FaultKind::DiskOut] += rates[FaultKind::Swap];
        rates[FaultKind::Swap] = 0;
    }
    return rates;
}

std::string RatesText(const FaultRates& rates) {
    std::string text;
    for (size_t k = 0; k < FaultKindCount; ++k) {
        if (rates.PerDay[k] <= 0) continue;
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", rates.PerDay[k]);
        text += (text.empty() ? "" : ",") + std::string(FaultKindNames[k]) + ":" + rate;
    }
    return text;
}

// The disk's faults stand before the sensor's, so the list as a whole is not in the order of time;
// readers that need that order sort it.
std::vector<DrawnFault> DrawFaults(const FaultRates& rates, uint64_t spanSeconds, uint64_t seed) {
    std::vector<DrawnFault> faults;
    DrawGroup(rates, true, spanSeconds, seed, faults);
    DrawGroup(rates, false, spanSeconds, seed, faults);
    return faults;
}

fs::path SpareDisk(const FaultPlaces& places, int disk) { return places.Spare / ("DISK" + std::to_string(disk)); }

std::string FaultOptions(const DrawnFault& f, const FaultPlaces& places) {
    const uint64_t end = f.At + f.Seconds;
    switch (f.Kind) {
    case FaultKind::DiskOut: return "--disk-out " + Window(f.At, end);
    case FaultKind::WriteProtected: return "--write-protected " + Window(f.At, end);
    case FaultKind::DiskFull: return "--disk-full " + Window(f.At, end);
    case FaultKind::Swap:
        // A swap takes two options, one for the spare disk and one for the first disk's return at
        // the end. Moment and path are quoted together, as they form one word.
        return "--swap-disk " + ShellWord(std::to_string(f.At) + ":" + SpareDisk(places, f.Disk).string()) +
               " --swap-disk " + ShellWord(std::to_string(end) + ":" + places.Drive.string());
    case FaultKind::Silent: return "--fault-window silent:" + Window(f.At, end);
    case FaultKind::StuckLow: return "--fault-window stuck-low:" + Window(f.At, end);
    case FaultKind::Checksum: return "--fault-window checksum:" + Window(f.At, end);
    case FaultKind::Jitter: return "--fault-window jitter=" + std::to_string(f.JitterUs) + ":" + Window(f.At, end);
    }
    return "";
}

// Adds to what the settings already hold and clears nothing.
void AddFaults(const FaultSchedule& schedule, DiskSchedule& disk, Dht22Settings& sensor) {
    using std::chrono::seconds;
    for (const DrawnFault& f : schedule.Faults) {
        const DiskSchedule::Window window{seconds{f.At}, seconds{f.At + f.Seconds}};
        switch (f.Kind) {
        case FaultKind::DiskOut: disk.Out.push_back(window); break;
        case FaultKind::WriteProtected: disk.WriteProtected.push_back(window); break;
        case FaultKind::DiskFull: disk.Full.push_back(window); break;
        case FaultKind::Swap:
            disk.Swaps.push_back({window.From, SpareDisk(schedule.Places, f.Disk)});
            disk.Swaps.push_back({window.To, schedule.Places.Drive});
            break;
        case FaultKind::Silent: sensor.Spells.push_back({Dht22Spell::Silent, window.From, window.To}); break;
        case FaultKind::StuckLow: sensor.Spells.push_back({Dht22Spell::StuckLow, window.From, window.To}); break;
        case FaultKind::Checksum: sensor.Spells.push_back({Dht22Spell::Checksum, window.From, window.To}); break;
        case FaultKind::Jitter:
            sensor.Spells.push_back({Dht22Spell::Jitter, window.From, window.To, f.JitterUs});
            break;
        }
    }
    // DosFiles::SetNow walks the swaps with an index and stops at the first one still to come, so
    // one out of order would hold back those after it. Swaps of the same moment keep the order
    // they were added in.
    std::stable_sort(disk.Swaps.begin(), disk.Swaps.end(), [](const auto& a, const auto& b) { return a.At < b.At; });
}

std::vector<std::string> ScheduleLines(const FaultSchedule& schedule, CalendarDate date, uint32_t second) {
    // Pointers into the schedule, sorted in place of the faults themselves, which stay as they
    // are.
    std::vector<const DrawnFault*> inOrder;
    for (const DrawnFault& f : schedule.Faults) inOrder.push_back(&f);
    std::stable_sort(inOrder.begin(), inOrder.end(), [](auto a, auto b) { return a->At < b->At; });
    const size_t n = inOrder.size();
    std::vector<std::string> lines{"--random-faults " + RatesText(schedule.Rates) + " over " +
                                   std::to_string(schedule.SpanSeconds) + " s, seed " +
                                   std::to_string(schedule.Seed) + ": " + std::to_string(n) +
                                   (n == 1 ? " fault" : " faults") +
                                   (n == 0 ? "" : "; the options after each ': ' give the same run")};
    for (size_t i = 0; i < n; ++i) {
        const DrawnFault& f = *inOrder[i];
        // The number is the fault's place in time over both groups, counted from 1.
        std::string line = "fault " + std::to_string(i + 1) + " of " + std::to_string(n) + ", " +
                           std::string(FaultKindNames[size_t(f.Kind)]) + " at " + std::to_string(f.At) + " s (" +
                           ClockText(date, second + f.At) + ") for " + std::to_string(f.Seconds) + " s";
        if (f.Kind == FaultKind::Jitter) line += ", " + std::to_string(f.JitterUs) + " us";
        if (f.Kind == FaultKind::Swap) {
            line += ", DISK" + std::to_string(f.Disk) + (f.OtherRun ? " holding another run's NAMERENO.CSV" : " empty");
        }
        lines.push_back(line + ": " + FaultOptions(f, schedule.Places));
    }
    return lines;
}

std::string OtherRunsLog(CalendarDate date, uint64_t seed, int disk) {
    std::mt19937_64 random(StreamSeed(seed, 2 + uint64_t(disk)));
    const CalendarDate day = std::chrono::sys_days{date} - std::chrono::days{1};
    std::string log = LogHeader;
    const uint64_t lines = 3 + random() % 28;
    // Starts between 8:00:00 and 15:59:59. With at most 30 lines a minute apart the last is at
    // 16:28:59 or before, so the readings stay within one day.
    uint64_t second = 8 * 3600 + random() % (8 * 3600);
    for (uint64_t i = 0; i < lines; ++i, second += 60) {
        char line[64];
        std::snprintf(line, sizeof line, "%u.%u.%d, %02u:%02u:%02u, %.1f, %.1f\r\n", unsigned(day.day()),
                      unsigned(day.month()), int(day.year()), unsigned(second / 3600), unsigned(second / 60 % 60),
                      unsigned(second % 60), (400 + int(random() % 200)) / 10.0, (180 + int(random() % 70)) / 10.0);
        log += line;
    }
    return log;
}

// Stops at the first failure and leaves the folders made until then.
std::string MakeSpareDisks(const FaultSchedule& schedule, CalendarDate date) {
    for (const DrawnFault& f : schedule.Faults) {
        if (f.Kind != FaultKind::Swap) continue;
        const fs::path folder = SpareDisk(schedule.Places, f.Disk);
        std::error_code error;
        // Gives false without an error when the folder exists, which is refused too, so that a
        // spare disk starts with nothing from before. It makes one level only: the folder of the
        // spare disks must be there.
        if (!fs::create_directory(folder, error)) {
            return "--spare-disks: cannot make " + folder.string() + ": " +
                   (error ? error.message() : std::string("it is there already"));
        }
        if (!f.OtherRun) continue;
        std::ofstream file(folder / "NAMERENO.CSV", std::ios::binary);
        file << OtherRunsLog(date, schedule.Seed, f.Disk);
        // Closed before the check, so that a failure to open, to write or to flush the last bytes
        // shows in the one test.
        file.close();
        if (!file) return "--spare-disks: cannot write " + (folder / "NAMERENO.CSV").string();
    }
    return "";
}

}  // namespace Bench
