// The interactive front end: runs the machine paced to real time and shows
// its 80x25 colour text screen in the terminal with ncurses, with the
// hardware cursor, blinking and a status line beneath (what hangs on each
// serial port, the sensor's values, the drive's folder, the keys that
// leave). Terminal keys are
// mapped to the DOS character and scan codes (see bench/typing.hpp: Alt
// keys, characters beyond ASCII, and bursts longer than the BIOS buffer,
// which wait and go in as the program takes keys); F11 is Ctrl-Break, F12
// leaves the bench. A terminal of 80x26 shows everything; a smaller one
// gives the PC's 25 rows first, shows the rows around the PC's cursor when
// not all fit, and says what it cannot show (FitScreen). The window's title
// names the keys and the drive's folder for a terminal without the status
// line.
#pragma once

#include <chrono>
#include <deque>
#include <string>

#include "bench/machine.hpp"

namespace Bench {

class Terminal : public FrontEnd {
public:
    // PORTS: what hangs on the ports (PortsStatus); DRIVE: the absolute
    // path of the folder that is the PC's drive.
    Terminal(std::string ports, std::string drive);
    ~Terminal() override;
    bool Pace(Machine& machine) override;

    // The BIOS key word of one of the keys ncurses knows itself (codes from
    // 256 on), 0 for none, QuitKey for F12, BreakKey for F11.
    static constexpr int QuitKey = -1;
    static constexpr int BreakKey = -2;
    static int KeyWordOf(int curses);

private:
    void Draw(const Machine& machine);

    std::string Ports_;
    std::string Drive_;
    std::chrono::steady_clock::time_point HostStart_;
    Picoseconds EmulatedStart_ = 0;
    bool Started_ = false;
    std::chrono::steady_clock::time_point LastDraw_;
    bool Colour16_ = false;
    std::deque<int> Typed_;    // the terminal's codes not yet translated
    std::deque<int> Waiting_;  // key words that have not fitted into the BIOS buffer yet
};

}  // namespace Bench
