#include "bench/machine_parts.hpp"

#include <algorithm>

namespace Bench {

using namespace Parts;

// The block that ran is counted whole: it ran to its end. A store into the
// block's own bytes cuts it: the emulator goes back to the storing
// instruction and runs it again as a block of its own ('next', the block
// that starts now); the storing instruction counts in both, as it did when
// every instruction was counted as it started.
void Machine::FinishBlock(uint64_t next) { FinishRunning(next); }

__attribute__((always_inline)) inline void Machine::FinishRunning(uint64_t next) {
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
    FinishRunning(address);
    CurrentLinear_ = address;
    if (!FastRegs_) {
        ++EmulatorBlocks_;
        // From the emulator. The small CPU runs only blocks it has had from
        // there: their pages are marked already.
        CodePages_[(address >> 12) & 0xFF] = 1;
        CodePages_[((address + size - 1) >> 12) & 0xFF] = 1;
        ActiveStores().SeeCode(address, size);
        if (Settings.FastBlocks) Fast_.Learn(uint32_t(address), size);
    }
    if (Ticks_.AtReturn(address)) {
        ++FastMarks_;
        TickReturned();
    }
    if (address == KeepPoint_ && Keeping_ == Keeping::Waiting) {
        ++FastMarks_;
        StartRecording();
    }
    if (KeptArmed_ && address == Kept_.Point) {
        ++FastMarks_;
        KeptArmed_ = false;
        if (DoKeptPass()) return;
        Kept_.Valid = false;  // the pass runs, and is kept anew at the next tick
    }
    // Most blocks: no deadline, nothing to watch, no change, not yet time to
    // look at the registers.
    const bool quiet = Instructions_ < StopAt_ && !WatchInterruptFlag_ && Idle_.PassQuietly(address);
    if (!quiet) {
        if (const Stop stop = CheckBlock(address); stop != Stop::None) {
            StopWith(stop);
            return;
        }
    }
    // The small CPU's block keeps what the counting found for its bytes.
    if (FastBlock_) {
        if (!FastBlock_->Counted) FastBlock_->Counted = &Blocks_.At(uint32_t(address), size, Pc.Mem.Bytes.data());
        Running_ = FastBlock_->Counted;
    } else {
        Running_ = &Blocks_.At(uint32_t(address), size, Pc.Mem.Bytes.data());
    }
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
        if (FastRegs_) flags = FastRegs_->Flags;
        else uc_reg_read(Uc_, UC_X86_REG_EFLAGS, &flags);
        if (flags & Cpu::InterruptFlag) return Stop::Deadline;
    }
    if (!Idle_.LookDue(address)) return Stop::None;
    IdleDetector::Registers registers{};
    ReadRegisters(registers);
    return Idle_.Look(address, registers) ? Stop::Idle : Stop::None;
}

void Machine::HookWrite(uint64_t address, int size, int64_t value) { SeeStore(address, size, value); }

