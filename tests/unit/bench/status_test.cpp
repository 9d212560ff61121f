// The terminal's status line: what hangs on each port of the BIOS table,
// the sensor's values as they are set, the drive's folder and the keys that
// break and leave; and which of the PC's rows a small terminal shows.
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
         "COM1:DHT22 rnd% day -5.5-10C"},
        {[](MachineSettings& s) { s.Sensor.TemperatureTenths = -5; }, "COM1:DHT22 45.6% -0.5C"},
        // A sensor that never sends its values shows why instead of them.
        {[](MachineSettings& s) { s.Sensor.Fault = Dht22Fault::Silent; }, "COM1:DHT22 silent"},
        {[](MachineSettings& s) { s.Sensor.Fault = Dht22Fault::StuckLow; }, "COM1:DHT22 stuck low"},
        {[](MachineSettings& s) {
             s.Sensor.Fault = Dht22Fault::Truncated;
             s.Sensor.TruncatedBits = 12;
         },
         "COM1:DHT22 cut after 12 bits"},
        {[](MachineSettings& s) {
             s.Sensor.Fault = Dht22Fault::Silent;
             s.Sensor.FaultEvery = 3;
         },
         "COM1:DHT22 45.6% 23.4C, 1 in 3 silent"},
    };
    for (const auto& c : cases) {
        MachineSettings settings;
        c.Set(settings);
        EXPECT_EQ(PortsStatus(settings), c.Line);
    }
}

