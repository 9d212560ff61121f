// The answers in a recording's levels (capture.hpp): no file is read here,
// so that the sensor's model can replay them without the recording's
// reader and its libraries.
#include "bench/capture.hpp"

namespace Bench {

namespace {
constexpr uint64_t UsPerSecond = 1'000'000;
}  // namespace

uint64_t RecordedAnswer::Frame(uint64_t sampleRate) const {
    uint64_t frame = 0;
    for (size_t bit = 0; bit < 40; ++bit) {
        uint64_t high = Samples[4 + 2 * bit];
        bool one = high * UsPerSecond > uint64_t(AnswerFinder::OneThresholdUs) * sampleRate;
        frame = frame << 1 | (one ? 1 : 0);
    }
    return frame;
}

bool AnswerFinder::LastsAsLongAsAStart(uint64_t samples) const {
    return samples * UsPerSecond >= uint64_t(StartMinimumUs) * SampleRate_;
}

void AnswerFinder::Run(bool high, uint64_t samples) {
    if (samples == 0) return;
    if (Started_ && high == High_) {
        Length_ += samples;
        return;
    }
    if (Started_) Level(High_, Length_);
    Started_ = true;
    High_ = high;
    Length_ = samples;
}

void AnswerFinder::Level(bool high, uint64_t samples) {
    if (!high && LastsAsLongAsAStart(samples)) {
        Collecting_ = true;
        Collected_ = 0;
        return;
    }
    if (!Collecting_) return;
    if (LastsAsLongAsAStart(samples)) {
        Collecting_ = false;  // a high that long: the sensor never answered
        return;
    }
    Current_.Samples[Collected_++] = uint32_t(samples);
    if (Collected_ == RecordedAnswer::Levels) {
        Answers.push_back(Current_);
        Collecting_ = false;
    }
}

}  // namespace Bench