// A store as it is about to land; whether it goes into a page of code.
bool Machine::SeeStore(uint64_t address, int size, int64_t value) {
    const bool code = HoldsCode(address) || HoldsCode(address + uint64_t(size) - 1);
    if (code) {
        // Blocks are only on pages of code.
        ++CodeStores_;
        Blocks_.SeeStore(address, size);
        if (Running_ && address < uint64_t(Running_->Address) + Running_->Size &&
            address + uint64_t(size) > Running_->Address) {
            RunningRewritten_ = true;
        }
    }
    if (Keeping_ == Keeping::Recording) {
        for (int i = 0; i < size; ++i) KeepPassWrite(uint32_t(address + uint64_t(i)));
    }
    ActiveStores().SeeStore(address);
    Idle_.SeeStore(address, size, value);
    return code;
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

// Keeping an idle loop's pass. After a jump out of an idle loop, the next
// tick's handler returns the program to the point where the tick came,
// and the program runs one pass of its loop until the look there proves it
// idle again. That pass is run on the tracking CPU, whose hook sees every
// read: the bytes it read before it wrote them (and the BIOS data area its
// DOS and BIOS calls answer from), the bytes it wrote with what it left
// there, its instructions, time and DOS calls. At a later tick, when the
// program is back at the point with the same registers, every byte the
// pass read holds what it held then, DOS, the keyboard and the key script
// stand where they stood, no code was written since and nothing is due
// before the pass would end, the pass would do exactly what it did: its
// writes are made, its instructions, time and DOS calls counted, and the
// loop is idle as a look would have found it. Otherwise the pass runs, and
// is kept anew at the next tick.
void Machine::ReadRegisters(IdleDetector::Registers& registers) {
    if (const FastCpu::Regs* r = FastRegs_) {  // asked at a block's start: they are current
        registers = {r->R[0], r->R[3], r->R[1], r->R[2], r->R[6], r->R[7], r->R[5], r->R[4],
                     r->Eip,  r->Flags, r->S[1], r->S[3], r->S[0], r->S[2], r->S[4], r->S[5]};
    } else {
        void* pointers[16];
        for (int i = 0; i < 16; ++i) pointers[i] = &registers[size_t(i)];
        uc_reg_read_batch(Uc_, const_cast<int*>(RegisterIds), pointers, 16);
    }
    // Unicorn may leave EIP at the start of the block before: the block's
    // own address says where the program is.
    registers[8] = uint32_t(CurrentLinear_ - (uint64_t(registers[10]) << 4));
}

void Machine::CopyContext(uc_struct* from, uc_struct* to) {
    uc_context_save(from, Context_);
    uc_context_restore(to, Context_);
}

void Machine::StartKeeping(uint64_t address) {
    // Its lists keep their room from pass to pass.
    Kept_.Valid = false;
    Kept_.Reads.clear();
    Kept_.Written.clear();
    Kept_.Values.clear();
    Keeping_ = Keeping::Waiting;
    KeepPoint_ = address;
    KeepSs_ = DeliveredSs_;
    KeepSp_ = DeliveredSp_;
    if (++Epoch_ == 0) {  // the epochs wrapped: start the marks afresh
        std::fill(Touched_.begin(), Touched_.end(), 0u);
        std::fill(WrittenIn_.begin(), WrittenIn_.end(), 0u);
        Epoch_ = 1;
    }
}

// Back at the point with the stack the tick came with: the pass starts.
void Machine::StartRecording() {
    uint16_t ss = 0;
    uint32_t esp = 0;
    ReadStack(ss, esp);
    if (ss != KeepSs_ || esp != KeepSp_) return;
    Keeping_ = Keeping::Recording;
    Pc.Mem.Watcher = &KeptWrites_;
    Kept_.Point = KeepPoint_;
    ReadRegisters(Kept_.Registers);
    KeepStartInstructions_ = Instructions_;
    KeepStartExtra_ = ExtraPs_;
    KeepStartCalls_ = Pc.TheDos.Calls;
    Kept_.DosState = Pc.TheDos.Quiet();
    Kept_.BreakPressed = Pc.Keys.BreakPressed;
    Kept_.KeyCodes = Pc.Keys.Codes.size();
    if (Script) {
        Kept_.ScriptResumes = Script->ResumeAt();
        Kept_.ScriptPosition = Script->Position();
    }
    Kept_.CodeStores = CodeStores_;
    Kept_.IdleBefore = Idle_.Save();
}

void Machine::KeepPassRead(uint32_t address) {
    const uint32_t a = address & (MemoryBytes - 1);
    if (Touched_[a] == Epoch_) return;
    Touched_[a] = Epoch_;
    Kept_.Reads.emplace_back(a, Pc.Mem.Bytes[a]);
}

void Machine::KeepPassWrite(uint32_t address) {
    const uint32_t a = address & (MemoryBytes - 1);
    Touched_[a] = Epoch_;  // written first: no input of the pass
    if (WrittenIn_[a] != Epoch_) {
        WrittenIn_[a] = Epoch_;
        Kept_.Written.push_back(a);
    }
}

void Machine::HookRead(uint64_t address, int size) {
    if (Keeping_ != Keeping::Recording) return;
    for (int i = 0; i < size; ++i) KeepPassRead(uint32_t(address + uint64_t(i)));
}

// The tracked slice ended: kept when it ended as a look at the point
// proved the loop idle, with no code written meanwhile.
void Machine::FinishKeeping() {
    const bool kept = Keeping_ == Keeping::Recording && Stop_ == Stop::Idle && CurrentLinear_ == Kept_.Point &&
                      CodeStores_ == Kept_.CodeStores;
    Keeping_ = Keeping::Off;
    Pc.Mem.Watcher = nullptr;
    if (!kept) {
        Kept_.Valid = false;
        return;
    }
    for (uint32_t a : Kept_.Written) {
        if (HoldsCode(a)) return;  // a store into code is never done without the CPU
    }
    Kept_.Values.clear();
    for (uint32_t a : Kept_.Written) Kept_.Values.push_back(Pc.Mem.Bytes[a]);
    Kept_.Instructions = Instructions_ - KeepStartInstructions_;
    Kept_.Extra = ExtraPs_ - KeepStartExtra_;
    Kept_.DosCalls = Pc.TheDos.Calls - KeepStartCalls_;
    Kept_.IdleAfter = Idle_.Save();
    Kept_.Valid = true;
}

bool Machine::DoKeptPass() {
    const KeptPass& pass = Kept_;
    const Picoseconds end = Now() + pass.Instructions * InstructionPs_ + pass.Extra;
    if (WatchInterruptFlag_ || Pc.IrqWaiting() || Instructions_ >= StopAt_ || end >= NextEvent(false)) return false;
    if (CodeStores_ != pass.CodeStores || Pc.TheDos.Quiet() != pass.DosState ||
        Pc.Keys.BreakPressed != pass.BreakPressed || Pc.Keys.Codes.size() != pass.KeyCodes) {
        return false;
    }
    if (Script && (Script->ResumeAt() != pass.ScriptResumes || Script->Position() != pass.ScriptPosition ||
                   Script->ResumeAt() <= end)) {
        return false;
    }
    uint16_t ss = 0;
    uint32_t esp = 0;
    ReadStack(ss, esp);
    if (ss != DeliveredSs_ || esp != DeliveredSp_) return false;
    const IdleDetector::State idle = Idle_.Save();
    const uint32_t passBlocks = pass.IdleBefore.ResumeBlocksLeft - pass.IdleAfter.ResumeBlocksLeft;
    if (!idle.SameForPass(pass.IdleBefore, passBlocks)) return false;
    IdleDetector::Registers registers{};
    ReadRegisters(registers);
    if (registers != pass.Registers) return false;
    for (const auto& [a, value] : pass.Reads) {
        if (Pc.Mem.Bytes[a] != value) return false;
    }
    for (size_t i = 0; i < pass.Written.size(); ++i) {
        const uint32_t a = pass.Written[i];
        Stores_.SeeStore(a);
        Blocks_.SeeStore(a, 1);
        Pc.Mem.Bytes[a] = pass.Values[i];
    }
    Instructions_ += pass.Instructions;
    ExtraPs_ += pass.Extra;
    Pc.TheDos.Calls += pass.DosCalls;
    ++KeptPasses_;
    IdleDetector::State after = pass.IdleAfter;
    after.ResumeBlocksLeft = idle.ResumeBlocksLeft - passBlocks;
    Idle_.Restore(after);
    StopWith(Stop::Idle);
    return true;
}

}  // namespace Bench
