// The terminal's status line: what hangs on each port of the BIOS table,
// the sensor's values as they are set, and the keys that break and leave.
#include <gtest/gtest.h>

#include <functional>

#include "bench/status.hpp"

using namespace Bench;

TEST(Status, EachPortOfTheTableWithWhatHangsOnIt) {
    const struct {
        std::function<void(MachineSettings&)> Set;
        std::string Line;
    } cases[] = {
        {[](MachineSettings&) {}, "COM1:DHT22 45.6% 23.4C"},
        {[](MachineSettings& s) {
             s.Ports = {0x3F8, 0x2F8, 0, 0x2E8};
             s.Wirings = {Wiring::Open, Wiring::None, Wiring::Dht22, Wiring::Dht22};
         },
         "COM1:open  COM2:-  COM4:DHT22 45.6% 23.4C"},
        {[](MachineSettings& s) {
             s.Sensor.UseFrame = true;
             s.Sensor.Frame = 0x028C015FEE;
         },
         "COM1:DHT22 028C015FEE"},
        {[](MachineSettings& s) {
             s.Sensor.RandomHumidity = true;
             s.Sensor.DayTemperature = true;
             s.Sensor.TemperatureMin = -55;
             s.Sensor.TemperatureMax = 100;
         },
         "COM1:DHT22 rnd% day -5.5-10.0C"},
        {[](MachineSettings& s) { s.Sensor.TemperatureTenths = -5; }, "COM1:DHT22 45.6% -0.5C"},
    };
    for (const auto& c : cases) {
        MachineSettings settings;
        c.Set(settings);
        EXPECT_EQ(PortsStatus(settings), c.Line + "  F11 Ctrl-Break  F12 quits");
    }
}
