#include "bench/stalls.hpp"

#include <algorithm>

namespace Bench {

void Stalls::Reset(const std::vector<StallSeries>& series, uint64_t seed) {
    Series_.clear();
    Count_ = 0;
    StalledPs_ = {};
    for (size_t i = 0; i < series.size(); ++i) {
        Series s{series[i], std::mt19937_64(seed ^ 0x57A11u ^ (uint64_t(i) * 0x9E3779B97F4A7C15u))};
        s.Phase = Draw(s, s.Settings.Period);
        s.Start = s.Phase;
        Series_.push_back(s);
    }
    FindNext();
}

Picoseconds Stalls::Draw(Series& series, Picoseconds span) {
    return span == Picoseconds::zero() ? span : Picoseconds{series.Random() % span.count()};
}

// Stall Index after the first: on its place in the period grid, moved by
// the jitter.
void Stalls::Schedule(Series& series) {
    const StallSeries& s = series.Settings;
    const Picoseconds nominal = series.Phase + series.Index * s.Period;
    const Picoseconds shift = Draw(series, s.Jitter + Picoseconds{1});
    series.Start = nominal + shift - s.Jitter / 2;  // Jitter / 2 < Period <= nominal
}

void Stalls::FindNext() {
    Next_ = Never;
    for (const Series& s : Series_) Next_ = std::min(Next_, s.Start);
}

Picoseconds Stalls::Take(Picoseconds most) {
    auto due = std::min_element(Series_.begin(), Series_.end(),
                                [](const Series& a, const Series& b) { return a.Start < b.Start; });
    if (due == Series_.end()) return {};
    const Picoseconds length = std::min(due->Settings.Length, most);
    ++due->Index;
    Schedule(*due);
    FindNext();
    ++Count_;
    StalledPs_ += length;
    return length;
}

}  // namespace Bench
