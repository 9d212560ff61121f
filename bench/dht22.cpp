#include "bench/dht22.hpp"

#include <algorithm>
#include <cmath>

namespace Bench {

std::string_view TimingWords(Dht22Timing timing) { return timing == Dht22Timing::Slow ? "slow" : "nominal"; }

Dht22::Dht22(const Dht22Settings& settings) : Settings_(settings) { Reset(); }

void Dht22::Reset() {
    Random_.seed(Settings_.Seed);
    Supplied_ = false;
    HostLow_ = false;
    SuppliedSince_ = {};
    HostLowSince_ = {};
    AnsweredBefore_ = false;
    LastRequest_ = {};
    Requests = EarlyRequests = UnpoweredRequests = ShortStarts = 0;
    Hung_ = false;
    JitterUs_ = Settings_.JitterUs;
    UnsuppliedSince_ = {};
    Edges.clear();
    AnswerFrame_ = 0;
    Answers_ = 0;
    NextRecorded_ = 0;
}

uint64_t Dht22::FrameOf(int humidityTenths, int temperatureTenths) {
    uint16_t humidity = uint16_t(std::clamp(humidityTenths, 0, 0xFFFF));
    uint16_t magnitude = uint16_t(std::min(temperatureTenths < 0 ? -temperatureTenths : temperatureTenths, 0x7FFF));
    uint16_t temperature = uint16_t(magnitude | (temperatureTenths < 0 ? 0x8000 : 0));
    uint8_t sum = uint8_t((humidity >> 8) + (humidity & 0xFF) + (temperature >> 8) + (temperature & 0xFF));
    return uint64_t(humidity) << 24 | uint64_t(temperature) << 8 | sum;
}

double Dht22::DayCourse(double secondsOfDay) {
    constexpr double Pi = 3.14159265358979323846;
    const double hour = std::fmod(secondsOfDay / 3600.0, 24.0);
    const double rise = AfternoonHour - DawnHour;
    if (hour >= DawnHour && hour < AfternoonHour) return (1 - std::cos(Pi * (hour - DawnHour) / rise)) / 2;
    const double sinceAfternoon = std::fmod(hour - AfternoonHour + 24.0, 24.0);
    return (1 + std::cos(Pi * sinceAfternoon / (24.0 - rise))) / 2;
}

uint64_t Dht22::NextFrame(Picoseconds now) {
    if (Settings_.UseFrame) return Settings_.Frame;
    if (Settings_.ManyOnes) {
        const uint32_t data = uint32_t(Random_() | Random_() | Random_() | Random_());
        const uint8_t sum = uint8_t((data >> 24) + (data >> 16) + (data >> 8) + data);
        return uint64_t(data) << 8 | sum;
    }
    // Plausible indoor and outdoor values: 20.0-95.0 %RH, -15.0-40.0 degrees C.
    int humidity = Settings_.HumidityTenths;
    int temperature = Settings_.TemperatureTenths;
    if (Settings_.RandomHumidity) humidity = 200 + int(Random_() % 751);
    if (Settings_.RandomTemperature) temperature = -150 + int(Random_() % 551);
    // The day's course, and noise of up to a tenth either way, so that
    // readings 2 s apart differ by a few tenths at most.
    const double course = DayCourse(double(Settings_.DaySecondsAtStart) + InSeconds(now));
    auto noise = [this](int tenths) { return int(Random_() % uint64_t(2 * tenths + 1)) - tenths; };
    if (Settings_.DayHumidity) {
        const int span = Settings_.HumidityMax - Settings_.HumidityMin;
        humidity = std::clamp(Settings_.HumidityMax - int(std::lround(span * course)) + noise(1),
                              Settings_.HumidityMin, Settings_.HumidityMax);
    }
    if (Settings_.DayTemperature) {
        const int span = Settings_.TemperatureMax - Settings_.TemperatureMin;
        temperature = std::clamp(Settings_.TemperatureMin + int(std::lround(span * course)) + noise(1),
                                 Settings_.TemperatureMin, Settings_.TemperatureMax);
    }
    return FrameOf(humidity, temperature);
}

Picoseconds Dht22::Spread(uint32_t us) {
    // Signed, as the offset may be either way.
    using SignedPicoseconds = std::chrono::duration<int64_t, std::pico>;
    SignedPicoseconds level = std::chrono::microseconds{us};
    if (JitterUs_ > 0) {
        const SignedPicoseconds range = std::chrono::microseconds{JitterUs_};
        const SignedPicoseconds offset{int64_t(Random_() % uint64_t(2 * range.count() + 1)) - range.count()};
        level = std::max<SignedPicoseconds>(level + offset, std::chrono::microseconds{1});
    }
    return Picoseconds{uint64_t(level.count())};
}

void Dht22::Sent(uint64_t frame) {
    AnswerFrame_ = frame;
    if (FrameSent) FrameSent(frame);
}

// Each level ends at its recorded sample count from the release, turned
// into time at the recording's rate: whole picoseconds from the start of
// the answer, so that rounding never adds up over the levels.
void Dht22::PlayRecorded(Picoseconds release) {
    const Capture& capture = *Settings_.Recorded;
    const RecordedAnswer& answer = capture.Answers[NextRecorded_];
    NextRecorded_ = (NextRecorded_ + 1) % capture.Answers.size();
    unsigned __int128 samples = 0;
    for (uint32_t level : answer.Samples) {
        samples += level;
        Edges.push_back(release + Picoseconds{uint64_t(samples * PicosecondsPerSecond / capture.SampleRate)});
    }
    Sent(answer.Frame(capture.SampleRate));
}

const Dht22Spell* Dht22::SpellAt(Picoseconds t) const {
    for (const Dht22Spell& spell : Settings_.Spells) {
        if (t >= spell.From && t < spell.To) return &spell;
    }
    return nullptr;
}

void Dht22::Answer(Picoseconds release) {
    Edges.clear();
    ++Answers_;
    if (Settings_.Recorded) {
        PlayRecorded(release);
        return;
    }
    uint64_t frame = NextFrame(release);
    const bool spoilt = Settings_.FaultEvery <= 1 || Answers_ % Settings_.FaultEvery == 0;
    Dht22Fault fault = spoilt ? Settings_.Fault : Dht22Fault::None;
    JitterUs_ = Settings_.JitterUs;
    if (const Dht22Spell* spell = SpellAt(release)) {
        switch (spell->What) {
        case Dht22Spell::Silent: fault = Dht22Fault::Silent; break;
        case Dht22Spell::StuckLow: fault = Dht22Fault::StuckLow; break;
        case Dht22Spell::Checksum:
            fault = Dht22Fault::None;
            frame ^= uint64_t(1) << (Random_() % FrameBits);
            break;
        case Dht22Spell::Jitter: JitterUs_ = spell->JitterUs; break;
        }
    }
    if (fault == Dht22Fault::Silent) return;
    Picoseconds wait = Spread(ResponseWaitUs);
    wait = std::clamp<Picoseconds>(wait, std::chrono::microseconds{ResponseWaitMinUs},
                                   std::chrono::microseconds{ResponseWaitMaxUs});
    const Dht22Levels& levels = LevelsOf(Settings_.Timing);
    Picoseconds t = release + wait;
    Edges.push_back(t);
    t += Spread(levels.AnswerLowUs);
    Edges.push_back(t);
    t += Spread(levels.AnswerHighUs);
    if (fault == Dht22Fault::StuckLow) {
        Edges.push_back(t);
        Edges.push_back(Never);  // low until the supply goes for long enough
        Hung_ = true;
        Sent(frame);
        return;
    }
    int last = fault == Dht22Fault::Truncated ? 40 - int(std::min<uint32_t>(Settings_.TruncatedBits, 39)) : 0;
    for (int bit = 39; bit >= last; --bit) {
        Edges.push_back(t);  // low: the bit's start
        t += Spread(bit % 8 == 7 ? levels.ByteLowUs : levels.BitLowUs);
        Edges.push_back(t);  // high: its value
        t += Spread((frame >> bit) & 1 ? levels.OneHighUs : levels.ZeroHighUs);
    }
    Edges.push_back(t);  // the end's low
    t += Spread(levels.EndLowUs);
    Edges.push_back(t);  // released
    Sent(frame);
}

void Dht22::SetLines(Picoseconds now, bool supplied, bool hostPullsLow) {
    if (!supplied) {
        // Without supply the sensor forgets everything, answer included.
        if (Supplied_) UnsuppliedSince_ = now;
        Supplied_ = false;
        HostLow_ = false;
        AnsweredBefore_ = false;
        Edges.clear();
        return;
    }
    if (!Supplied_) {
        Supplied_ = true;
        SuppliedSince_ = now;
        HostLow_ = false;
        // A hung sensor comes back only when its supply was off long enough;
        // after a shorter break it holds the line low again at once.
        if (Hung_ && now - UnsuppliedSince_ < HungRecoveryOff) Edges = {now, Never};
        else Hung_ = false;
    }
    bool answering = !Edges.empty() && now < Edges.back();
    if (hostPullsLow && !HostLow_) {
        HostLow_ = true;
        HostLowSince_ = now;
    } else if (!hostPullsLow && HostLow_) {
        HostLow_ = false;
        if (answering) return;
        if (now - HostLowSince_ < StartMinimum) {
            ++ShortStarts;
        } else if (HostLowSince_ - SuppliedSince_ < PowerUpTime && now - SuppliedSince_ < PowerUpTime) {
            ++UnpoweredRequests;
        } else {
            if (AnsweredBefore_ && now - LastRequest_ < RequestInterval - RequestTolerance) {
                ++EarlyRequests;
            }
            ++Requests;
            AnsweredBefore_ = true;
            LastRequest_ = now;
            Answer(now);
        }
    }
}

bool Dht22::PullsLow(Picoseconds t) const {
    if (!Supplied_ || Edges.empty() || t < Edges.front() || t >= Edges.back()) return false;
    // Edges at even positions pull the line low, at odd positions release it.
    size_t passed = size_t(std::upper_bound(Edges.begin(), Edges.end(), t) - Edges.begin());
    return passed % 2 == 1;
}

Picoseconds Dht22::NextEdge(Picoseconds t) const {
    if (!Supplied_) return Never;
    auto next = std::upper_bound(Edges.begin(), Edges.end(), t);
    return next == Edges.end() ? Never : *next;
}

uint32_t Dht22::EdgesBetween(Picoseconds from, Picoseconds to) const {
    if (Edges.empty() || to <= from) return 0;
    auto first = std::upper_bound(Edges.begin(), Edges.end(), from);
    auto last = std::upper_bound(Edges.begin(), Edges.end(), to);
    return uint32_t(last - first);
}

}  // namespace Bench
