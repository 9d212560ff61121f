#include "bench/machine_parts.hpp"

namespace Bench {

using namespace Parts;

// A slice on the small CPU, from 'cpu': block by block, each announced to
// HookBlock as the emulator announces it, for as long as the blocks are
// ones the emulator has run before and the small CPU knows all their
// instructions. Gives true when the slice stopped there (Stop_ says why);
// false when the emulator goes on from 'cpu', at the start of a block or
// (a store it refused, an operand outside the megabyte) at the instruction
// that could not be done, with the instructions before it counted.
bool Machine::RunFast(Cpu& cpu, bool tracking) {
    // The hooks do for the CPU whose part this plays what they do for it.
    Uc_ = tracking ? Tracker_ : Main_;
    FastCpu& fast = FastOf(Uc_);
    FastRegisters_ = &cpu;
    const uint32_t biosTimer = Linear(Bios::CodeSegment, Bios::TimerHandlerOffset);
    bool stopped = false;
    for (;;) {
        const uint32_t at = Linear(cpu.Cs, cpu.Eip);
        const FastCpu::Block* block = fast.BlockAt(at, CodeStores_ + Pc.Mem.CodeChanges);
        if (!block) break;
        HookBlock(at, block->Size);
        if (Stop_ != Stop::None) {
            stopped = true;
            break;
        }
        if (at == biosTimer) HookBiosTimer();
        ++FastBlocks_;
        const uint32_t done = fast.Run(*block, cpu, FastBus_);
        if (Stop_ != Stop::None) {
            stopped = true;
            break;
        }
        if (done < block->Insns.size()) {
            // The emulator takes over inside the block: what ran of it counts.
            Instructions_ = BlockStart_ + done;
            Running_ = nullptr;
            CurrentLinear_ = Linear(cpu.Cs, cpu.Eip);
            break;
        }
    }
    FastRegisters_ = nullptr;
    Uc_ = Main_;
    return stopped;
}

void Machine::ReadStack(uint16_t& ss, uint32_t& esp) {
    if (FastRegisters_) {
        ss = FastRegisters_->Ss;
        esp = FastRegisters_->Esp;
        return;
    }
    uc_reg_read(Uc_, UC_X86_REG_SS, &ss);
    uc_reg_read(Uc_, UC_X86_REG_ESP, &esp);
}

}  // namespace Bench
