#include "bench/status.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Bench {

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
    return status + "  F11 Ctrl-Break  F12 quits";
}

const char* const KeysHint = "F12 quits, F11 is Ctrl-Break";

ScreenFit FitScreen(int lines, int columns) {
    constexpr int PcRows = 25, PcColumns = 80;
    ScreenFit fit{PcRows, PcColumns, lines > PcRows && columns >= PcColumns, ""};
    if (lines >= PcRows && columns >= PcColumns) return fit;
    fit.Rows = std::clamp(lines - 1, 0, PcRows);
    fit.Columns = std::clamp(columns, 0, PcColumns);
    fit.StatusLine = false;
    std::string hidden;
    if (fit.Rows < PcRows) hidden = "rows " + std::to_string(fit.Rows + 1) + "-25";
    if (fit.Columns < PcColumns) {
        hidden += (hidden.empty() ? "" : ", ") + std::string("columns ") + std::to_string(fit.Columns + 1) + "-80";
    }
    // The key that leaves first: a narrow terminal cuts the rest.
    fit.Warning = "F12 quits. Not shown: PC " + hidden + ". Needs 80x26.";
    return fit;
}

}  // namespace Bench
