#include "bench/options.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <regex>

namespace Bench {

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
    {"the PIC's", 0x20, 0x21},
    {"the PIT's", 0x40, 0x43},
    {"the keyboard's", 0x60, 0x60},
    {"the keyboard's", 0x64, 0x64},
    {"the keyboard's", 0x6E, 0x6F},  // the bench's key word port
};
constexpr uint32_t UartPorts = 8;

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
            if (table[j] != 0 && first < table[j] + UartPorts && table[j] < last + 1)
                return uart + " overlaps the UART at " + Hex(table[j], 1);
        }
    }
    return "";
}
}  // namespace

CLI::Validator PortTable(std::array<uint16_t, 4>& ports) {
    return {[&ports](std::string& text) {
                const std::vector<std::string> items = CLI::detail::split(text, ',');
                std::array<uint16_t, 4> table{};
                bool valid = items.size() == table.size();
                for (size_t i = 0; valid && i < items.size(); ++i) {
                    uint64_t base = 0;
                    valid = HexDigits(items[i], base) && base <= 0xFFF8;
                    table[i] = uint16_t(base);
                }
                if (!valid) return "wants four hex I/O bases like 3F8,2F8,0,0, not " + Quoted(text);
                if (const std::string clash = PortClash(table); !clash.empty())
                    return "wants UARTs of 8 ports each that overlap no other device nor each other (0 absent), not " +
                           Quoted(text) + ": " + clash;
                ports = table;
                return std::string();
            },
            "HEX,HEX,HEX,HEX"};
}

CLI::Validator SensorValue(Dht22Settings& sensor, Quantity quantity) {
    const bool humidity = quantity == Quantity::Humidity;
    // What the sensor measures: 0-100 %RH, -40-80 degrees C.
    const int lowest = humidity ? 0 : -400, highest = humidity ? 1000 : 800;
    const std::string unit = humidity ? "%RH" : "degrees C";
    bool& random = humidity ? sensor.RandomHumidity : sensor.RandomTemperature;
    bool& day = humidity ? sensor.DayHumidity : sensor.DayTemperature;
    int& tenths = humidity ? sensor.HumidityTenths : sensor.TemperatureTenths;
    int& min = humidity ? sensor.HumidityMin : sensor.TemperatureMin;
    int& max = humidity ? sensor.HumidityMax : sensor.TemperatureMax;
    return {[=, &random, &day, &tenths, &min, &max](std::string& text) -> std::string {
                const std::string range = TenthsRange(lowest, highest);
                if (Lower(text).rfind("day:", 0) == 0) {
                    double from = 0, to = 0;
                    const bool pair = NumberPair(text.substr(4), from, to);
                    const long low = pair ? std::lround(from * 10) : 0, high = pair ? std::lround(to * 10) : 0;
                    if (!pair || low >= high || low < lowest || high > highest)
                        return Quoted(text) + " wants day:MIN-MAX with MIN below MAX, both from " + range;
                    day = true;
                    min = int(low);
                    max = int(high);
                    return "";
                }
                if (Lower(text) == "random") {
                    random = true;
                    return "";
                }
                double value = 0;
                if (!FiniteNumber(text, value)) return Quoted(text) + " is neither a number nor 'random'";
                const long rounded = std::lround(value * 10);
                if (rounded < lowest || rounded > highest)
                    return "wants " + range + " (" + unit + ", what the sensor measures), random or day:MIN-MAX";
                tenths = int(rounded);
                return "";
            },
            "NUMBER|random|day:MIN-MAX"};
}

CLI::Validator FrameBits(Dht22Settings& sensor) {
    return {[&sensor](std::string& text) {
                uint64_t bits = 0;
                if (Lower(text) == "many-ones") {
                    sensor.ManyOnes = true;
                    return std::string();
                }
                if (text.size() != 10 || !HexDigits(text, bits))
                    return "wants exactly 10 hex digits (5 bytes) or many-ones, not " + Quoted(text);
                sensor.Frame = bits;
                sensor.UseFrame = true;
                return std::string();
            },
            "HEX|many-ones"};
}

