#include "bench/status.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/screenfile.hpp"

namespace Bench {

namespace {
constexpr int PcRows = 25, PcColumns = 80;

// The keys of the status line, from all of them down to the one that
// leaves: the control keys for a terminal whose description lacks F11 and
// F12 (they reach the bench as escape sequences or not at all).
constexpr const char* KeyForms[] = {
    "F11/Ctrl-\\ Ctrl-Break  F12/Ctrl-] quits",
    "F11 Ctrl-Break  F12/Ctrl-] quits",
    "F11 Ctrl-Break  F12 quits",
    "F12/Ctrl-] quits",
    "F12 quits",
};
constexpr const char* DriveLabel = "  drive: ";
constexpr const char* Gap = "  ";
constexpr const char* Dots = "...";
// Less of the folder than this says too little of where the log goes to be
// worth a place on the line.
constexpr int FewestPathColumns = 16;
// Fewer columns of the ports than this do not even name one port and what
// hangs on it ("COM1:DHT22 day 43-55% day 20-24C").
constexpr int FewestPortsColumns = 32;

std::string TenthsText(int tenths) {
    return std::string(tenths < 0 ? "-" : "") + std::to_string(std::abs(tenths) / 10) + "." +
           std::to_string(std::abs(tenths) % 10);
}

// A bound of a day's range: whole numbers without their ".0", so that the
// line leaves room for the drive's folder.
std::string BoundText(int tenths) { return tenths % 10 == 0 ? std::to_string(tenths / 10) : TenthsText(tenths); }

// A value of the status line: "45.6", "rnd" or "day 40-60".
std::string ValueText(bool random, bool day, int tenths, int min, int max) {
    if (random) return "rnd";
    if (day) return "day " + BoundText(min) + "-" + BoundText(max);
    return TenthsText(tenths);
}

int Length(const std::string& text) { return int(text.size()); }

// The word of a sensor's fault: "silent", "stuck low", "cut after 12 bits".
std::string FaultText(const Dht22Settings& s) {
    switch (s.Fault) {
    case Dht22Fault::None: break;
    case Dht22Fault::Silent: return "silent";
    case Dht22Fault::StuckLow: return "stuck low";
    case Dht22Fault::Truncated: return "cut after " + std::to_string(s.TruncatedBits) + " bits";
    }
    return "";
}

// What a modelled DHT22 sends: its values or its frame.
std::string SentText(const Dht22Settings& s) {
    if (s.ManyOnes) return "many 1 bits";
    if (s.UseFrame) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%010llX", (unsigned long long)s.Frame);
        return hex;
    }
    return ValueText(s.RandomHumidity, s.DayHumidity, s.HumidityTenths, s.HumidityMin, s.HumidityMax) + "% " +
           ValueText(s.RandomTemperature, s.DayTemperature, s.TemperatureTenths, s.TemperatureMin, s.TemperatureMax) +
           "C";
}

// A sensor that never sends what it is set to send shows its fault alone.
std::string ModelText(const Dht22Settings& s) {
    const std::string fault = FaultText(s);
    if (fault.empty()) return SentText(s);
    if (s.FaultEvery <= 1) return fault;
    return SentText(s) + ", 1 in " + std::to_string(s.FaultEvery) + " " + fault;
}

// The start of the ports' text in at most that many columns, "..." at its
// cut, never inside a character beyond ASCII (a capture's file name may have
// them).
std::string PortsStart(const std::string& ports, int columns) {
    if (Length(ports) <= columns) return ports;
    const int dots = Length(Dots);
    if (columns <= dots) return std::string(Dots).substr(0, size_t(std::max(columns, 0)));
    std::string start = ports.substr(0, size_t(columns - dots));
    size_t last = start.size();  // where the last character starts
    while (last > 0 && (uint8_t(start[last - 1]) & 0xC0) == 0x80) --last;
    if (last > 0 && last - 1 + Utf8Length(uint8_t(start[last - 1])) > start.size()) start.erase(last - 1);
    while (!start.empty() && start.back() == ' ') start.pop_back();
    return start + Dots;
}

// "rows 1-3, 13-25": the PC rows above and below those shown, from 1.
std::string HiddenRows(int first, int shown) {
    std::string hidden;
    if (first > 0) hidden = "1-" + std::to_string(first);
    if (first + shown < PcRows) {
        hidden += (hidden.empty() ? "" : ", ") + std::to_string(first + shown + 1) + "-" + std::to_string(PcRows);
    }
    return hidden.empty() ? "" : "rows " + hidden;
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
            status += "DHT22 " + ModelText(s);
            break;
        }
        }
    }
    return status;
}

