// The idle detector: finds the program looping without effect, so that the
// machine may skip emulated time to the next event, and counts the skips.
//
// A loop is idle when a block comes back with the same registers and the
// same memory and nothing the program can observe changed in between (no
// port access, no service with an effect: the machine notes each). "The
// same memory": every byte written since the candidate pass holds its old
// value again; Memory logs the first change of each byte while a candidate
// is kept, at most Memory::LogMost of them.
//
// Cost: the block hook asks PassQuietly for every block, the store hook
// gives every store to SeeStore; both are inline and do next to nothing
// while no candidate is kept. The registers are read only when a look is
// due: after QuietBlocksBeforeLook blocks without a change, then less and
// less often for a loop whose registers keep changing (a count).
//
// Resuming: a loop found idle is most likely idle again once the jump's
// interrupt has been handled (a loop that polls the DOS clock sees it move
// only on every 11th tick). The handler gives the program back the
// registers it had where the interrupt came, so that point is taken as the
// candidate the first time the program is back there, and the program is
// idle again when it comes back to it after a pass with the same registers
// and memory: one pass a tick, as a loop that halts until the next
// interrupt takes. Where the program passes that point more than once a
// pass, the looks there compare and keep the candidate; once the pass is
// known in such passings, a pass that changed something (the DOS clock
// moved) gives the candidate anew, a pass later. The proof is the one of
// every look: only the moments of the looks change.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "bench/memory.hpp"
#include "bench/time.hpp"

namespace Bench {

class IdleDetector {
public:
    using Registers = std::array<uint32_t, 16>;  // as the machine reads them, in the order of Cpu

    // A block has to pass this many times without any change before the
    // loop check reads the registers: it keeps the check off busy code.
    static constexpr uint32_t QuietBlocksBeforeLook = 32;
    static constexpr uint32_t MostQuietBlocksBetweenLooks = 16384;
    // Blocks, while resuming, within which the program has to be idle
    // again before the looks go back to their interval, while the length
    // of a pass is not known; once it is, three passes.
    static constexpr uint32_t ResumeBlocks = 4096;
    // While the passings of the point in a pass are not known: how many
    // are compared with the first candidate before it is taken anew.
    static constexpr uint32_t UnknownPassPassings = 8;

    struct State;  // what the looks depend on (below, with Save and Restore)

    explicit IdleDetector(Memory& memory) : Mem_(memory) {}
    IdleDetector(const IdleDetector&) = delete;
    IdleDetector& operator=(const IdleDetector&) = delete;

    void Reset();

    // Something the program can observe changed: a port access, a service
    // with an effect.
    void NoteEffect() { ++Effects_; }

