// The status line beneath the interactive screen: what hangs on each serial
// port of the BIOS table (a DHT22 with its values, frame or fault, a replayed
// recording, an open line, nothing), the folder that is the PC's drive
// (where a log lands) and the keys that break and leave; and how the PC's
// 80x25 screen and that line share a terminal of a given size.
#pragma once

#include <chrono>
#include <string>

#include "bench/machine.hpp"

namespace Bench {

// What hangs on each port: "COM1:DHT22 45.6% 23.4C  COM2:-". A sensor made
// to misbehave on every request shows its fault instead of the values it
// never sends ("DHT22 silent"), one that misbehaves on every n-th shows both.
std::string PortsStatus(const MachineSettings& settings);

// The whole status line for a terminal of that many columns: the ports, the
// drive's folder, a note (the clock's lag, when there is one) and the keys
// that break and leave, which it always ends with. What gives way when the
// line is too long, in turn: the folder keeps its end (the folder's own name)
// behind "...", the keys shrink to shorter forms (down to "F12 quits"; the
// window's title names them all), the ports keep their start before "..."
// (never fewer than a port's worth of columns), and last the folder gives
// way (it is in the title too) and the ports have its room.
std::string StatusLine(const std::string& ports, const std::string& drive, int columns,
                       const std::string& note = "");

// The status line's note of a PC clock that has fallen behind the host's
// by a second or more ("clock 12 s behind"), else "".
std::string LagNote(std::chrono::nanoseconds lag);

// The end of a path in at most that many columns: "..." and the path's end
// from a '/' on, or as much of its end as fits when no '/' comes late enough.
std::string PathEnd(const std::string& path, int columns);

// The first PC row (from 0) that a terminal showing that many of the PC's
// rows shows, so that the PC's cursor row (where the program writes, the
// newest line just above it) is in view: the top rows while the cursor is
// among them, else the rows that end with the cursor's row.
int FirstRowShown(int rowsShown, int cursorRow);

// The terminal's rows and columns given to the PC's screen. The PC's 25 rows
// come first: the status line needs a 26th row. A terminal smaller than
// 80x25 shows the columns from the left and the rows around the cursor (see
// FirstRowShown), and on its last row a warning that names what is not
// shown and the size needed.
struct ScreenFit {
    int FirstRow;         // the first PC row shown, from 0
    int Rows;             // PC rows shown
    int Columns;          // PC columns shown, from the left
    bool StatusLine;      // the status line on the row beneath them
    std::string Warning;  // for the terminal's last row; empty when all of the PC's screen is shown
};
ScreenFit FitScreen(int lines, int columns, int cursorRow);

// The keys that leave and break, all of their forms, for the window's
// title (the status line may have room for the shortest only).
extern const char* const KeysHint;

}  // namespace Bench
