#include "bench/options.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include <nlohmann/json.hpp>

namespace Bench {

namespace {
std::string Lower(std::string text) {
    for (char& ch : text) ch = char(std::tolower(uint8_t(ch)));
    return text;
}
}  // namespace

bool ParsePorts(const std::string& text, std::array<uint16_t, 4>& ports, std::string& error) {
    std::array<uint16_t, 4> parsed{};
    std::stringstream stream(text);
    std::string item;
    int n = 0;
    while (std::getline(stream, item, ',')) {
        char* end = nullptr;
        unsigned long value = std::strtoul(item.c_str(), &end, 16);
        if (n >= 4 || item.empty() || *end != '\0' || value > 0xFFF8) {
            error = "--ports wants four hex I/O bases like 3F8,2F8,0,0, not '" + text + "'";
            return false;
        }
        parsed[n++] = uint16_t(value);
    }
    if (n != 4) {
        error = "--ports wants four hex I/O bases like 3F8,2F8,0,0, not '" + text + "'";
        return false;
    }
    ports = parsed;
    return true;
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

bool ParseTenths(const std::string& text, int& tenths, bool& random, std::string& error) {
    if (Lower(text) == "random") {
        random = true;
        return true;
    }
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || std::fabs(value) > 3276.7) {
        error = "'" + text + "' is neither a number nor 'random'";
        return false;
    }
    random = false;
    tenths = int(std::lround(value * 10));
    return true;
}

bool ParseDayRange(const std::string& text, int lowest, int highest, bool& day, int& min, int& max, std::string& error) {
    day = Lower(text).rfind("day:", 0) == 0;
    if (!day) return true;
    const char* start = text.c_str() + 4;
    char* end = nullptr;
    double from = std::strtod(start, &end);
    bool ok = end != start && *end == '-';
    double to = ok ? std::strtod(end + 1, &end) : 0;
    ok = ok && *end == '\0' && std::isfinite(from) && std::isfinite(to);
    min = int(std::lround(from * 10));
    max = int(std::lround(to * 10));
    if (!ok || min >= max || min < lowest || max > highest) {
        char range[64];
        std::snprintf(range, sizeof range, "%.1f to %.1f", lowest / 10.0, highest / 10.0);
        error = "'" + text + "' wants day:MIN-MAX with MIN below MAX, both from " + range;
        return false;
    }
    return true;
}

bool ParseFrame(const std::string& text, uint64_t& frame, std::string& error) {
    if (text.size() != 10) {
        error = "--frame wants exactly 10 hex digits (5 bytes), not '" + text + "'";
        return false;
    }
    char* end = nullptr;
    frame = std::strtoull(text.c_str(), &end, 16);
    if (*end != '\0') {
        error = "--frame wants exactly 10 hex digits (5 bytes), not '" + text + "'";
        return false;
    }
    return true;
}

bool ParseFault(const std::string& text, Dht22Settings& sensor, std::string& error) {
    std::string lower = Lower(text);
    if (lower == "none") sensor.Fault = Dht22Fault::None;
    else if (lower == "silent") sensor.Fault = Dht22Fault::Silent;
    else if (lower == "stuck-low") sensor.Fault = Dht22Fault::StuckLow;
    else if (lower.rfind("truncate:", 0) == 0) {
        char* end = nullptr;
        unsigned long bits = std::strtoul(lower.c_str() + 9, &end, 10);
        if (lower.size() == 9 || *end != '\0' || bits > 39) {
            error = "--fault truncate:N wants 0 to 39 bits, not '" + text + "'";
            return false;
        }
        sensor.Fault = Dht22Fault::Truncated;
        sensor.TruncatedBits = uint32_t(bits);
    } else {
        error = "--fault wants silent, stuck-low, truncate:N or none, not '" + text + "'";
        return false;
    }
    return true;
}

bool ParseWindow(const std::string& text, DiskSchedule::Window& window, std::string& error) {
    char* end = nullptr;
    double from = std::strtod(text.c_str(), &end);
    double to = -1;
    if (end != text.c_str() && *end == '-') {
        const char* second = end + 1;
        to = std::strtod(second, &end);
        if (end == second) to = -1;
    }
    if (*end != '\0' || !std::isfinite(from) || !std::isfinite(to) || from < 0 || to <= from || to > 1e9) {
        error = "wants FROM-TO in emulated seconds with FROM < TO, e.g. 120-300, not '" + text + "'";
        return false;
    }
    window = {Picoseconds(from * double(PsPerSecond)), Picoseconds(to * double(PsPerSecond))};
    return true;
}

bool ParseSwap(const std::string& text, DiskSchedule::Swap& swap, std::string& error) {
    size_t colon = text.find(':');
    char* end = nullptr;
    double at = colon == std::string::npos ? -1 : std::strtod(text.substr(0, colon).c_str(), &end);
    if (colon == std::string::npos || colon == 0 || *end != '\0' || !std::isfinite(at) || at < 0 || at > 1e9) {
        error = "wants SECONDS:DIR, e.g. 300:disk2, not '" + text + "'";
        return false;
    }
    std::error_code ignored;
    swap.Folder = text.substr(colon + 1);
    if (!std::filesystem::is_directory(swap.Folder, ignored)) {
        error = "'" + swap.Folder.string() + "' is not a folder";
        return false;
    }
    swap.At = Picoseconds(at * double(PsPerSecond));
    return true;
}

bool ParseClock(const std::string& text, MachineSettings& settings, std::string& error) {
    int y, mo, d, h, mi, s;
    char tail;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6 ||
        y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 ||
        h < 0 || mi < 0 || s < 0) {
        error = "--clock wants YYYY-MM-DDTHH:MM:SS with a year 1980-2099, not '" + text + "'";
        return false;
    }
    CalendarDate date{y, mo, d};
    // Checks the day against the month by stepping from its first day.
    CalendarDate probe{y, mo, 1};
    for (int i = 1; i < d; ++i) probe = NextDay(probe);
    if (probe.Month != mo) {
        error = "--clock: " + text + " is not a date";
        return false;
    }
    settings.Date = date;
    settings.Hour = h;
    settings.Minute = mi;
    settings.Second = s;
    return true;
}