    // The block at 'address' is about to run: true, and counted, when
    // nothing changed since the last one and no look is due yet (most
    // blocks).
    bool PassQuietly(uint64_t address) {
        if (Effects_ != SeenEffects_) return false;
        if (Resume_ != Resume::None) {
            if (address == ResumeAddress_ || ResumeBlocksLeft_ <= 1) return false;
            --ResumeBlocksLeft_;
            ++BlocksRun_;
            return true;
        }
        if (QuietBlocks_ + 1 >= LookInterval_) return false;
        ++QuietBlocks_;
        return true;
    }
    // How many blocks from now on pass quietly one after another, as
    // PassQuietly would count them, when none is at one of 'addresses' (a
    // loop's blocks: none may be the point a resumed look waits for).
    uint32_t QuietBlocksAhead(const uint32_t* addresses, int count) const {
        if (Effects_ != SeenEffects_) return 0;
        if (Resume_ != Resume::None) {
            for (int i = 0; i < count; ++i) {
                if (addresses[i] == ResumeAddress_) return 0;
            }
            return ResumeBlocksLeft_ > 1 ? ResumeBlocksLeft_ - 1 : 0;
        }
        return LookInterval_ > QuietBlocks_ + 1 ? LookInterval_ - QuietBlocks_ - 1 : 0;
    }
    // Whether a loop's pass of 'blocks' blocks, which found the detector in
    // 'before' and changed nothing the loop reads, leaves it so that every
    // pass after it does the same: past the interval by so much that each
    // candidate is given up at the next block that is not its own, so that
    // no look can find the loop idle, and back where the pass found it but
    // for the count of blocks.
    bool RepeatsEachPass(const State& before, uint32_t blocks) const {
        if (before.Resuming != Resume::None || before.QuietBlocks <= 2 * before.LookInterval + 64) return false;
        State now = Save();
        if (now.QuietBlocks != before.QuietBlocks + blocks) return false;
        now.QuietBlocks = before.QuietBlocks;
        return now == before;
    }
    // 'blocks' blocks passed, as PassQuietly, or in a pass that
    // RepeatsEachPass, LookDue counts each.
    void PassedQuietly(uint32_t blocks) {
        if (Resume_ != Resume::None) {
            ResumeBlocksLeft_ -= blocks;
            BlocksRun_ += blocks;
        } else {
            QuietBlocks_ += blocks;
        }
    }
    // The block at 'address' did not pass quietly: whether to read the
    // registers and Look. A change starts the count again.
    bool LookDue(uint64_t address) {
        const bool changed = Effects_ != SeenEffects_;
        if (changed) {
            SeenEffects_ = Effects_;
            QuietBlocks_ = 0;
            LookInterval_ = QuietBlocksBeforeLook;
            DropCandidate();
            if (Resume_ == Resume::Prove) Resume_ = Resume::Take;
        }
        if (Resume_ != Resume::None) return ResumeLookDue(address);
        if (changed || ++QuietBlocks_ < LookInterval_) return false;
        if (CandidateValid_ && address != CandidateAddress_) {
            // Not back at the candidate within the interval: it was no loop.
            if (QuietBlocks_ > 2 * LookInterval_ + 64) DropCandidate();
            return false;
        }
        return true;
    }
    // The registers at the block at 'address': true when the loop is idle
    // (back at the candidate with its registers and memory); otherwise the
    // block becomes the candidate.
    bool Look(uint64_t address, const Registers& registers) {
        Proven_ = false;
        if (Resume_ != Resume::None) return ResumeLook(address, registers);
        if (SameAsCandidate(registers)) {
            Proven_ = true;
            return true;
        }
        if (CandidateValid_) {
            // A loop that changes its registers (a count, a computation): look
            // less and less often, so that it runs at full speed.
            QuietBlocks_ = 0;
            LookInterval_ = std::min(LookInterval_ * 2, MostQuietBlocksBetweenLooks);
        }
        TakeCandidate(address, registers);
        return false;
    }

    // A store of 'size' bytes of 'value' (the bytes past 8 unknown: taken
    // as changed) at 'address', before it reaches memory.
    void SeeStore(uint64_t address, int size, int64_t value) {
        if (!CandidateValid_ || address + uint64_t(size) > MemoryBytes) return;
        const uint64_t bits = uint64_t(value);
        Memory& memory = Mem_;  // read once: the log's stores would make the compiler read it again
        // A byte noted already keeps its first old value: only the others
        // are compared, and Note sees just the first change of each. A
        // store of what is there already (half of a loop's) is one test.
        const uint32_t at = uint32_t(address);
        const uint8_t* noted = memory.Noted.data();
        const uint8_t* bytes = memory.Bytes.data();
        if (HoldsAlready(bytes + at, size, bits)) return;
        const int known = size < 8 ? size : 8;
        for (int i = 0; i < known; ++i) {
            const uint32_t byteAt = at + uint32_t(i);
            if (!noted[byteAt] && bytes[byteAt] != uint8_t(bits >> (8 * i))) memory.Note(byteAt);
        }
        for (int i = known; i < size; ++i) memory.Note(at + uint32_t(i));
    }

    // Whether the 'size' bytes at 'bytes' hold 'bits' already (1, 2 or 4
    // bytes; another size: no).
    static bool HoldsAlready(const uint8_t* bytes, int size, uint64_t bits) {
        uint32_t held = bytes[0];
        if (size == 2) {
            uint16_t word;
            __builtin_memcpy(&word, bytes, 2);
            held = word;
        } else if (size == 4) {
            __builtin_memcpy(&held, bytes, 4);
        } else if (size != 1) {
            return false;
        }
        const uint32_t mask = size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
        return held == (uint32_t(bits) & mask);
    }

