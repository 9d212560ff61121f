#include "bench/machine_parts.hpp"

#include <algorithm>
#include <cstring>

namespace Bench {

using namespace Parts;

// A slice on the small CPU, from 'cpu': block by block, each announced to
// HookBlock as the emulator announces it, for as long as the blocks are
// ones the emulator has run before and the small CPU knows all their
// instructions. Gives true when the slice stopped there (Stop_ says why:
// a hook stopped it, or an access beyond the megabyte ended the run);
// false when the emulator goes on from 'cpu', at the start of a block.
bool Machine::RunFast(Cpu& cpu, bool tracking) {
    constexpr uint32_t ResumeFlag = 0x10000;
    if (cpu.Eflags & ResumeFlag) return false;
    // The hooks do for the CPU whose part this plays what they do for it.
    Uc_ = tracking ? Tracker_ : Main_;
    FastCpu::Regs regs = FastCpu::Of(cpu);
    FastRegs_ = &regs;
    const uint32_t biosTimer = BiosTimerEntry();
    bool stopped = false;
    const FastCpu::Block* block = nullptr;
    const bool repeats = Settings.RepeatPasses && !tracking;
    Repeat_.Count = 0;
    for (;;) {
        const uint32_t at = Linear(regs.S[1], regs.Eip);
        const uint64_t codeWrites = CodeStores_ + Pc.Mem.CodeChanges;
        block = Fast_.BlockAfter(block, at, codeWrites);
        if (!block) break;
        if (repeats) {
            // Most blocks: one more of a pass.
            Repeat& r = Repeat_;
            if (r.Count > 0 && r.Count < Repeat::MostBlocks && block != r.Blocks[0]) r.Blocks[r.Count++] = block;
            else WatchRepeat(block, regs, codeWrites);
        }
        FastStale_ = true;
        FastBlock_ = block;
        HookBlock(at, block->Size);
        FastBlock_ = nullptr;
        if (Stop_ != Stop::None) {
            stopped = true;
            break;
        }
        if (at == biosTimer) HookBiosTimer();
        ++FastBlocks_;
        // The reads matter only to a pass being kept.
        FastBus_.WantsLoads = Keeping_ == Keeping::Recording;
        const FastCpu::Ran ran = Fast_.Run(*block, regs, FastBus_);
        FastStale_ = true;
        if (ran.Interrupt >= 0) {
            ++FastMarks_;
            // The hook takes the registers from the view and leaves them there.
            HookInterrupt(uint32_t(ran.Interrupt));
            regs = FastCpu::Of(FastView());
        }
        if (Stop_ != Stop::None) {
            stopped = true;
            break;
        }
    }
    FastCpu::Into(regs, cpu);
    FastRegs_ = nullptr;
    Uc_ = Main_;
    return stopped;
}

// At each block on the small CPU: the pass from the loop's first block
// goes on, or comes back to it; a block that is no loop's within
// Repeat::MostBlocks starts one.
void Machine::WatchRepeat(const FastCpu::Block* block, const FastCpu::Regs& regs, uint64_t codeWrites) {
    Repeat& r = Repeat_;
    if (r.Count > 0 && block == r.Blocks[0]) {
        if (r.Marks == FastMarks_ && r.CodeWrites == codeWrites && std::memcmp(&r.Regs, &regs, sizeof regs) == 0) {
            RepeatPasses();
            // The next pass is this one again: the idle check's state here
            // tells whether it does the same at each pass.
            r.Idle = Idle_.Save();
            r.IdleKnown = true;
            r.Count = 1;
            return;
        }
    }
    r.Blocks[0] = block;
    r.Count = 1;
    r.Regs = regs;
    r.Marks = FastMarks_;
    r.CodeWrites = codeWrites;
    r.IdleKnown = false;
}

// Back at the first block of a pass that repeats: the passes that follow
// are the same, and so are their blocks' hooks while the deadline is not
// reached, none of the blocks is one a hook watches for, and the idle
// check either has no look due or does at each pass what it did at this
// one. Those passes are counted as the hooks count them: instructions,
// the idle check's blocks, blocks.
void Machine::RepeatPasses() {
    const Repeat& r = Repeat_;
    if (Stop_ != Stop::None || WatchInterruptFlag_ || Keeping_ == Keeping::Recording || RunningRewritten_) return;
    const FastCpu::Block* last = r.Blocks[r.Count - 1];
    if (!Running_ || Running_ != last->Counted) return;
    const uint32_t biosTimer = BiosTimerEntry();
    uint32_t addresses[Repeat::MostBlocks];
    uint64_t pass = 0;
    for (int i = 0; i < r.Count; ++i) {
        const FastCpu::Block* b = r.Blocks[i];
        const uint32_t a = b->Address;
        if (!b->Counted || Ticks_.AtReturn(a) || a == biosTimer || (a == KeepPoint_ && Keeping_ == Keeping::Waiting) ||
            (KeptArmed_ && a == Kept_.Point)) {
            return;
        }
        addresses[i] = a;
        pass += b->Counted->Count();
    }
    uint64_t passes = Idle_.QuietBlocksAhead(addresses, r.Count) / uint32_t(r.Count);
    if (passes == 0 && r.IdleKnown && Idle_.RepeatsEachPass(r.Idle, uint32_t(r.Count))) {
        passes = UINT32_MAX / Repeat::MostBlocks;
    }
    // The last block of the last pass counted has to start before the deadline.
    const uint64_t atFirst = BlockStart_ + Running_->Count();
    const uint64_t beforeLast = pass - last->Counted->Count();
    if (atFirst + beforeLast >= StopAt_) return;
    passes = std::min(passes, (StopAt_ - 1 - atFirst - beforeLast) / pass + 1);
    if (passes == 0) return;
    Idle_.PassedQuietly(uint32_t(passes * uint64_t(r.Count)));
    Instructions_ += passes * pass;
    BlockStart_ += passes * pass;
    FastBlocks_ += passes * uint64_t(r.Count);
    RepeatedPasses_ += passes;
}

const int Machine::UnmappedRead = UC_MEM_READ_UNMAPPED;
const int Machine::UnmappedWrite = UC_MEM_WRITE_UNMAPPED;

// A store seen as the emulator's write hook sees it. One into a page of
// code throws away the translations it overlaps, as the emulator does when
// it makes the store itself.
void Machine::FastStore(uint32_t linear, int size, uint32_t value) {
    const bool same = IdleDetector::HoldsAlready(Pc.Mem.Bytes.data() + linear, size, value);
    if (!same) ++FastMarks_;
    const uint32_t end = linear + uint32_t(size) - 1;
    if (HoldsCode(linear) || HoldsCode(end) || Keeping_ == Keeping::Recording) {
        if (SeeStore(linear, size, int64_t(value))) uc_ctl_remove_cache(Uc_, linear, end + 1);
        return;
    }
    // Most stores: on a page of data, with no pass being kept. A store of
    // what is there already is nothing to the idle check.
    ActiveStores().SeeStore(linear);
    if (!same) Idle_.SeeStore(linear, size, int64_t(value));
}

void Machine::ReadStack(uint16_t& ss, uint32_t& esp) {
    if (FastRegs_) {  // asked at a block's start, where the slice's registers are current
        ss = FastRegs_->S[2];
        esp = FastRegs_->R[4];
        return;
    }
    uc_reg_read(Uc_, UC_X86_REG_SS, &ss);
    uc_reg_read(Uc_, UC_X86_REG_ESP, &esp);
}

}  // namespace Bench
