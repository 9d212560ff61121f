// The pace of the interactive run: the emulated clock kept to the host's,
// from host times and emulated times given to it (no clock of its own, so
// that it can be tried with made-up times).
//
// The PC runs until its clock is ahead of the host's, then the host waits
// (a little at a time, so that keys and the screen stay quick). A host too
// slow to keep up, more than MostLag behind, starts the pacing again from
// there rather than racing: the PC's clock falls behind the host's by that
// much for good. A stop of the whole process (job control: SIGTSTP, then
// SIGCONT) is another matter: the host time that passed while it stood is
// caught up with, the PC running as fast as it can until its clock is where
// the host's is (waiting programs are skipped through, so that is quick). A
// catch-up that gains nothing in CatchUpCheck is given up as a slow host.
#pragma once

#include <chrono>

#include "bench/time.hpp"

namespace Bench {

class Pacing {
public:
    using Host = std::chrono::nanoseconds;  // host time from any fixed origin
    static constexpr Host MostSleep = std::chrono::milliseconds(20);
    static constexpr Host MostLag = std::chrono::milliseconds(500);
    static constexpr Host CatchUpCheck = std::chrono::seconds(1);

    // How long the host is to wait now, at host time HOST with the PC's
    // clock at EMULATED (0: let the PC run).
    Host Pace(Host host, Picoseconds emulated);
    // The process has been stopped and goes on again: the time it stood is
    // caught up with from the next Pace on.
    void Stopped();

    bool CatchingUp() const { return CatchingUp_; }
    // How far the PC's clock has fallen behind the host's for good.
    Host Lag() const { return Lag_; }

private:
    void Restart(Host host, Picoseconds emulated);
    // While catching up: false when the PC has gained nothing since the
    // last look CatchUpCheck ago.
    bool Gaining(Host host, Host behind);

    bool Started_ = false;
    Host HostStart_{};
    Picoseconds EmulatedStart_{};
    bool CatchingUp_ = false;
    bool Look_ = false;             // the next Pace takes the first look at a catch-up
    Host LookedAt_{}, Behind_{};    // the last look: when, and how far behind the PC was
    Host Lag_{};
};

}  // namespace Bench
