#include "bench/typist.hpp"

#include <algorithm>

namespace Bench {

void Typist::Reset(const TypistSettings& settings, uint64_t seed) {
    std::vector<StallSeries> series;
    if (settings.Period > 0) series.push_back({settings.Period, HoldTime, settings.Jitter});
    Presses_Schedule_.Reset(series, seed ^ 0x7E1Fu);
    ReleaseAt_ = Never;
    Presses_ = 0;
}

Picoseconds Typist::NextEvent() const { return std::min(Presses_Schedule_.NextStart(), ReleaseAt_); }

// A release falls due before the next press: presses are at least
// Period - Jitter >= LeastPeriod apart, twice the hold.
void Typist::TakeDue(Picoseconds now, Keyboard& keyboard) {
    while (NextEvent() <= now) {
        if (ReleaseAt_ <= Presses_Schedule_.NextStart()) {
            keyboard.Release(SpaceKey);
            ReleaseAt_ = Never;
            continue;
        }
        const Picoseconds pressed = Presses_Schedule_.NextStart();
        ReleaseAt_ = pressed + Presses_Schedule_.Take();
        keyboard.Press(SpaceKey);
        ++Presses_;
    }
}

}  // namespace Bench
