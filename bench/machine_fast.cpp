#include "bench/machine_parts.hpp"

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
    const uint32_t biosTimer = Linear(Bios::CodeSegment, Bios::TimerHandlerOffset);
    bool stopped = false;
    const FastCpu::Block* block = nullptr;
    for (;;) {
        const uint32_t at = Linear(regs.S[1], regs.Eip);
        block = Fast_.BlockAfter(block, at, CodeStores_ + Pc.Mem.CodeChanges);
        if (!block) break;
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

const int Machine::UnmappedRead = UC_MEM_READ_UNMAPPED;
const int Machine::UnmappedWrite = UC_MEM_WRITE_UNMAPPED;

// A store seen as the emulator's write hook sees it. One into a page of
// code throws away the translations it overlaps, as the emulator does when
// it makes the store itself.
void Machine::FastStore(uint32_t linear, int size, uint32_t value) {
    if (SeeStore(linear, size, int64_t(value))) uc_ctl_remove_cache(Uc_, linear, linear + uint32_t(size));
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
