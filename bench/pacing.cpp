#include "bench/pacing.hpp"

#include <algorithm>

namespace Bench {

void Pacing::Restart(Host host, Picoseconds emulated) {
    HostStart_ = host;
    EmulatedStart_ = emulated;
    CatchingUp_ = false;
}

bool Pacing::Gaining(Host host, Host behind) {
    if (Look_ || host - LookedAt_ >= CatchUpCheck) {
        const bool gained = Look_ || behind < Behind_;
        Look_ = false;
        LookedAt_ = host;
        Behind_ = behind;
        return gained;
    }
    return true;
}

Pacing::Host Pacing::Pace(Host host, Picoseconds emulated) {
    if (!Started_) {
        Started_ = true;
        Restart(host, emulated);
    }
    const Host emulatedRun = std::chrono::duration_cast<Host>(emulated - EmulatedStart_);
    const Host behind = (host - HostStart_) - emulatedRun;
    if (behind <= Host::zero()) {
        CatchingUp_ = false;
        return std::min(-behind, MostSleep);
    }
    if (CatchingUp_ ? !Gaining(host, behind) : behind > MostLag) {
        Lag_ += behind;
        Restart(host, emulated);
    }
    return Host::zero();
}

void Pacing::Stopped() {
    if (!Started_) return;  // the first Pace starts from that moment anyway
    CatchingUp_ = true;
    Look_ = true;
}

}  // namespace Bench