// The whole line at a terminal's width, always ending with the key that
// leaves: the folder in full when it fits, else its end behind "..." (from a
// '/' on), the keys shrinking to make room; then the ports keep their start
// behind "..."; with too little room left the folder gives way (it is also in
// the window's title).
TEST(StatusLine, TheKeysAlwaysAndTheRestInTheRoomTheyLeave) {
    const std::string day = "COM1:DHT22 day 43-55% day 20-24C";  // 32 columns
    const std::string fixed = "COM1:DHT22 45.6% 23.4C";          // 22 columns
    const std::string many =
        "COM1:replay a-very-long-capture-name-from-tuesday.sr (120)  COM2:DHT22 45.6% 23.4C  COM3:open";
    const std::string home = "/home/ana", logs = "/home/ana/projects/vlhkomer/logs";
    const std::string lag = "clock 12 s behind";
    struct Case {
        std::string Ports, Drive;
        int Columns;
        std::string Note, Line;
    };
    const Case cases[] = {
        {day, home, 132, "", day + "  drive: /home/ana  F11/Ctrl-\\ Ctrl-Break  F12/Ctrl-] quits"},
        {day, logs, 132, "", day + "  drive: " + logs + "  F11/Ctrl-\\ Ctrl-Break  F12/Ctrl-] quits"},
        {day, home, 80, "", day + "  drive: /home/ana  F11 Ctrl-Break  F12 quits"},
        {day, logs, 80, "", day + "  drive: .../vlhkomer/logs  F12/Ctrl-] quits"},
        {fixed, logs, 80, "", fixed + "  drive: .../vlhkomer/logs  F11 Ctrl-Break  F12 quits"},
        {day, "/a-folder-name-longer-than-the-room-on-the-line", 80, "",
         day + "  drive: ...e-room-on-the-line  F12/Ctrl-] quits"},
        {day, logs, 60, "", day + "  F11 Ctrl-Break  F12 quits"},
        {fixed, home, 80, lag, fixed + "  drive: /home/ana  clock 12 s behind  F12/Ctrl-] quits"},
        {many, home, 80, "", "COM1:replay a-very-long-capture-...  drive: /home/ana  F11 Ctrl-Break  F12 quits"},
        {many, logs, 80, "", "COM1:replay a-very-long-capture-na...  drive: .../logs  F12/Ctrl-] quits"},
        {many, logs, 80, lag, "COM1:replay a-very-long-capture...  clock 12 s behind  F11 Ctrl-Break  F12 quits"},
        {many, logs, 50, "", "COM1:replay a-very-long-captu...  F12/Ctrl-] quits"},
        {many, logs, 20, "", "COM1:r...  F12 quits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ports + " " + c.Drive + " in " + std::to_string(c.Columns));
        const std::string line = StatusLine(c.Ports, c.Drive, c.Columns, c.Note);
        EXPECT_EQ(line, c.Line);
        EXPECT_LE(line.size(), size_t(c.Columns));
        EXPECT_EQ(line.substr(line.size() - 5), "quits");
    }
}

// A cut of the ports never leaves half of a character beyond ASCII.
TEST(StatusLine, ThePortsCutBetweenCharacters) {
    const std::string ports = "COM1:replay měření-v-obývacím-pokoji-a-v-ložnici-ve-středu.sr (40)";
    for (int columns = 60; columns <= 80; ++columns) {
        const std::string line = StatusLine(ports, "/home/ana", columns);
        const std::string start = line.substr(0, line.find("..."));
        ASSERT_LT(start.size(), ports.size()) << columns;
        EXPECT_EQ(ports.compare(0, start.size(), start), 0) << columns;
        const uint8_t next = uint8_t(ports[start.size()]);
        EXPECT_NE(next & 0xC0, 0x80) << "cut inside a character at " << columns << ": " << line;
    }
}

TEST(StatusLine, TheClocksLagFromASecondOn) {
    using namespace std::chrono_literals;
    EXPECT_EQ(LagNote(0ns), "");
    EXPECT_EQ(LagNote(999ms), "");
    EXPECT_EQ(LagNote(12400ms), "clock 12 s behind");
}

// A terminal that shows fewer than the PC's 25 rows shows those around the
// cursor's row, where the program writes: the top while the cursor is among
// the top rows, else the rows that end with the cursor's, so that the newest
// line, just above it, is in view too.
TEST(FirstRowShown, TheRowsThatHoldTheCursor) {
    struct Case {
        int Shown, Cursor, First;
    };
    const Case cases[] = {
        {23, 0, 0},  {23, 22, 0}, {23, 23, 1}, {23, 24, 2},   // 80x24
        {9, 0, 0},   {9, 8, 0},   {9, 11, 3},  {9, 24, 16},   // 80x10
        {23, 30, 2},                                         // a cursor parked below the screen
        {25, 24, 0}, {0, 12, 0},  {1, 12, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstRowShown(c.Shown, c.Cursor), c.First) << c.Shown << " rows, cursor on row " << c.Cursor;
    }
}

// The PC's 25 rows come first: the status line only in a 26th row; a smaller
// terminal shows what fits and names the rest on its last row, the key that
// leaves first so that a narrow terminal still shows it.
TEST(FitScreen, ThePcsRowsFirstAndAWarningForWhatDoesNotFit) {
    struct Case {
        int Lines, Columns, Cursor;
        int First, Rows, Shown;
        bool Status;
        const char* Warning;
    };
    const Case cases[] = {
        {26, 80, 24, 0, 25, 80, true, ""},
        {50, 132, 24, 0, 25, 80, true, ""},
        {25, 80, 24, 0, 25, 80, false, ""},
        {24, 80, 0, 0, 23, 80, false, "F12 quits. Not shown: PC rows 24-25. Needs 80x26."},
        {24, 80, 24, 2, 23, 80, false, "F12 quits. Not shown: PC rows 1-2. Needs 80x26."},
        {30, 79, 24, 0, 25, 79, false, "F12 quits. Not shown: PC columns 80-80. Needs 80x26."},
        {10, 80, 11, 3, 9, 80, false, "F12 quits. Not shown: PC rows 1-3, 13-25. Needs 80x26."},
        {10, 40, 0, 0, 9, 40, false, "F12 quits. Not shown: PC rows 10-25, columns 41-80. Needs 80x26."},
        {1, 10, 12, 0, 0, 10, false, "F12 quits. Not shown: PC rows 1-25, columns 11-80. Needs 80x26."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Lines << "x" << c.Columns << ", cursor on row " << c.Cursor);
        const ScreenFit fit = FitScreen(c.Lines, c.Columns, c.Cursor);
        EXPECT_EQ(fit.FirstRow, c.First);
        EXPECT_EQ(fit.Rows, c.Rows);
        EXPECT_EQ(fit.Columns, c.Shown);
        EXPECT_EQ(fit.StatusLine, c.Status);
        EXPECT_EQ(fit.Warning, c.Warning);
    }
}
