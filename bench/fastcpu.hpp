// A second, small CPU for plain real-mode code: the bench runs blocks on it
// instead of entering the emulator for them. A timer tick at 200 Hz is some
// forty instructions; the emulator's start, stop and hooks cost more than
// the instructions themselves.
//
// It takes the blocks as the emulator cut them (their address and size
// come from the emulator's block hook), decodes each once, and runs a block
// only when every instruction in it is one it knows: moves, pushes and
// pops (of registers, segments, flags and all eight), the arithmetic and
// logic group, inc, dec, neg, not, test, xchg, lea, movzx, movsx, setcc,
// cbw, cwd, shl, shr and sar, imul and mul, string moves, stores and loads
// with and without rep, loop and jcxz, near and far calls and jumps, near
// returns, iret, cli, sti, cld, std, port in and out, and int n, which the
// caller serves as the emulator's interrupt hook does. Anything else (hlt,
// div, the FPU, a 32-bit iret, a far return) hands the block back to the
// emulator, and so does a shift of a memory operand by CL: the emulator's
// flags for that one are not the CPU's while a hook on writes is set, and
// the bench has one. Stores go through the bus before they land, as the emulator's write
// hook sees them; an access beyond the megabyte goes to the bus instead,
// and the instruction ends there.
//
// Flags are the emulator's: arithmetic sets OF, SF, ZF, AF, PF and CF; the
// logic operations clear CF, OF and AF; inc and dec keep CF; shifts take CF
// from the last bit out and OF from the top bits before and after the last
// step, and leave AF clear; products set CF and OF when the high part
// counts; pushf and iret, popf move the low 16 bits but for bits 1 (always
// set), 3, 5 and 15. RF is never set here (no 32-bit iret): a slice that
// starts with it set runs in the emulator, which clears it as it goes.
#pragma once

#include <stdint.h>

#include <vector>

#include "bench/memory.hpp"

namespace Bench {

struct CodeBlock;

class FastCpu {
public:
    // What the CPU reaches outside its registers and the megabyte.
    struct Bus {
        virtual void Store(uint32_t linear, int size, uint32_t value) = 0;  // just before it lands
        // An access beyond the megabyte: the instruction stops there.
        virtual void Unmapped(bool write, uint32_t linear, int size) = 0;
        virtual void Load(uint32_t linear, int size) = 0;                   // a data read, when WantsLoads
        bool WantsLoads = true;
        virtual uint32_t In(uint16_t port, int size) = 0;
        virtual void Out(uint16_t port, int size, uint32_t value) = 0;
        virtual bool Stopped() = 0;  // a port access stopped the run

    protected:
        ~Bus() = default;
    };

    struct Insn {
        uint8_t Op = 0;        // what it does (fastcpu.cpp's Op)
        uint8_t Length = 0;    // bytes
        uint8_t Size = 2;      // operand size: 1, 2 or 4
        uint8_t Address32 = 0; // 32-bit addressing
        uint8_t Segment = 3;   // of the memory operand: ES CS SS DS FS GS
        uint8_t Reg = 0;       // the ModRM reg field, a register, a condition
        uint8_t Sub = 0;       // the arithmetic operation (add or adc sbb and sub xor cmp), a source size
        uint8_t Mem = 0;       // the r/m operand is memory
        uint8_t Rm = 0;        // the r/m register when not
        uint8_t Base = 0xFF, Index = 0xFF, Scale = 0;  // the memory operand's registers (0xFF none)
        int32_t Disp = 0;
        uint32_t Imm = 0;
        uint16_t Imm2 = 0;     // a far pointer's segment
    };
    struct Block {
        uint32_t Address = 0, Size = 0;
        std::vector<Insn> Insns;
        std::vector<uint8_t> Bytes;  // as decoded
        bool Runs = false;  // every instruction is one this CPU knows
        // The machine's count of the same bytes (CodeBlocks), kept here
        // while they stand.
        mutable const CodeBlock* Counted = nullptr;
        mutable uint64_t Checked = ~uint64_t(0);  // the count of writes into code when the bytes were last compared
        // The blocks that followed it last (a jump taken and not), found
        // again without a look-up.
        mutable const Block* Next[2] = {nullptr, nullptr};
        mutable uint8_t NextTurn = 0;
    };

