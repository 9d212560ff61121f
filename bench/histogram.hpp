// Counts of whole numbers in constant memory, for a median and a maximum
// over a run of any length: every value below Exact has its own counter;
// the rare larger ones are kept as distinct values with their counts, so
// the median stays exact (the value at index count / 2 of the sorted list,
// as a sort of every value would give).
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

namespace Bench {

class Histogram {
public:
    static constexpr uint64_t Exact = 1 << 16;

    void Add(uint64_t value) {
        if (value < Exact) {
            if (Counts_.empty()) Counts_.assign(Exact, 0);
            ++Counts_[value];
        } else {
            ++Large_[value];
        }
        ++Count_;
        if (value > Max_) Max_ = value;
    }
    uint64_t Count() const { return Count_; }
    uint64_t Max() const { return Max_; }
    // The value at index Count() / 2 of all values in order; 0 without any.
    uint64_t Median() const {
        if (Count_ == 0) return 0;
        uint64_t index = Count_ / 2, seen = 0;
        for (uint64_t value = 0; value < Counts_.size(); ++value) {
            seen += Counts_[value];
            if (seen > index) return value;
        }
        for (const auto& [value, count] : Large_) {
            seen += count;
            if (seen > index) return value;
        }
        return Max_;
    }

private:
    std::vector<uint64_t> Counts_;  // made at the first value
    std::map<uint64_t, uint64_t> Large_;
    uint64_t Count_ = 0;
    uint64_t Max_ = 0;
};

}  // namespace Bench
