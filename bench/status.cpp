#include "bench/status.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Bench {

namespace {
constexpr int PcRows = 25, PcColumns = 80;

constexpr const char* AllKeys = "F11 Ctrl-Break  F12 quits";
constexpr const char* QuitKeyOnly = "F12 quits";
constexpr const char* DriveLabel = "  drive: ";
constexpr const char* Gap = "  ";
// Less of the folder than this says too little of where the log goes to be
// worth a place on the line.
constexpr int FewestPathColumns = 16;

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

int Length(const char* text) { return int(std::char_traits<char>::length(text)); }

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
            status += "DHT22 ";
            if (s.ManyOnes) {
                status += "many 1 bits";
            } else if (s.UseFrame) {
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
    return status;
}

std::string PathEnd(const std::string& path, int columns) {
    const std::string dots = "...";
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

std::string StatusLine(const std::string& ports, const std::string& drive, int columns) {
    const std::string full = ports + DriveLabel + drive + Gap + AllKeys;
    if (int(full.size()) <= columns) return full;
    for (const char* keys : {AllKeys, QuitKeyOnly}) {
        const int room = columns - int(ports.size()) - Length(DriveLabel) - Length(Gap) - Length(keys);
        if (room >= FewestPathColumns) return ports + DriveLabel + PathEnd(drive, room) + Gap + keys;
    }
    return ports + Gap + AllKeys;
}

const char* const KeysHint = "F12 quits, F11 is Ctrl-Break";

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
