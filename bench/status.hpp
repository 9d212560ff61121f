// The status line beneath the interactive screen: what hangs on each serial
// port of the BIOS table (a DHT22 with its values or frame, a replayed
// recording, an open line, nothing) and the keys that break and leave; and
// how the PC's 80x25 screen and that line share a terminal of a given size.
#pragma once

#include <string>

#include "bench/machine.hpp"

namespace Bench {

std::string PortsStatus(const MachineSettings& settings);

// The terminal's rows and columns given to the PC's screen, from its top
// left. The PC's 25 rows come first: the status line needs a 26th row. A
// terminal smaller than 80x25 shows what fits and, on its last row, a
// warning that names what is not shown and the size needed.
struct ScreenFit {
    int Rows;             // PC rows shown
    int Columns;          // PC columns shown
    bool StatusLine;      // the status line on the row beneath them
    std::string Warning;  // for the terminal's last row; empty when all of the PC's screen is shown
};
ScreenFit FitScreen(int lines, int columns);

// The keys that leave and break, for the window's title when the status
// line does not fit.
extern const char* const KeysHint;

}  // namespace Bench
