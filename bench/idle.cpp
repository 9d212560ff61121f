#include "bench/idle.hpp"

#include <algorithm>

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

bool IdleDetector::Look(uint64_t address, const Registers& registers) {
    if (CandidateValid_ && registers == CandidateRegisters_ && !Mem_.LogOverflow) {
        // The same registers; memory is the same when every byte written
        // since has its old value again.
        const bool same = std::all_of(WriteLog_.begin(), WriteLog_.end(),
                                      [&](const auto& entry) { return Mem_.Bytes[entry.first] == entry.second; });
        if (same) return true;
    }
    if (CandidateValid_) {
        // A loop that changes its registers (a count, a computation): look
        // less and less often, so that it runs at full speed.
        QuietBlocks_ = 0;
        LookInterval_ = std::min(LookInterval_ * 2, MostQuietBlocksBetweenLooks);
    }
    CandidateValid_ = true;
    CandidateAddress_ = address;
    CandidateRegisters_ = registers;
    Mem_.SetLog(&WriteLog_);
    return false;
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
