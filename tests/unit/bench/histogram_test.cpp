// The tick figures in constant memory: the median and the maximum as a sort
// of every value would give them, small and large values mixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bench/histogram.hpp"

using namespace Bench;

TEST(Histogram, MedianAndMaximumAreThoseOfTheSortedValues) {
    std::mt19937_64 random(5);
    for (size_t count : {1, 2, 3, 10, 1001}) {
        Histogram histogram;
        std::vector<uint64_t> values;
        for (size_t i = 0; i < count; ++i) {
            // Mostly short handlers, now and then one far past the exact range.
            uint64_t value = random() % 7 == 0 ? Histogram::Exact + random() % 1000 : 30 + random() % 60;
            values.push_back(value);
            histogram.Add(value);
        }
        std::sort(values.begin(), values.end());
        EXPECT_EQ(histogram.Median(), values[values.size() / 2]) << count;
        EXPECT_EQ(histogram.Max(), values.back()) << count;
    }
    EXPECT_EQ(Histogram().Median(), 0u);
}