void SetClockToHostTime(MachineSettings& settings) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    settings.Date = CalendarDate{std::min(std::max(local.tm_year + 1900, 1980), 2099), local.tm_mon + 1, local.tm_mday};
    settings.Hour = local.tm_hour;
    settings.Minute = local.tm_min;
    settings.Second = local.tm_sec;
}

namespace {
// A number kept to DECIMALS places, as the report gives it: rounded as
// printf's %.Nf rounds (to the nearest, ties to even on the exact binary
// value), whatever the locale.
double Rounded(double value, int decimals) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}
}  // namespace

std::string ReportJson(const RunReport& r) {
    using Json = nlohmann::ordered_json;
    const HighReadMargins& m = r.HighReads;
    auto fraction = [](bool has, double value) { return has ? Json(Rounded(value, 4)) : Json(nullptr); };
    Json json;
    json["exit_code"] = r.ExitCode;
    json["ending"] = EndingWords(r.Ending);
    json["emulated_seconds"] = Rounded(r.EmulatedSeconds, 6);
    json["instructions"] = r.Instructions;
    json["pit_divisor_at_exit"] = r.PitDivisorAtExit;
    json["int8_restored"] = r.Int8Restored;
    json["mcr_at_exit"] = r.McrAtExit[0];
    json["mcr_at_exit_ports"] = r.McrAtExit;
    json["ticks"] = r.Ticks;
    json["bios_ticks"] = r.BiosTicks;
    json["sensor_requests"] = r.SensorRequests;
    json["early_requests"] = r.EarlyRequests;
    json["unpowered_requests"] = r.UnpoweredRequests;
    json["tick_instructions_median"] = r.TickInstructionsMedian;
    json["tick_instructions_max"] = r.TickInstructionsMax;
    json["idle_skips"] = r.IdleSkips;
    json["skipped_seconds"] = Rounded(r.SkippedSeconds, 6);
    json["dos_calls"] = r.DosCalls;
    json["critical_errors"] = r.CriticalErrors;
    json["critical_answers"] = {{"ignore", r.CriticalAnswers[0]},
                                {"retry", r.CriticalAnswers[1]},
                                {"abort", r.CriticalAnswers[2]},
                                {"fail", r.CriticalAnswers[3]}};
    json["snapshots"] = r.Snapshots;
    json["cursor_row"] = r.CursorRow;
    json["cursor_col"] = r.CursorColumn;
    json["cursor_shown"] = r.CursorShown;
    json["files_open_at_exit"] = r.FilesOpenAtExit;
    json["frames_answered"] = m.FramesAnswered;
    json["frames_measured"] = m.FramesMeasured;
    json["frames_separable"] = m.FramesSeparable;
    json["margin_one_min"] = fraction(m.HasOne, m.OneMin);
    json["margin_zero_max"] = fraction(m.HasZero, m.ZeroMax);
    json["high_reads_largest_min"] = m.LargestMin;
    json["high_reads_largest_max"] = m.LargestMax;
    return json.dump(2) + "\n";
}

namespace {
std::string TenthsText(int tenths) {
    return std::string(tenths < 0 ? "-" : "") + std::to_string(std::abs(tenths) / 10) + "." +
           std::to_string(std::abs(tenths) % 10);
}

// A value of the status line: "45.6", "rnd" or "day 40.0-60.0".
std::string ValueText(bool random, bool day, int tenths, int min, int max) {
    if (random) return "rnd";
    if (day) return "day " + TenthsText(min) + "-" + TenthsText(max);
    return TenthsText(tenths);
}
}  // namespace

std::string PortsStatus(const MachineSettings& settings) {
    std::string status;
    for (int i = 0; i < 4; ++i) {
        if (settings.Ports[i] == 0) continue;
        if (!status.empty()) status += "  ";
        status += "COM" + std::to_string(i + 1) + ":";
        switch (settings.Wirings[i]) {
        case Wiring::None: status += "-"; break;
        case Wiring::Open: status += "open"; break;
        case Wiring::Dht22: {
            const Dht22Settings& s = settings.Sensor;
            if (settings.Captures[i]) {
                const Capture& capture = *settings.Captures[i];
                std::string file = capture.File.substr(capture.File.find_last_of('/') + 1);
                status += "replay " + file + " (" + std::to_string(capture.Answers.size()) + ")";
                break;
            }
            status += "DHT22 ";
            if (s.UseFrame) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%010llX", (unsigned long long)s.Frame);
                status += hex;
            } else {
                status += ValueText(s.RandomHumidity, s.DayHumidity, s.HumidityTenths, s.HumidityMin, s.HumidityMax) + "% " +
                          ValueText(s.RandomTemperature, s.DayTemperature, s.TemperatureTenths, s.TemperatureMin,
                                    s.TemperatureMax) + "C";
            }
            break;
        }
        }
    }
    return status + "  F11 Ctrl-Break  F12 quits";
}

}  // namespace Bench
