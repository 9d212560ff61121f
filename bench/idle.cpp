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
    Proven_ = false;
    EndResume();
    Skips_ = 0;
    SkippedPs_ = {};
}

void IdleDetector::Jumped(Picoseconds skipped) {
    if (Proven_) {
        StartResume(CandidateAddress_);
    } else {
        EndResume();
    }
    Proven_ = false;
    DropCandidate();
    QuietBlocks_ = 0;
    if (skipped > Picoseconds::zero()) {
        SkippedPs_ += skipped;
        ++Skips_;
    }
}

void IdleDetector::Interrupted(uint64_t address) {
    if (Resume_ == Resume::None) return;
    DropCandidate();
    StartResume(address);
}

void IdleDetector::StartResume(uint64_t address) {
    Resume_ = Resume::Take;
    ResumeAddress_ = address;
    ResumeBlocksLeft_ = PassBlocks_ > 0 ? 3 * PassBlocks_ + 64 : ResumeBlocks;
}

// Back to looks at their interval; what was learnt of the pass goes.
void IdleDetector::EndResume() {
    Resume_ = Resume::None;
    PassBlocks_ = 0;
    PassPassings_ = 0;
    QuietBlocks_ = 0;
    LookInterval_ = QuietBlocksBeforeLook;
}

// While resuming, a look at the passings of the point and no other block;
// once the passings of a pass are known, only at the one a pass later.
bool IdleDetector::ResumeLookDue(uint64_t address) {
    ++BlocksRun_;
    if (address == ResumeAddress_) {
        if (Resume_ == Resume::Take) return true;
        ++Passings_;
        return PassPassings_ == 0 || Passings_ % PassPassings_ == 0;
    }
    if (--ResumeBlocksLeft_ == 0) EndResume();
    return false;
}

bool IdleDetector::ResumeLook(uint64_t address, const Registers& registers) {
    if (Resume_ == Resume::Take) {
        ProveFrom(address, registers);
        return false;
    }
    if (SameAsCandidate(registers)) {
        PassBlocks_ = BlocksRun_;
        PassPassings_ = Passings_;
        Resume_ = Resume::None;
        Proven_ = true;
        return true;
    }
    // A pass later and not the same: something the loop reads changed in
    // it (the interrupt's handler moved a count the loop reads), and the
    // next pass is compared with this one. While the passings of a pass are
    // not known, the candidate is taken anew after UnknownPassPassings.
    const uint32_t period = PassPassings_ > 0 ? PassPassings_ : UnknownPassPassings;
    if (Passings_ % period == 0) ProveFrom(address, registers);
    return false;
}

// The candidate of the pass to prove, with the pass's counts from it.
void IdleDetector::ProveFrom(uint64_t address, const Registers& registers) {
    TakeCandidate(address, registers);
    Resume_ = Resume::Prove;
    BlocksRun_ = 0;
    Passings_ = 0;
}

IdleDetector::State IdleDetector::Save() const {
    return {Effects_ != SeenEffects_, QuietBlocks_, LookInterval_, CandidateValid_, CandidateAddress_,
            CandidateRegisters_, Proven_, Resume_, ResumeAddress_, ResumeBlocksLeft_, BlocksRun_, Passings_,
            PassBlocks_, PassPassings_};
}

// The candidate's log of stores is not kept: the jump that follows drops it.
void IdleDetector::Restore(const State& state) {
    SeenEffects_ = state.Changed ? Effects_ - 1 : Effects_;
    QuietBlocks_ = state.QuietBlocks;
    LookInterval_ = state.LookInterval;
    DropCandidate();
    CandidateValid_ = state.CandidateValid;
    CandidateAddress_ = state.CandidateAddress;
    CandidateRegisters_ = state.CandidateRegisters;
    Proven_ = state.Proven;
    Resume_ = state.Resuming;
    ResumeAddress_ = state.ResumeAddress;
    ResumeBlocksLeft_ = state.ResumeBlocksLeft;
    BlocksRun_ = state.BlocksRun;
    Passings_ = state.Passings;
    PassBlocks_ = state.PassBlocks;
    PassPassings_ = state.PassPassings;
}

}  // namespace Bench
