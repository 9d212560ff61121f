// The status line beneath the interactive screen: what hangs on each serial
// port of the BIOS table (a DHT22 with its values or frame, a replayed
// recording, an open line, nothing), the folder that is the PC's drive
// (where a log lands) and the keys that break and leave; and how the PC's
// 80x25 screen and that line share a terminal of a given size.
#pragma once

#include <string>

#include "bench/machine.hpp"

namespace Bench {

std::string PortsStatus(const MachineSettings& settings);

// The whole status line for a terminal of that many columns: the ports,
// the drive's folder and the keys. A folder too long for the line keeps its
// end (the folder's own name) behind "..."; to make room for it the keys
// shrink to F12 alone (F11 is also named in the window's title). When even
// that leaves too little of the folder, the line is the ports and the keys
// (the folder is in the title).
std::string StatusLine(const std::string& ports, const std::string& drive, int columns);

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

// The keys that leave and break, for the window's title when the status
// line does not fit.
extern const char* const KeysHint;

}  // namespace Bench
