#include "bench/typist.hpp"

#include <algorithm>

namespace Bench {

void Typist::Reset(const TypistSettings& settings, uint64_t seed) {
    std::vector<StallSeries> series;
    if (settings.Period > Picoseconds::zero()) series.push_back({settings.Period, HoldTime, settings.Jitter});
    Schedule_.Reset(series, seed ^ 0x7E1Fu);
    ReleaseAt_ = Never;
    Presses_ = 0;
}

Picoseconds Typist::NextEvent() const { return std::min(Schedule_.NextStart(), ReleaseAt_); }

// A release falls due before the next press: presses are at least
// Period - Jitter >= LeastPeriod apart, twice the hold.
void Typist::TakeDue(Picoseconds now, Keyboard& keyboard, bool hold) {
    while (NextEvent() <= now) {
        if (ReleaseAt_ <= Schedule_.NextStart()) {
            keyboard.Release(SpaceKey);
            ReleaseAt_ = Never;
            continue;
        }
        const Picoseconds pressed = Schedule_.NextStart();
        const Picoseconds held = Schedule_.Take();
        if (hold) continue;
        ReleaseAt_ = pressed + held;
        keyboard.Press(SpaceKey);
        ++Presses_;
    }
}

}  // namespace Bench
