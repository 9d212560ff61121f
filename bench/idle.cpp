#include "bench/idle.hpp"

namespace Bench {

void IdleDetector::Reset() {
    DropCandidate();
    Effects_ = 0;
    SeenEffects_ = UINT64_MAX;
    QuietBlocks_ = 0;
    LookInterval_ = QuietBlocksBeforeLook;
    CandidateAddress_ = 0;
    CandidateRegisters_ = {};
    Skips_ = 0;
    SkippedPs_ = 0;
}

void IdleDetector::Jumped(Picoseconds skipped) {
    DropCandidate();
    QuietBlocks_ = 0;
    if (skipped > 0) {
        SkippedPs_ += skipped;
        ++Skips_;
    }
}

}  // namespace Bench