CLI::Validator FaultKind(Dht22Settings& sensor) {
    const std::map<std::string, Dht22Fault> kinds{
        {"none", Dht22Fault::None}, {"silent", Dht22Fault::Silent}, {"stuck-low", Dht22Fault::StuckLow}};
    return {[&sensor, kinds](std::string& text) {
                const std::string lower = Lower(text);
                if (lower.rfind("truncate:", 0) == 0) {
                    std::string bits = lower.substr(9);
                    if (!CLI::Range(0, 39)(bits).empty()) return "truncate:N wants 0 to 39 bits, not " + Quoted(text);
                    CLI::detail::lexical_cast(bits, sensor.TruncatedBits);
                    sensor.Fault = Dht22Fault::Truncated;
                    return std::string();
                }
                std::string kind = text;  // the name in the table once it is found
                if (!CLI::IsMember(kinds, CLI::ignore_case)(kind).empty())
                    return "wants silent, stuck-low, truncate:N or none, not " + Quoted(text);
                sensor.Fault = kinds.at(kind);
                return std::string();
            },
            "silent|stuck-low|truncate:N|none"};
}

CLI::Validator OnOff(bool& value) {
    const std::map<std::string, bool> words{{"on", true}, {"off", false}};
    return {[&value, words](std::string& text) {
                std::string word = text;  // the name in the table once it is found
                if (!CLI::IsMember(words, CLI::ignore_case)(word).empty()) return std::string("wants on or off");
                value = words.at(word);
                return std::string();
            },
            "on|off"};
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

CLI::Validator SensorTiming(Dht22Settings& sensor) {
    const std::map<std::string, Dht22Timing> timings{{"nominal", Dht22Timing::Nominal}, {"slow", Dht22Timing::Slow}};
    return {[&sensor, timings](std::string& text) {
                std::string timing = text;  // the name in the table once it is found
                if (!CLI::IsMember(timings, CLI::ignore_case)(timing).empty())
                    return std::string("wants nominal or slow");
                sensor.Timing = timings.at(timing);
                return std::string();
            },
            "nominal|slow"};
}

CLI::Validator SecondsWindow(std::vector<DiskSchedule::Window>& windows) {
    return {[&windows](std::string& text) {
                double from = 0, to = 0;
                if (!NumberPair(text, from, to) || from < 0 || to <= from || to > 1e9)
                    return "wants FROM-TO in emulated seconds with 0 <= FROM < TO <= 1000000000, e.g. 120-300, not " +
                           Quoted(text);
                windows.push_back({WholePicoseconds(DoubleSeconds(from)), WholePicoseconds(DoubleSeconds(to))});
                return std::string();
            },
            "FROM-TO"};
}

CLI::Validator DiskSwap(std::vector<DiskSchedule::Swap>& swaps) {
    return {[&swaps](std::string& text) {
                const size_t colon = text.find(':');
                double at = 0;
                if (colon == std::string::npos || colon == 0 || !FiniteNumber(text.substr(0, colon), at) || at < 0 ||
                    at > 1e9)
                    return "wants SECONDS:DIR, e.g. 300:disk2, not " + Quoted(text);
                std::string folder = text.substr(colon + 1);
                if (!CLI::ExistingDirectory(folder).empty()) return Quoted(folder) + " is not a folder";
                swaps.push_back({WholePicoseconds(DoubleSeconds(at)), folder});
                return std::string();
            },
            "SECONDS:DIR"};
}

CLI::Validator StallSchedule(std::vector<StallSeries>& series) {
    return {[&series](std::string& text) {
                std::vector<double> n;
                const bool numbers = ColonNumbers(text, 2, 3, n);
                const double periodMs = numbers ? n[0] : 0, us = numbers ? n[1] : 0, jitterMs = numbers ? n[2] : 0;
                if (!numbers || periodMs < LeastStallPeriodMs || periodMs > MostStallPeriodMs || us < 0 ||
                    DoubleMicroseconds(us) >= DoubleMilliseconds(periodMs) || jitterMs < 0 || jitterMs >= periodMs)
                    return "wants PERIOD_MS:US[:JITTER_MS] with PERIOD_MS from 1 to 1000000, US from 0 to below "
                           "the period and JITTER_MS from 0 to below PERIOD_MS, e.g. 500:150 or 1000:15:200, not " +
                           Quoted(text);
                series.push_back({WholePicoseconds(DoubleMilliseconds(periodMs)),
                                  WholePicoseconds(DoubleMicroseconds(us)),
                                  WholePicoseconds(DoubleMilliseconds(jitterMs))});
                return std::string();
            },
            "PERIOD_MS:US[:JITTER_MS]"};
}

CLI::Validator KeyEvery(TypistSettings& typing) {
    return {[&typing](std::string& text) {
                std::vector<double> n;
                const bool numbers = ColonNumbers(text, 1, 2, n);
                const double periodMs = numbers ? n[0] : 0, jitterMs = numbers ? n[1] : 0;
                const std::chrono::milliseconds leastPeriod = std::chrono::floor<std::chrono::milliseconds>(Typist::LeastPeriod);
                const double least = double(leastPeriod.count());
                if (!numbers || periodMs < least || periodMs > MostStallPeriodMs || jitterMs < 0 ||
                    jitterMs > periodMs - least)
                    return "wants PERIOD_MS[:JITTER_MS] with PERIOD_MS from 200 to 1000000 and JITTER_MS from 0 to "
                           "PERIOD_MS - 200, e.g. 300 or 300:100, not " +
                           Quoted(text);
                typing = {WholePicoseconds(DoubleMilliseconds(periodMs)),
                          WholePicoseconds(DoubleMilliseconds(jitterMs))};
                return std::string();
            },
            "PERIOD_MS[:JITTER_MS]"};
}

CLI::Validator ClockStart(MachineSettings& settings) {
    return {[&settings](std::string& text) {
                int y, mo, d, h, mi, s;
                char tail;
                if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6 ||
                    mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 ||
                    std::chrono::year{y} < FirstDosYear || std::chrono::year{y} > LastDosYear)
                    return "wants YYYY-MM-DDTHH:MM:SS with a year 1980-2099, not " + Quoted(text);
                const CalendarDate date = std::chrono::year{y} / mo / d;
                if (!IsDosDate(date)) return text + " is not a date";
                settings.Date = date;
                settings.Hour = h;
                settings.Minute = mi;
                settings.Second = s;
                return std::string();
            },
            "YYYY-MM-DDTHH:MM:SS"};
}

