#include "bench/options.hpp"

#include "bench/pcfacts.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <regex>

namespace Bench {

// CLI11 takes a type that a number can initialise for a number, and reads
// a number into it before anything else: each of these is read by its
// operator>> alone, and a SensorWiring is made of its text.
template <class T>
constexpr bool ReadByItsOperator = CLI::detail::classify_object<T>::value == CLI::detail::object_category::other;
static_assert(ReadByItsOperator<PortTable> && ReadByItsOperator<HumidityCourse> &&
              ReadByItsOperator<TemperatureCourse> && ReadByItsOperator<SensorFrame> && ReadByItsOperator<SensorFault> &&
              ReadByItsOperator<SensorTiming> && ReadByItsOperator<OnOff> && ReadByItsOperator<ClockStart> &&
              ReadByItsOperator<DiskSchedule::Window> && ReadByItsOperator<DiskSchedule::Swap> &&
              ReadByItsOperator<StallSeries> && ReadByItsOperator<TypistSettings> &&
              ReadByItsOperator<Dht22Spell> && ReadByItsOperator<FaultRates>);
static_assert(CLI::detail::classify_object<SensorWiring>::value == CLI::detail::object_category::string_constructible);

namespace {
std::string Lower(std::string text) {
    for (char& ch : text) ch = char(std::tolower(uint8_t(ch)));
    return text;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The whole text as a decimal number, as CLI11 reads it (blanks before it
// are taken): digits with an optional sign, point and exponent; no hex
// (CLI11 alone would read 0x20 as 32), no "inf" or "nan".
bool Number(const std::string& text, double& value) {
    static const std::regex Decimal(R"(\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
    return std::regex_match(text, Decimal) && CLI::detail::lexical_cast(text, value);
}
bool FiniteNumber(const std::string& text, double& value) { return Number(text, value) && std::isfinite(value); }

// The whole text as hex digits, nothing else.
bool HexDigits(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value, 16);
    return !text.empty() && failure == std::errc() && stop == end;
}

// "A-B": a finite number on each side of a dash. A number may have a sign
// or an exponent of its own, so each dash is tried until one splits the
// text into two numbers.
bool NumberPair(const std::string& text, double& first, double& second) {
    for (size_t dash = text.find('-', 1); dash != std::string::npos; dash = text.find('-', dash + 1)) {
        if (FiniteNumber(text.substr(0, dash), first) && FiniteNumber(text.substr(dash + 1), second)) return true;
    }
    return false;
}

// "A:B[:C]": from least to most finite numbers separated by colons, each
// part a number (an empty part is none: "10:5:" has three parts).
bool ColonNumbers(const std::string& text, size_t least, size_t most, std::vector<double>& numbers) {
    std::vector<std::string> parts{""};
    for (char ch : text) {
        if (ch == ':') parts.emplace_back();
        else parts.back() += ch;
    }
    if (parts.size() < least || parts.size() > most) return false;
    numbers.assign(parts.size(), 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!FiniteNumber(parts[i], numbers[i])) return false;
    }
    numbers.resize(most, 0);  // the parts not given are 0
    return true;
}

std::string TenthsRange(int lowest, int highest) {
    char range[64];
    std::snprintf(range, sizeof range, "%.1f to %.1f", lowest / 10.0, highest / 10.0);
    return range;
}
}  // namespace

CLI::Validator WholeNumber(uint64_t highest, const std::string& wants) {
    return {[highest, wants](std::string& text) {
                uint64_t value = 0;
                const char* end = text.data() + text.size();
                const auto [stop, failure] = std::from_chars(text.data(), end, value);
                const bool digits = !text.empty() && std::isdigit(uint8_t(text[0]));
                return digits && failure == std::errc() && stop == end && value <= highest ? std::string() : wants;
            },
            ""};
}

CLI::Validator Within(double lowest, double highest, const std::string& wants) {
    const CLI::Range range(lowest, highest);
    return {[range, wants](std::string& text) {
                double value = 0;
                return Number(text, value) && !std::isnan(value) && range(text).empty() ? std::string() : wants;
            },
            ""};
}

namespace {
// The ports of the PC's other devices, which no UART may share.
struct DevicePorts {
    const char* Name;
    uint16_t First, Last;
};
constexpr DevicePorts OtherDevices[] = {
    {"the PIC's", PicCommandPort, PicMaskPort},
    {"the PIT's", PitChannel0Port, PitCommandPort},
    {"the keyboard's", KeyDataPort, KeyDataPort},
    {"the keyboard's", KeyStatusPort, KeyStatusPort},
};

std::string PortRange(uint32_t first, uint32_t last) {
    return Hex(first, 2) + "h" + (last == first ? "" : "-" + Hex(last, 2) + "h");
}

// Why the UARTs at these bases cannot be: a base among another device's
// ports or another UART's; "" when none overlaps.
std::string PortClash(const std::array<uint16_t, 4>& table) {
    for (size_t i = 0; i < table.size(); ++i) {
        const uint32_t first = table[i], last = first + UartPorts - 1;
        if (first == 0) continue;
        const std::string uart = Hex(first, 1) + " (" + PortRange(first, last) + ")";
        for (const DevicePorts& device : OtherDevices) {
            if (first <= device.Last && device.First <= last)
                return uart + " takes " + device.Name + " " + PortRange(device.First, device.Last);
        }
        for (size_t j = 0; j < i; ++j) {
            if (table[j] != 0 && first < uint32_t(table[j]) + UartPorts && table[j] < last + 1)
                return uart + " overlaps the UART at " + Hex(table[j], 1);
        }
    }
    return "";
}
}  // namespace

std::string FromText(const std::string& text, PortTable& table) {
    const std::vector<std::string> items = CLI::detail::split(text, ',');
    std::array<uint16_t, 4> bases{};
    bool valid = items.size() == bases.size();
    for (size_t i = 0; valid && i < items.size(); ++i) {
        uint64_t base = 0;
        valid = HexDigits(items[i], base) && base <= 0xFFF8;
        bases[i] = uint16_t(base);
    }
    if (!valid) return "wants four hex I/O bases like 3F8,2F8,0,0, not " + Quoted(text);
    if (const std::string clash = PortClash(bases); !clash.empty())
        return "wants UARTs of 8 ports each that overlap no other device nor each other (0 absent), not " +
               Quoted(text) + ": " + clash;
    table.Bases = bases;
    return "";
}

namespace {
// What the sensor measures: 0-100 %RH, -40-80 degrees C.
std::string CourseFromText(const std::string& text, int lowest, int highest, const std::string& unit,
                           SensorCourse& course) {
    const std::string range = TenthsRange(lowest, highest);
    if (Lower(text).rfind("day:", 0) == 0) {
        double from = 0, to = 0;
        const bool pair = NumberPair(text.substr(4), from, to);
        const long low = pair ? std::lround(from * 10) : 0, high = pair ? std::lround(to * 10) : 0;
        if (!pair || low >= high || low < lowest || high > highest)
            return Quoted(text) + " wants day:MIN-MAX with MIN below MAX, both from " + range;
        course = {SensorCourse::Day, 0, int(low), int(high)};
        return "";
    }
    if (Lower(text) == "random") {
        course = {SensorCourse::Random, 0, 0, 0};
        return "";
    }
    double value = 0;
    if (!FiniteNumber(text, value)) return Quoted(text) + " is neither a number nor 'random'";
    const long rounded = std::lround(value * 10);
    if (rounded < lowest || rounded > highest)
        return "wants " + range + " (" + unit + ", what the sensor measures), random or day:MIN-MAX";
    course = {SensorCourse::Fixed, int(rounded), 0, 0};
    return "";
}
}  // namespace

std::string FromText(const std::string& text, HumidityCourse& course) {
    return CourseFromText(text, 0, 1000, "%RH", course);
}

std::string FromText(const std::string& text, TemperatureCourse& course) {
    return CourseFromText(text, -400, 800, "degrees C", course);
}

std::string FromText(const std::string& text, SensorFrame& frame) {
    if (Lower(text) == "many-ones") {
        frame = {true, 0};
        return "";
    }
    uint64_t bits = 0;
    if (text.size() != 10 || !HexDigits(text, bits))
        return "wants exactly 10 hex digits (5 bytes) or many-ones, not " + Quoted(text);
    frame = {false, bits};
    return "";
}

std::string FromText(const std::string& text, SensorFault& fault) {
    static const std::map<std::string, Dht22Fault> kinds{
        {"none", Dht22Fault::None}, {"silent", Dht22Fault::Silent}, {"stuck-low", Dht22Fault::StuckLow}};
    const std::string lower = Lower(text);
    if (lower.rfind("truncate:", 0) == 0) {
        std::string bits = lower.substr(9);
        // CLI11 reads the count as it reads any number (0x10 is 16).
        if (!CLI::Range(0, 39)(bits).empty()) return "truncate:N wants 0 to 39 bits, not " + Quoted(text);
        fault.Kind = Dht22Fault::Truncated;
        CLI::detail::lexical_cast(bits, fault.TruncatedBits);
        return "";
    }
    std::string kind = text;  // the name in the table once it is found
    if (!CLI::IsMember(kinds, CLI::ignore_case)(kind).empty())
        return "wants silent, stuck-low, truncate:N or none, not " + Quoted(text);
    fault = {kinds.at(kind), 0};
    return "";
}

std::string FromText(const std::string& text, SensorTiming& timing) {
    static const std::map<std::string, Dht22Timing> timings{{"nominal", Dht22Timing::Nominal},
                                                            {"slow", Dht22Timing::Slow}};
    std::string name = text;  // the name in the table once it is found
    if (!CLI::IsMember(timings, CLI::ignore_case)(name).empty()) return "wants nominal or slow";
    timing.Levels = timings.at(name);
    return "";
}

std::string FromText(const std::string& text, OnOff& value) {
    static const std::map<std::string, bool> words{{"on", true}, {"off", false}};
    std::string word = text;  // the word in the table once it is found
    if (!CLI::IsMember(words, CLI::ignore_case)(word).empty()) return "wants on or off";
    value.On = words.at(word);
    return "";
}

CLI::Validator PcName() {
    std::vector<std::string> names;
    std::string wants = "wants one of ";
    for (const PcProfile& profile : PcProfiles()) {
        wants += (names.empty() ? "" : ", ") + profile.Name;
        names.push_back(profile.Name);
    }
    // A name in any case, as the words of --key-irq and --sensor-timing.
    return {[names, wants](std::string& text) {
                return CLI::IsMember(names, CLI::ignore_case)(text).empty() ? std::string() : wants;
            },
            "NAME"};
}

const PcProfile* FindPc(const std::string& name) {
    for (const PcProfile& profile : PcProfiles()) {
        if (profile.Name == CLI::detail::to_lower(name)) return &profile;
    }
    return nullptr;
}

void UsePc(const PcProfile& profile, MachineSettings& settings) {
    settings.Mips = profile.Mips;
    settings.IoNs = profile.IoNs;
    settings.BiosTick = profile.BiosTick;
    settings.Stalls = profile.Stalls;
    settings.KeyIrq = true;
    settings.Pc = profile.Name;
}

std::string FromText(const std::string& text, DiskSchedule::Window& window) {
    double from = 0, to = 0;
    if (!NumberPair(text, from, to) || from < 0 || to <= from || to > 1e9)
        return "wants FROM-TO in emulated seconds with 0 <= FROM < TO <= 1000000000, e.g. 120-300, not " +
               Quoted(text);
    window = {WholePicoseconds(DoubleSeconds(from)), WholePicoseconds(DoubleSeconds(to))};
    return "";
}

std::string FromText(const std::string& text, DiskSchedule::Swap& swap) {
    const size_t colon = text.find(':');
    double at = 0;
    if (colon == std::string::npos || colon == 0 || !FiniteNumber(text.substr(0, colon), at) || at < 0 || at > 1e9)
        return "wants SECONDS:DIR, e.g. 300:disk2, not " + Quoted(text);
    std::string folder = text.substr(colon + 1);
    if (!CLI::ExistingDirectory(folder).empty()) return Quoted(folder) + " is not a folder";
    swap = {WholePicoseconds(DoubleSeconds(at)), folder};
    return "";
}

std::string FromText(const std::string& text, Dht22Spell& spell) {
    static const std::map<std::string, Dht22Spell::Kind> kinds{
        {"silent", Dht22Spell::Silent}, {"stuck-low", Dht22Spell::StuckLow}, {"checksum", Dht22Spell::Checksum}};
    const std::string wants = "wants KIND:FROM-TO with KIND silent, stuck-low, checksum or jitter=US (1 to 1000 "
                              "whole microseconds) and FROM-TO as --disk-out takes it, e.g. silent:600-900, not " +
                              Quoted(text);
    const size_t colon = text.find(':');
    DiskSchedule::Window window;
    if (colon == std::string::npos || !FromText(text.substr(colon + 1), window).empty()) return wants;
    const std::string kind = Lower(text.substr(0, colon));
    Dht22Spell read{Dht22Spell::Jitter, window.From, window.To, 0};
    if (kind.rfind("jitter=", 0) == 0) {
        std::string us = kind.substr(7);
        if (!WholeNumber(MostFaultJitterUs, "x")(us).empty()) return wants;
        read.JitterUs = uint32_t(std::stoul(us));
        if (read.JitterUs == 0) return wants;
    } else if (auto found = kinds.find(kind); found != kinds.end()) {
        read.What = found->second;
    } else {
        return wants;
    }
    spell = read;
    return "";
}

std::string FromText(const std::string& text, FaultRates& rates) {
    if (Lower(text) == "default") {
        rates = FaultRates{};
        rates.Default = true;
        return "";
    }
    std::string kinds;
    for (std::string_view name : FaultKindNames) kinds += (kinds.empty() ? "" : ", ") + std::string(name);
    FaultRates read;
    std::array<bool, FaultKindCount> given{};
    // Every item, an empty one too ("disk-out:1," has two).
    std::vector<std::string> items{""};
    for (char ch : text) {
        if (ch == ',') items.emplace_back();
        else items.back() += ch;
    }
    for (const std::string& item : items) {
        const size_t colon = item.find(':');
        const std::string name = Lower(item.substr(0, colon));
        const auto known = std::find(FaultKindNames.begin(), FaultKindNames.end(), name);
        if (colon == std::string::npos || known == FaultKindNames.end())
            return "wants KIND:RATE,... (faults a day) with KIND one of " + kinds + ", e.g. disk-out:1,silent:0.5, not " +
                   Quoted(text);
        const size_t k = size_t(known - FaultKindNames.begin());
        double rate = 0;
        if (!FiniteNumber(item.substr(colon + 1), rate) || rate < 0 || rate > MostFaultsADay)
            return Quoted(item) + " wants a RATE from 0 to 1000 faults a day";
        if (given[k]) return Quoted(name) + " is given twice";
        given[k] = true;
        read.PerDay[k] = rate;
    }
    rates = read;
    return "";
}

std::string FromText(const std::string& text, StallSeries& series) {
    std::vector<double> n;
    const bool numbers = ColonNumbers(text, 2, 3, n);
    const double periodMs = numbers ? n[0] : 0, us = numbers ? n[1] : 0, jitterMs = numbers ? n[2] : 0;
    if (!numbers || periodMs < LeastStallPeriodMs || periodMs > MostStallPeriodMs || us < 0 ||
        DoubleMicroseconds(us) >= DoubleMilliseconds(periodMs) || jitterMs < 0 || jitterMs >= periodMs)
        return "wants PERIOD_MS:US[:JITTER_MS] with PERIOD_MS from 1 to 1000000, US from 0 to below "
               "the period and JITTER_MS from 0 to below PERIOD_MS, e.g. 500:150 or 1000:15:200, not " +
               Quoted(text);
    series = {WholePicoseconds(DoubleMilliseconds(periodMs)), WholePicoseconds(DoubleMicroseconds(us)),
              WholePicoseconds(DoubleMilliseconds(jitterMs))};
    return "";
}

std::string FromText(const std::string& text, TypistSettings& typing) {
    std::vector<double> n;
    const bool numbers = ColonNumbers(text, 1, 2, n);
    const double periodMs = numbers ? n[0] : 0, jitterMs = numbers ? n[1] : 0;
    const std::chrono::milliseconds leastPeriod = std::chrono::floor<std::chrono::milliseconds>(Typist::LeastPeriod);
    const double least = double(leastPeriod.count());
    if (!numbers || periodMs < least || periodMs > MostStallPeriodMs || jitterMs < 0 || jitterMs > periodMs - least)
        return "wants PERIOD_MS[:JITTER_MS] with PERIOD_MS from 200 to 1000000 and JITTER_MS from 0 to "
               "PERIOD_MS - 200, e.g. 300 or 300:100, not " +
               Quoted(text);
    typing = {WholePicoseconds(DoubleMilliseconds(periodMs)), WholePicoseconds(DoubleMilliseconds(jitterMs))};
    return "";
}

std::string FromText(const std::string& text, ClockStart& clock) {
    int y, mo, d, h, mi, s;
    char tail;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6 || mo < 1 ||
        mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 ||
        std::chrono::year{y} < FirstDosYear || std::chrono::year{y} > LastDosYear)
        return "wants YYYY-MM-DDTHH:MM:SS with a year 1980-2099, not " + Quoted(text);
    const CalendarDate date = std::chrono::year{y} / mo / d;
    if (!IsDosDate(date)) return text + " is not a date";
    clock = {date, h, mi, s};
    return "";
}

CLI::Validator Folder() {
    return {[](std::string& text) {
                return CLI::ExistingDirectory(text).empty() ? std::string() : Quoted(text) + " is not a folder";
            },
            "DIR"};
}

SensorWiring::SensorWiring(const std::string& text) : Given(text) {
    const std::string lower = Lower(text);
    if (lower.size() < 6 || lower.compare(0, 3, "com") != 0 || lower[4] != '=' || lower[3] < '1' || lower[3] > '4') {
        Refusal = "--sensor wants COMn=dht22|open|none|capture:FILE, not '" + text + "'";
        return;
    }
    Port = lower[3] - '1';
    const std::string kind = lower.substr(5);
    if (kind == "dht22") Kind = Wiring::Dht22;
    else if (kind == "open") Kind = Wiring::Open;
    else if (kind == "none") Kind = Wiring::None;
    else if (kind.rfind("capture:", 0) == 0 && kind.size() > 8) {
        Kind = Wiring::Dht22;
        CaptureFile = text.substr(5 + 8);  // the name as given, not lower-cased
    } else {
        Refusal = "--sensor: unknown kind '" + text.substr(5) + "' (dht22, open, none or capture:FILE)";
    }
}

void SetClockToHostTime(MachineSettings& settings) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::chrono::year year = std::clamp(std::chrono::year{local.tm_year + 1900}, FirstDosYear, LastDosYear);
    settings.Date = year / (local.tm_mon + 1) / local.tm_mday;
    settings.Hour = local.tm_hour;
    settings.Minute = local.tm_min;
    settings.Second = local.tm_sec;
}

}  // namespace Bench
