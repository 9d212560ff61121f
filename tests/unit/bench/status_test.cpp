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

// The PC's 25 rows come first: the status line only in a 26th row; a smaller
// terminal shows what fits and names the rest on its last row, the key that
// leaves first so that a narrow terminal still shows it.
TEST(FitScreen, ThePcsRowsFirstAndAWarningForWhatDoesNotFit) {
    struct Case {
        int Lines, Columns;
        int Rows, Shown;
        bool Status;
        const char* Warning;
    };
    const Case cases[] = {
        {26, 80, 25, 80, true, ""},
        {50, 132, 25, 80, true, ""},
        {25, 80, 25, 80, false, ""},
        {24, 80, 23, 80, false, "F12 quits. Not shown: PC rows 24-25. Needs 80x26."},
        {30, 79, 25, 79, false, "F12 quits. Not shown: PC columns 80-80. Needs 80x26."},
        {10, 40, 9, 40, false, "F12 quits. Not shown: PC rows 10-25, columns 41-80. Needs 80x26."},
        {1, 10, 0, 10, false, "F12 quits. Not shown: PC rows 1-25, columns 11-80. Needs 80x26."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Lines << "x" << c.Columns);
        const ScreenFit fit = FitScreen(c.Lines, c.Columns);
        EXPECT_EQ(fit.Rows, c.Rows);
        EXPECT_EQ(fit.Columns, c.Shown);
        EXPECT_EQ(fit.StatusLine, c.Status);
        EXPECT_EQ(fit.Warning, c.Warning);
    }
}