CLI::Validator Folder() {
    return {[](std::string& text) {
                return CLI::ExistingDirectory(text).empty() ? std::string() : Quoted(text) + " is not a folder";
            },
            "DIR"};
}

bool ParseSensor(const std::string& text, std::array<Wiring, 4>& wirings, std::array<std::string, 4>& captureFiles,
                 std::string& error) {
    std::string lower = Lower(text);
    if (lower.size() < 6 || lower.compare(0, 3, "com") != 0 || lower[4] != '=' || lower[3] < '1' || lower[3] > '4') {
        error = "--sensor wants COMn=dht22|open|none|capture:FILE, not '" + text + "'";
        return false;
    }
    const int port = lower[3] - '1';
    std::string kind = lower.substr(5);
    std::string file;
    Wiring wiring;
    if (kind == "dht22") wiring = Wiring::Dht22;
    else if (kind == "open") wiring = Wiring::Open;
    else if (kind == "none") wiring = Wiring::None;
    else if (kind.rfind("capture:", 0) == 0 && kind.size() > 8) {
        wiring = Wiring::Dht22;
        file = text.substr(5 + 8);  // the name as given, not lower-cased
    } else {
        error = "--sensor: unknown kind '" + text.substr(5) + "' (dht22, open, none or capture:FILE)";
        return false;
    }
    wirings[port] = wiring;
    captureFiles[port] = file;
    return true;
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