std::string PathEnd(const std::string& path, int columns) {
    const std::string dots = Dots;
    if (int(path.size()) <= columns) return path;
    if (columns <= int(dots.size())) return dots.substr(0, size_t(std::max(columns, 0)));
    std::string end = path.substr(path.size() - size_t(columns) + dots.size());
    const size_t slash = end.find('/');
    if (slash != std::string::npos && slash + 1 < end.size()) {
        end.erase(0, slash);
    } else {
        // A cut inside a character beyond ASCII would leave half of it.
        while (!end.empty() && (uint8_t(end[0]) & 0xC0) == 0x80) end.erase(0, 1);
    }
    return dots + end;
}

std::string StatusLine(const std::string& ports, const std::string& drive, int columns, const std::string& note) {
    auto ending = [&note](const char* keys) { return (note.empty() ? "" : Gap + note) + Gap + keys; };
    const std::string full = ports + DriveLabel + drive + ending(KeyForms[0]);
    if (Length(full) <= columns) return full;
    const int fewestPorts = std::min(Length(ports), FewestPortsColumns);
    const int fewestPath = std::min(Length(drive), FewestPathColumns);
    // The folder's end, the keys shrinking for it.
    for (const char* keys : KeyForms) {
        const int room = columns - Length(ports) - Length(DriveLabel) - Length(ending(keys));
        if (room >= fewestPath) return ports + DriveLabel + PathEnd(drive, room) + ending(keys);
    }
    // The ports' start, so that the folder keeps its fewest columns.
    for (const char* keys : KeyForms) {
        const int room = columns - Length(DriveLabel) - fewestPath - Length(ending(keys));
        if (room < fewestPorts) continue;
        const std::string start = PortsStart(ports, room);
        const int pathRoom = columns - Length(start) - Length(DriveLabel) - Length(ending(keys));
        return start + DriveLabel + PathEnd(drive, pathRoom) + ending(keys);
    }
    // No folder (the title has it): the ports have its room.
    for (const char* keys : KeyForms) {
        const int room = columns - Length(ending(keys));
        if (room >= fewestPorts) return PortsStart(ports, room) + ending(keys);
    }
    const std::string last = ending(std::end(KeyForms)[-1]);
    return PortsStart(ports, columns - Length(last)) + last;
}

std::string LagNote(std::chrono::nanoseconds lag) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(lag).count();
    return seconds >= 1 ? "clock " + std::to_string(seconds) + " s behind" : "";
}

const char* const KeysHint = "F12 or Ctrl-] quits, F11 or Ctrl-\\ is Ctrl-Break";

int FirstRowShown(int rowsShown, int cursorRow) {
    if (rowsShown <= 0 || rowsShown >= PcRows) return 0;
    // A cursor parked below the screen counts as on its last row.
    const int cursor = std::clamp(cursorRow, 0, PcRows - 1);
    return std::clamp(cursor - rowsShown + 1, 0, PcRows - rowsShown);
}

ScreenFit FitScreen(int lines, int columns, int cursorRow) {
    ScreenFit fit{0, PcRows, PcColumns, lines > PcRows && columns >= PcColumns, ""};
    if (lines >= PcRows && columns >= PcColumns) return fit;
    fit.Rows = std::clamp(lines - 1, 0, PcRows);
    fit.FirstRow = FirstRowShown(fit.Rows, cursorRow);
    fit.Columns = std::clamp(columns, 0, PcColumns);
    fit.StatusLine = false;
    std::string hidden = HiddenRows(fit.FirstRow, fit.Rows);
    if (fit.Columns < PcColumns) {
        hidden += (hidden.empty() ? "" : ", ") + std::string("columns ") + std::to_string(fit.Columns + 1) + "-" +
                  std::to_string(PcColumns);
    }
    // The key that leaves first: a narrow terminal cuts the rest.
    fit.Warning = "F12 quits. Not shown: PC " + hidden + ". Needs 80x26.";
    return fit;
}

}  // namespace Bench
