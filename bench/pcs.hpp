// The real PCs that --pc names: each one's speed, port access time, BIOS
// tick and system management stalls. The figures are round estimates for a
// 16-bit real-mode program; bench/README.md's "Named PCs" gives where each
// comes from, in a table that a test holds to this one.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "bench/stalls.hpp"

namespace Bench {

struct PcProfile {
    std::string Name;
    double Mips;
    uint32_t IoNs;
    uint32_t BiosTick;
    std::vector<StallSeries> Stalls;
};

// One system management interrupt series: US microseconds every PERIOD_MS,
// moved by up to JITTER_MS/2 either way.
inline StallSeries Smi(uint64_t periodMs, uint64_t us, uint64_t jitterMs) {
    return StallSeries{std::chrono::milliseconds{periodMs}, std::chrono::microseconds{us},
                       std::chrono::milliseconds{jitterMs}};
}

inline const std::vector<PcProfile>& PcProfiles() {
    static const std::vector<PcProfile> profiles{
        {"386sx-16", 2.5, 900, 150, {}},
        {"386dx-33", 8, 800, 150, {}},
        {"486dx2-66", 25, 800, 200, {}},
        {"p100", 100, 1000, 300, {Smi(1000, 15, 0)}},
        {"p200", 200, 1000, 300, {Smi(1000, 15, 0)}},
        {"p3-800", 800, 1300, 400, {Smi(1000, 15, 0)}},
        {"p3-800-usb", 800, 1300, 400, {Smi(1000, 15, 0), Smi(8, 150, 2)}},
    };
    return profiles;
}

}  // namespace Bench
