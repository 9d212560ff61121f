// The interactive front end: runs the machine paced to real time and shows
// its 80x25 colour text screen in the terminal with ncurses, with the
// hardware cursor, blinking and a status line beneath (what hangs on each
// serial port, the sensor's values, the drive's folder, the keys that
// leave). Terminal keys are mapped to the DOS character and scan codes (see
// bench/typing.hpp: Alt keys, escape sequences, characters beyond ASCII,
// and bursts longer than the BIOS buffer, which wait and go in as the
// program takes keys); F11 or Ctrl-\ is Ctrl-Break, F12 or Ctrl-] leaves
// the bench (the control keys for terminals without F11 and F12). A
// terminal of 80x26 shows everything; a smaller one gives the PC's 25 rows
// first, shows the rows around the PC's cursor when not all fit, and says
// what it cannot show (FitScreen). The window's title names the keys and
// the drive's folder for a terminal without the status line. After a stop
// of the process (job control) the PC catches up with the host's clock
// (bench/pacing.hpp) and the whole screen is drawn again.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "bench/machine.hpp"
#include "bench/pacing.hpp"
#include "bench/typing.hpp"

struct screen;

namespace Bench {

// Why the terminal cannot show the bench, in one line that says what to do
// instead, or "" when it can: standard output is no terminal, or TERM names
// none this system has a description of, or one that cannot place its
// cursor. Asked before the run, as ncurses itself would end the process.
std::string TerminalProblem();

class Terminal : public FrontEnd {
public:
    // PORTS: what hangs on the ports (PortsStatus); DRIVE: the absolute
    // path of the folder that is the PC's drive.
    Terminal(std::string ports, std::string drive);
    ~Terminal() override;
    bool Pace(Machine& machine) override;

    // The key of one of the keys ncurses knows itself (codes from 256 on),
    // none for a key the PC does not have; F11 is Ctrl-Break, F12 the quit.
    static std::optional<Key> KeyOf(int curses);

private:
    void Draw(const Machine& machine);
    // Takes what the terminal gives into Typed_; false when nothing came.
    bool ReadTyped();

    std::string Ports_;
    std::string Drive_;
    screen* Screen_ = nullptr;
    Pacing Pacing_;
    std::chrono::steady_clock::time_point LastDraw_;
    std::chrono::steady_clock::time_point LastTyped_;
    bool Started_ = false;
    bool Colour16_ = false;
    std::deque<TerminalCode> Typed_;  // the terminal's codes not yet translated
    std::deque<Key> Waiting_;         // keys that have not fitted into the BIOS buffer yet
};

}  // namespace Bench
