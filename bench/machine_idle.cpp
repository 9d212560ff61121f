#include "bench/machine_parts.hpp"

#include <algorithm>

namespace Bench {

using namespace Parts;

// The block that ran is counted whole: it ran to its end. A store into the
// block's own bytes cuts it: the emulator goes back to the storing
// instruction and runs it again as a block of its own ('next', the block
// that starts now); the storing instruction counts in both, as it did when
// every instruction was counted as it started.
void Machine::FinishBlock(uint64_t next) {
    if (!Running_) return;
    uint32_t count = Running_->Count();
    if (RunningRewritten_) {
        const int step = Running_->StepAt(uint32_t(next));
        if (step >= 0) count = uint32_t(step) + 1;
        RunningRewritten_ = false;
    }
    Instructions_ = BlockStart_ + count;
    Running_ = nullptr;
}

// A block is about to run. The run stops only at the start of one (a stop
// asked for in the block hook comes before its first instruction): in the
// middle of a block the emulator has not yet stored the flags of the last
// instructions, and an interrupt frame would carry wrong ones.
void Machine::HookBlock(uint64_t address, uint32_t size) {
    FinishBlock(address);
    CurrentLinear_ = address;
    Stores_.SeeCode(address, size);
    if (Ticks_.AtReturn(address)) TickReturned();
    // Most blocks: no deadline, nothing to watch, no change, not yet time to
    // look at the registers.
    const bool quiet = Instructions_ < StopAt_ && !WatchInterruptFlag_ && Idle_.PassQuietly(address);
    if (!quiet) {
        if (const Stop stop = CheckBlock(address); stop != Stop::None) {
            StopWith(stop);
            return;
        }
    }
    Running_ = &Blocks_.At(uint32_t(address), size, Pc.Mem.Bytes.data());
    BlockStart_ = Instructions_;
    PortsSeen_ = 0;
}

// Whether the run stops before the block at 'address': at the deadline, as
// interrupts come on for a waiting IRQ 0, or at a loop that came back to
// the same registers and memory (idle).
Machine::Stop Machine::CheckBlock(uint64_t address) {
    if (Instructions_ >= StopAt_) return Stop::Deadline;
    if (WatchInterruptFlag_) {
        uint32_t flags = 0;
        uc_reg_read(Uc_, UC_X86_REG_EFLAGS, &flags);
        if (flags & Cpu::InterruptFlag) return Stop::Deadline;
    }
    if (!Idle_.LookDue(address)) return Stop::None;
    IdleDetector::Registers registers{};
    void* pointers[16];
    for (int i = 0; i < 16; ++i) pointers[i] = &registers[i];
    uc_reg_read_batch(Uc_, const_cast<int*>(RegisterIds), pointers, 16);
    return Idle_.Look(address, registers) ? Stop::Idle : Stop::None;
}

void Machine::HookWrite(uint64_t address, int size, int64_t value) {
    Stores_.SeeStore(address);
    Blocks_.SeeStore(address, size);
    if (Running_ && address < uint64_t(Running_->Address) + Running_->Size &&
        address + uint64_t(size) > Running_->Address) {
        RunningRewritten_ = true;
    }
    Idle_.SeeStore(address, size, value);
}

bool Machine::IdleAtKeyboard() {
    if (!Script) return false;
    const bool over = Script->OnIdle(Now(), Pc.Keys, [this] {
        if (OnSnap) OnSnap();
    });
    Pc.AnnounceKey();
    return over;
}

// Jumps emulated time to the next thing that can happen while the program
// waits. Gives false when nothing ever can.
bool Machine::JumpToNextEvent() {
    const Picoseconds next = NextEvent(true);
    if (next == Never) return false;
    // The program has to run a pass after the jump before the loop check
    // may stop it again.
    const Picoseconds skipped = next > Now() ? next - Now() : Picoseconds{};
    Idle_.Jumped(skipped);
    ExtraPs_ += skipped;
    return true;
}

}  // namespace Bench
