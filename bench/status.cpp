#include "bench/status.hpp"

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
