// Random faults over a long run (--random-faults): what a measuring station
// meets now and then, drawn from the run's seed, each fault with its moment
// and its length in whole emulated seconds. On the disk: taken out; another
// one put in (empty, or holding another run's NAMERENO.CSV) and the first
// put back later; write-protected; full. On the sensor: silent; hung with
// its line low (from then until the program cycles its supply); damaged
// frames; its timing spread.
//
// The disk's faults come one after another, never two at once (there is
// one drive), and so do the sensor's; the two groups go on side by side.
// After each fault of a group the next one comes at least a second after
// its end, after a pause drawn as a Poisson process draws it (exponential,
// its mean a day over the group's rates summed), of a kind drawn by the
// rates: so a kind's rate is its faults a day of the time its group is
// free of faults. Each group draws from its own stream of the seed, so the
// disk's schedule does not change with the sensor's rates, nor the other
// way round.
//
// A schedule goes into the run as the options that give each fault on its
// own (--disk-out, --swap-disk, --write-protected, --disk-full,
// --fault-window) would put it there, and it is printed as those options:
// a run with them in place of --random-faults, on spare disks as the bench
// made them, is the same run.
#pragma once

#include <stdint.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/calendar.hpp"
#include "bench/dht22.hpp"
#include "bench/files.hpp"

namespace Bench {

enum class FaultKind { DiskOut, Swap, WriteProtected, DiskFull, Silent, StuckLow, Checksum, Jitter };
constexpr size_t FaultKindCount = 8;
// The kinds' names in --random-faults, in the order of FaultKind.
constexpr std::array<std::string_view, FaultKindCount> FaultKindNames{
    "disk-out", "swap", "write-protected", "disk-full", "silent", "stuck-low", "checksum", "jitter"};
constexpr bool OnTheDisk(FaultKind kind) { return kind <= FaultKind::DiskFull; }
// At most this many faults a day of a kind: one every 86 s on the average.
constexpr double MostFaultsADay = 1000;

// The faults a day of each kind (--random-faults RATES), or the default
// mix (a bare --random-faults).
struct FaultRates {
    std::array<double, FaultKindCount> PerDay{};
    bool Default = false;
    double& operator[](FaultKind kind) { return PerDay[size_t(kind)]; }
    double operator[](FaultKind kind) const { return PerDay[size_t(kind)]; }
};
// About four faults a day, half a day of each kind; without spare disks
// to put in, disk-out takes the half of swap.
FaultRates DefaultFaultRates(bool spareDisks);
// "disk-out:1,swap:0.5": the kinds with a rate, in the order of FaultKind.
std::string RatesText(const FaultRates& rates);

struct DrawnFault {
    FaultKind Kind = FaultKind::DiskOut;
    uint64_t At = 0, Seconds = 0;  // its moment and its length, in emulated seconds
    uint32_t JitterUs = 0;         // Jitter: the spread meanwhile
    int Disk = 0;                  // Swap: the spare disk put in, DISK<n>
    bool OtherRun = false;         // Swap: that disk holds another run's log
};

// Where the disks of swaps come from and go back to.
struct FaultPlaces {
    std::filesystem::path Spare;  // --spare-disks: the disks DISK1, DISK2, ... are made in it
    std::filesystem::path Drive;  // --drive: the first disk, put back after each swap
};

struct FaultSchedule {
    FaultRates Rates;
    uint64_t Seed = 0;
    uint64_t SpanSeconds = 0;  // the run's length: no fault starts later
    FaultPlaces Places;
    std::vector<DrawnFault> Faults;  // each group's in the order of their moments
};

// The faults of RATES over the first SPAN seconds of a run, drawn from SEED.
std::vector<DrawnFault> DrawFaults(const FaultRates& rates, uint64_t spanSeconds, uint64_t seed);

// The folder of spare disk n: Spare/DISK<n>.
std::filesystem::path SpareDisk(const FaultPlaces& places, int disk);

// The options that give FAULT on its own, as one would type them.
std::string FaultOptions(const DrawnFault& fault, const FaultPlaces& places);

// The schedule's faults in the disk's and the sensor's settings, as their
// options put them there; the swaps in the order of their moments.
void AddFaults(const FaultSchedule& schedule, DiskSchedule& disk, Dht22Settings& sensor);

// The lines that tell the schedule (without the bench's name before them):
// the rates, the seed and the span, then one line per fault in the order
// of their moments: its kind, moment (also on the emulated clock, in the
// log's form, from DATE at SECOND of the day), length, and its options.
std::vector<std::string> ScheduleLines(const FaultSchedule& schedule, CalendarDate date, uint32_t second);

// Makes the spare disks of the schedule's swaps: each an empty folder, or
// one holding another run's NAMERENO.CSV (OtherRunsLog). Gives "" or why
// not, in one line.
std::string MakeSpareDisks(const FaultSchedule& schedule, CalendarDate date);

// Another run's log, as the program writes one: a separator, the header,
// and some minutes of readings of the day before DATE; drawn from SEED and
// the disk's number.
std::string OtherRunsLog(CalendarDate date, uint64_t seed, int disk);

}  // namespace Bench