    // Time jumped: the program has to run a pass before the check may find
    // it idle again; after a loop was found idle, resuming at the point it
    // was found. 'skipped', when more than none, counts as a skip.
    void Jumped(Picoseconds skipped);
    // An interrupt was delivered with the program at 'address': while
    // resuming, the point that the handler comes back to.
    void Interrupted(uint64_t address);

    // What the looks depend on (State), so that a pass kept
    // (Machine::KeptPass) is done only from the state it was kept from, and
    // leaves the state its run left: the looks then come where they would
    // have come.
    State Save() const;
    void Restore(const State& state);

    uint64_t Skips() const { return Skips_; }
    Picoseconds SkippedPs() const { return SkippedPs_; }

private:
    enum class Resume { None, Take, Prove };

public:
    struct State {
        bool Changed = false;
        uint32_t QuietBlocks = 0, LookInterval = 0;
        bool CandidateValid = false;
        uint64_t CandidateAddress = 0;
        Registers CandidateRegisters{};
        bool Proven = false;
        Resume Resuming = Resume::None;
        uint64_t ResumeAddress = 0;
        uint32_t ResumeBlocksLeft = 0, BlocksRun = 0, Passings = 0, PassBlocks = 0, PassPassings = 0;
        bool operator==(const State&) const = default;
        // The same for a pass from the point where the candidate is taken:
        // the counts of the blocks before it (the handler's) start again
        // there; only enough blocks must be left for the pass.
        bool SameForPass(const State& kept, uint32_t passBlocks) const {
            State a = *this, b = kept;
            a.BlocksRun = b.BlocksRun = a.Passings = b.Passings = a.ResumeBlocksLeft = b.ResumeBlocksLeft = 0;
            return a == b && ResumeBlocksLeft > passBlocks;
        }
    };

private:

    // The registers and memory are the candidate's: every byte written
    // since has its old value again.
    bool SameAsCandidate(const Registers& registers) const {
        if (!CandidateValid_ || registers != CandidateRegisters_ || Mem_.LogOverflow) return false;
        return std::all_of(WriteLog_.begin(), WriteLog_.end(),
                           [&](const auto& entry) { return Mem_.Bytes[entry.first] == entry.second; });
    }
    void TakeCandidate(uint64_t address, const Registers& registers) {
        CandidateValid_ = true;
        CandidateAddress_ = address;
        CandidateRegisters_ = registers;
        Mem_.SetLog(&WriteLog_);
    }
    void StartResume(uint64_t address);
    void EndResume();
    bool ResumeLookDue(uint64_t address);
    bool ResumeLook(uint64_t address, const Registers& registers);
    void ProveFrom(uint64_t address, const Registers& registers);
    void DropCandidate() {
        CandidateValid_ = false;
        Mem_.SetLog(nullptr);
    }

    Memory& Mem_;
    uint64_t Effects_ = 0;
    uint64_t SeenEffects_ = UINT64_MAX;
    uint32_t QuietBlocks_ = 0;
    uint32_t LookInterval_ = QuietBlocksBeforeLook;
    bool CandidateValid_ = false;
    uint64_t CandidateAddress_ = 0;
    Registers CandidateRegisters_{};
    std::vector<std::pair<uint32_t, uint8_t>> WriteLog_;  // the candidate pass's bytes, as Memory logs them
    bool Proven_ = false;  // the last look found the loop idle
    // Resuming: the point the looks are made at, the blocks left for them,
    // the blocks run and the passings of the point since the candidate,
    // and of the last pass proven idle its blocks and passings (0: not known).
    Resume Resume_ = Resume::None;
    uint64_t ResumeAddress_ = 0;
    uint32_t ResumeBlocksLeft_ = 0;
    uint32_t BlocksRun_ = 0;
    uint32_t Passings_ = 0;
    uint32_t PassBlocks_ = 0;
    uint32_t PassPassings_ = 0;
    uint64_t Skips_ = 0;
    Picoseconds SkippedPs_{};
};

}  // namespace Bench