    // The registers as the instructions name them: the general ones in
    // their encoding's order (EAX ECX EDX EBX ESP EBP ESI EDI), the
    // segments in theirs (ES CS SS DS FS GS).
    struct Regs {
        uint32_t R[8];
        uint16_t S[6];
        uint32_t Eip, Flags;
    };
    static Regs Of(const Cpu& c) {
        return {{c.Eax, c.Ecx, c.Edx, c.Ebx, c.Esp, c.Ebp, c.Esi, c.Edi}, {c.Es, c.Cs, c.Ss, c.Ds, c.Fs, c.Gs}, c.Eip,
                c.Eflags};
    }
    static void Into(const Regs& r, Cpu& c) {
        c.Eax = r.R[0], c.Ecx = r.R[1], c.Edx = r.R[2], c.Ebx = r.R[3];
        c.Esp = r.R[4], c.Ebp = r.R[5], c.Esi = r.R[6], c.Edi = r.R[7];
        c.Es = r.S[0], c.Cs = r.S[1], c.Ss = r.S[2], c.Ds = r.S[3], c.Fs = r.S[4], c.Gs = r.S[5];
        c.Eip = r.Eip;
        c.Eflags = r.Flags;
    }
    // What a block's run came to: the instructions done, and the number of
    // an int n that ended it (-1: none), to be served with the registers
    // as they were before it.
    struct Ran {
        uint32_t Done = 0;
        int Interrupt = -1;
    };

    explicit FastCpu(Memory& memory) : Mem_(memory), Bytes_(memory.Bytes.data()) {}

    // The block the emulator reported at [address, address + size): decoded
    // once. The longest block reported at an address is the one the
    // emulator keeps translated there: a shorter one at the same place
    // comes from a single-instruction translation it makes now and then
    // for the first block of a run.
    void Learn(uint32_t address, uint32_t size) {
        Slot& slot = SlotOf(address);
        if (slot.Used && slot.Decoded.Address == address && slot.Decoded.Size >= size) return;
        Decode(slot, address, size);
    }
    // The emulator threw its translations away: none is known.
    void Forget() {
        for (Slot& slot : Slots_) slot.Used = false;
    }
    // The block known to start at 'address', if it runs here and its bytes
    // are those decoded; null if not. 'codeWrites' counts every write into
    // a page of code: while it stands, the bytes are not compared again.
    const Block* BlockAt(uint32_t address, uint64_t codeWrites);
    // The same for the block that comes after 'from' (null: none before).
    const Block* BlockAfter(const Block* from, uint32_t address, uint64_t codeWrites) {
        if (from) {
            for (const Block* next : from->Next) {
                if (next && next->Address == address && next->Runs && next->Checked == codeWrites) return next;
            }
        }
        const Block* next = BlockAt(address, codeWrites);
        if (from && next) {
            from->Next[from->NextTurn] = next;
            from->NextTurn ^= 1;
        }
        return next;
    }

    // Runs a block's instructions from the first on 'cpu'. Gives the number
    // of instructions done: the whole block, or fewer where an access
    // beyond the megabyte or a port access stopped the run (the bus says so
    // after each).
    Ran Run(const Block& block, Regs& cpu, Bus& bus) const;

    // Decodes one instruction at 'linear'; false if it is not one this CPU runs.
    bool Decode(uint32_t linear, Insn& insn) const;

private:
    struct Slot {
        bool Used = false;
        Block Decoded;
    };
    Slot& SlotOf(uint32_t address) { return Slots_[((address * 2654435761u) >> 18) & (Slots - 1)]; }
    void Decode(Slot& slot, uint32_t address, uint32_t size);

    static constexpr size_t Slots = 16384;
    Memory& Mem_;
    uint8_t* Bytes_;  // the megabyte, which never moves
    std::vector<Slot> Slots_ = std::vector<Slot>(Slots);
};

}  // namespace Bench
