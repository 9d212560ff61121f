#include "bench/fastcpu.hpp"

#include <cstring>

namespace Bench {

namespace {

enum Op : uint8_t {
    Unknown,
    AluRmR, AluRRm, AluAccImm, AluRmImm,  // Sub: the operation
    TestRmR, TestAccImm, TestRmImm,
    IncReg, DecReg, IncDecRm,  // IncDecRm: Sub 0 inc, 1 dec
    PushReg, PopReg, PushSeg, PopSeg, PushImm, PushRm, PushAll, PopAll, Pushf, Popf,
    Jcc, JmpRel, CallRel, JmpRm, CallRm, CallFarRm, JmpFarRm, JmpFar, CallFar, Ret, Iret,
    MovRmR, MovRRm, MovRmSeg, MovSegRm, Lea, MovAccMoffs, MovMoffsAcc, MovRegImm, MovRmImm,
    MovZx, MovSx, Setcc, Xchg,
    Shift, ImulImm, ImulRRm, NotRm, NegRm, MulRm, Cbw, Cwd,  // Shift: Sub 4 shl, 5 shr, 7 sar; Imm the count, Imm2 set for CL
    Movs, Stos, Lods, Loop, Jcxz,  // Movs, Stos, Lods: Reg 1 with a rep prefix
    Cli, Sti, Cld, Std, Nop,
    InImm, InDx, OutImm, OutDx,
    IntN,  // a software interrupt: the caller serves it as the emulator's interrupt hook does
};

enum Alu : uint8_t { Add, Or, Adc, Sbb, And, Sub, Xor, Cmp };

constexpr uint32_t CF = 0x0001, PF = 0x0004, AF = 0x0010, ZF = 0x0040, SF = 0x0080, DF = 0x0400, OF = 0x0800;
constexpr uint32_t IF = 0x0200;
constexpr uint32_t Arithmetic = OF | SF | ZF | AF | PF | CF;
// What popf and iret may change in real mode beside the arithmetic flags
// and DF: TF, IF, IOPL and NT (and AC, ID with 32 bits).
constexpr uint32_t LoadMask16 = 0x7300;
constexpr uint32_t LoadMask32 = 0x247300;

uint32_t Mask(int size) { return size == 4 ? 0xFFFFFFFFu : size == 2 ? 0xFFFFu : 0xFFu; }
uint32_t SignBit(int size) { return 1u << (8 * size - 1); }

__attribute__((always_inline)) inline uint32_t ResultFlags(uint32_t r, int size) {
    r &= Mask(size);
    uint32_t f = __builtin_parity(r & 0xFF) ? 0 : PF;
    if (r == 0) f |= ZF;
    if (r & SignBit(size)) f |= SF;
    return f;
}

// a op b on 'size' bytes; sets the flags the emulator sets.
__attribute__((always_inline)) inline uint32_t Arith(uint8_t op, uint32_t a, uint32_t b, int size, uint32_t& flags) {
    const uint32_t m = Mask(size), s = SignBit(size);
    a &= m;
    b &= m;
    const uint32_t carry = flags & CF;
    uint32_t r = 0, f = 0;
    switch (op) {
    case Add:
    case Adc: {
        const uint64_t full = uint64_t(a) + b + (op == Adc ? carry : 0);
        r = uint32_t(full) & m;
        if (full > m) f |= CF;
        if ((a ^ r) & (b ^ r) & s) f |= OF;
        f |= (a ^ b ^ r) & AF;
        break;
    }
    case Sub:
    case Sbb:
    case Cmp: {
        const uint64_t take = uint64_t(b) + (op == Sbb ? carry : 0);
        r = uint32_t(uint64_t(a) - take) & m;
        if (uint64_t(a) < take) f |= CF;
        if ((a ^ b) & (a ^ r) & s) f |= OF;
        f |= (a ^ b ^ r) & AF;
        break;
    }
    case Or: r = a | b; break;
    case And: r = a & b; break;
    case Xor: r = a ^ b; break;
    }
    flags = (flags & ~Arithmetic) | f | ResultFlags(r, size);
    return r;
}

__attribute__((always_inline)) inline uint32_t IncDec(bool dec, uint32_t a, int size, uint32_t& flags) {
    const uint32_t keep = flags & CF;
    const uint32_t r = Arith(dec ? Sub : Add, a, 1, size, flags);
    flags = (flags & ~CF) | keep;
    return r;
}

// shl, shr, sar as the emulator does them: no change for a count of 0 (of
// the five bits the CPU takes); CF the last bit out, OF the top bits of the
// value before the last step and of the result differing, AF clear.
uint32_t ShiftOp(uint8_t kind, uint32_t a, uint32_t count, int size, uint32_t& flags) {
    count &= 0x1F;
    const uint32_t m = Mask(size);
    a &= m;
    if (count == 0) return a;
    const int bits = 8 * size;
    uint64_t before = 0, r = 0;
    if (kind == 4) {
        before = (uint64_t(a) << (count - 1)) & m;
        r = (uint64_t(a) << count) & m;
    } else if (kind == 5) {
        before = uint64_t(a) >> (count - 1);
        r = uint64_t(a) >> count;
    } else {
        const int64_t sa = int64_t(int32_t(a << (32 - bits))) >> (32 - bits);
        before = uint64_t(sa >> (count - 1)) & m;
        r = uint64_t(sa >> count) & m;
    }
    uint32_t f = ResultFlags(uint32_t(r), size);
    if (kind == 4 ? (before >> (bits - 1)) & 1 : before & 1) f |= CF;
    if (((before ^ r) >> (bits - 1)) & 1) f |= OF;
    flags = (flags & ~Arithmetic) | f;
    return uint32_t(r);
}

// A product's flags as the emulator sets them: CF and OF when the high
// part is needed, SF, ZF and PF from the low part, AF clear.
void ProductFlags(uint32_t low, bool overflow, int size, uint32_t& flags) {
    flags = (flags & ~Arithmetic) | ResultFlags(low, size) | (overflow ? CF | OF : 0);
}

int64_t SignExtend(uint32_t v, int size) {
    return size == 4 ? int64_t(int32_t(v)) : size == 2 ? int64_t(int16_t(v)) : int64_t(int8_t(v));
}

__attribute__((always_inline)) inline bool Condition(uint8_t cc, uint32_t f) {
    bool r = false;
    switch (cc >> 1) {
    case 0: r = f & OF; break;
    case 1: r = f & CF; break;
    case 2: r = f & ZF; break;
    case 3: r = (f & CF) || (f & ZF); break;
    case 4: r = f & SF; break;
    case 5: r = f & PF; break;
    case 6: r = bool(f & SF) != bool(f & OF); break;
    case 7: r = (f & ZF) || (bool(f & SF) != bool(f & OF)); break;
    }
    return (cc & 1) ? !r : r;
}

uint32_t LoadFlags(uint32_t old, uint32_t value, int size) {
    const uint32_t mask = Arithmetic | DF | (size == 4 ? LoadMask32 : LoadMask16);
    return (old & ~mask) | (value & mask) | 0x2;
}

using Regs = FastCpu::Regs;

// 1, 2 or 4 bytes, each size a copy of its own.
inline void Copy(void* to, const void* from, int size) {
    if (size == 4) std::memcpy(to, from, 4);
    else if (size == 2) std::memcpy(to, from, 2);
    else std::memcpy(to, from, 1);
}

// One instruction at a time; its stores wait in Pending until it has read
// all it reads (an instruction reads before it writes).
#define Inline __attribute__((always_inline)) inline

struct Exec {
    Exec(Regs& regs, uint8_t* bytes, FastCpu::Bus& bus)
        : C(regs), Bytes(bytes), B(bus), WantsLoads(bus.WantsLoads) {}
    Regs& C;
    uint8_t* Bytes;
    FastCpu::Bus& B;
    const bool WantsLoads;
    struct Store {
        uint32_t Linear;
        int Size;
        uint32_t Value;
    };
    Store Pending[10];  // filled as the instruction stores (pusha: 8)
    int Stores = 0;
    bool Bad = false;  // an operand outside the megabyte

    Inline uint32_t GetReg(int n, int size) const {
        if (size == 1) return n < 4 ? C.R[n] & 0xFF : (C.R[n - 4] >> 8) & 0xFF;
        return C.R[n] & Mask(size);
    }
    Inline void SetReg(int n, int size, uint32_t v) {
        if (size == 1) {
            if (n < 4) C.R[n] = (C.R[n] & ~0xFFu) | (v & 0xFF);
            else C.R[n - 4] = (C.R[n - 4] & ~0xFF00u) | (v & 0xFF) << 8;
        } else if (size == 2) {
            C.R[n] = (C.R[n] & ~0xFFFFu) | (v & 0xFFFF);
        } else {
            C.R[n] = v;
        }
    }

    Inline uint32_t Load(uint32_t linear, int size) {
        if (linear + uint32_t(size) > MemoryBytes) {
            if (!Bad) B.Unmapped(false, linear, size);
            Bad = true;
            return 0;
        }
        if (WantsLoads) B.Load(linear, size);
        uint32_t v = 0;
        Copy(&v, Bytes + linear, size);  // little-endian, as the PC
        return v;
    }
    Inline void Put(uint32_t linear, int size, uint32_t value) {
        if (linear + uint32_t(size) > MemoryBytes) {
            if (!Bad) B.Unmapped(true, linear, size);
            Bad = true;
            return;
        }
        Pending[Stores++] = {linear, size, value};
    }
    // The instruction is complete: its stores land (none after an access
    // beyond the megabyte).
    Inline bool Commit() {
        if (Bad) return false;
        for (int i = 0; i < Stores; ++i) {
            const Store& s = Pending[i];
            B.Store(s.Linear, s.Size, s.Value);
            Copy(Bytes + s.Linear, &s.Value, s.Size);
        }
        Stores = 0;
        return true;
    }

    Inline uint32_t Offset(const FastCpu::Insn& in) const {
        uint32_t off = uint32_t(in.Disp);
        if (in.Base != 0xFF) off += C.R[in.Base];
        if (in.Index != 0xFF) off += C.R[in.Index] << in.Scale;
        return in.Address32 ? off : off & 0xFFFF;
    }
    Inline uint32_t Ea(const FastCpu::Insn& in) const { return (uint32_t(C.S[in.Segment]) << 4) + Offset(in); }
    Inline uint32_t GetRm(const FastCpu::Insn& in, int size) { return in.Mem ? Load(Ea(in), size) : GetReg(in.Rm, size); }
    Inline void SetRm(const FastCpu::Insn& in, int size, uint32_t v) {
        if (in.Mem) Put(Ea(in), size, v);
        else SetReg(in.Rm, size, v);
    }

    // The stack: 16-bit SP in real mode, the high word of ESP kept.
    Inline uint16_t Sp() const { return uint16_t(C.R[4]); }
    Inline void SetSp(uint16_t sp) { C.R[4] = (C.R[4] & 0xFFFF0000u) | sp; }
    Inline uint32_t StackBase() const { return uint32_t(C.S[2]) << 4; }
    Inline void Push(uint32_t v, int size) {
        const uint16_t sp = uint16_t(Sp() - size);
        Put(StackBase() + sp, size, v);
        SetSp(sp);
    }
    Inline uint32_t Pop(int size) {
        const uint32_t v = Load(StackBase() + Sp(), size);
        SetSp(uint16_t(Sp() + size));
        return v;
    }
    Inline void Jump(uint32_t target, int size) { C.Eip = size == 2 ? target & 0xFFFF : target; }
};

}  // namespace

bool FastCpu::Decode(uint32_t linear, Insn& in) const {
    const uint8_t* b = Mem_.Bytes.data();
    uint32_t p = linear;
    auto byte = [&]() -> uint8_t { return p < MemoryBytes ? b[p++] : (p++, 0); };
    auto imm = [&](int size) -> uint32_t {
        uint32_t v = 0;
        for (int i = 0; i < size; ++i) v |= uint32_t(byte()) << (8 * i);
        return v;
    };
    auto simm8 = [&]() { return uint32_t(int32_t(int8_t(byte()))); };
    in = Insn{};
    int opsize = 2, addr = 2, seg = -1;
    bool rep = false;
    uint8_t op = 0;
    for (int prefixes = 0;; ++prefixes) {
        if (prefixes > 4) return false;
        op = byte();
        if (op == 0x66) opsize = 4;
        else if (op == 0x67) addr = 4;
        else if (op == 0x26) seg = 0;
        else if (op == 0x2E) seg = 1;
        else if (op == 0x36) seg = 2;
        else if (op == 0x3E) seg = 3;
        else if (op == 0x64) seg = 4;
        else if (op == 0x65) seg = 5;
        else if (op == 0xF2 || op == 0xF3) rep = true;
        else break;
    }
    in.Address32 = addr == 4;
    in.Size = uint8_t(opsize);
    bool ok = true;
    auto modrm = [&]() {
        const uint8_t m = byte();
        const int mod = m >> 6, rm = m & 7;
        in.Reg = uint8_t((m >> 3) & 7);
        if (mod == 3) {
            in.Mem = 0;
            in.Rm = uint8_t(rm);
            return;
        }
        in.Mem = 1;
        int defaultSeg = 3;
        if (addr == 2) {
            static const uint8_t base[8] = {3, 3, 5, 5, 0xFF, 0xFF, 5, 3};
            static const uint8_t index[8] = {6, 7, 6, 7, 6, 7, 0xFF, 0xFF};
            if (mod == 0 && rm == 6) {
                in.Disp = int32_t(imm(2));
            } else {
                in.Base = base[rm];
                in.Index = index[rm];
                if (rm == 4 || rm == 5) {
                    in.Base = in.Index;
                    in.Index = 0xFF;
                }
                if (in.Base == 5) defaultSeg = 2;
                if (mod == 1) in.Disp = int32_t(int8_t(byte()));
                if (mod == 2) in.Disp = int32_t(int16_t(imm(2)));
            }
        } else {
            int baseReg = rm;
            if (rm == 4) {
                const uint8_t sib = byte();
                in.Scale = uint8_t(sib >> 6);
                const int index = (sib >> 3) & 7;
                if (index != 4) in.Index = uint8_t(index);
                baseReg = sib & 7;
            }
            if (baseReg == 5 && mod == 0) {
                in.Disp = int32_t(imm(4));
            } else {
                in.Base = uint8_t(baseReg);
                if (baseReg == 4 || baseReg == 5) defaultSeg = 2;
                if (mod == 1) in.Disp = int32_t(int8_t(byte()));
                if (mod == 2) in.Disp = int32_t(imm(4));
            }
        }
        in.Segment = uint8_t(seg >= 0 ? seg : defaultSeg);
    };
    auto accSize = [&](uint8_t o) { return (o & 1) ? opsize : 1; };
    if (op < 0x40 && (op & 7) < 6) {  // the arithmetic and logic group
        in.Sub = uint8_t(op >> 3);
        const int form = op & 7;
        in.Size = uint8_t(accSize(op));
        if (form < 2) { in.Op = AluRmR; modrm(); }
        else if (form < 4) { in.Op = AluRRm; modrm(); }
        else { in.Op = AluAccImm; in.Imm = imm(in.Size); }
    } else if (op == 0x06 || op == 0x0E || op == 0x16 || op == 0x1E) {
        in.Op = PushSeg; in.Reg = uint8_t(op >> 3);
    } else if (op == 0x07 || op == 0x17 || op == 0x1F) {
        in.Op = PopSeg; in.Reg = uint8_t(op >> 3);
    } else if (op >= 0x40 && op < 0x50) {
        in.Op = op < 0x48 ? IncReg : DecReg; in.Reg = op & 7;
    } else if (op >= 0x50 && op < 0x58) {
        in.Op = PushReg; in.Reg = op & 7;
    } else if (op >= 0x58 && op < 0x60) {
        in.Op = PopReg; in.Reg = op & 7;
    } else if (op == 0x60 || op == 0x61) {
        in.Op = op == 0x60 ? PushAll : PopAll;
    } else if (op == 0x68 || op == 0x6A) {
        in.Op = PushImm; in.Imm = op == 0x68 ? imm(opsize) : simm8();
    } else if (op >= 0x70 && op < 0x80) {
        in.Op = Jcc; in.Reg = op & 15; in.Imm = simm8();
    } else if (op >= 0x80 && op <= 0x83 && op != 0x82) {
        in.Op = AluRmImm; in.Size = uint8_t(op == 0x80 ? 1 : opsize); modrm(); in.Sub = in.Reg;
        in.Imm = op == 0x81 ? imm(in.Size) : simm8();
    } else if (op == 0x84 || op == 0x85) {
        in.Op = TestRmR; in.Size = uint8_t(accSize(op)); modrm();
    } else if (op == 0xC0 || op == 0xC1 || (op >= 0xD0 && op <= 0xD3)) {
        in.Op = Shift; in.Size = uint8_t(accSize(op)); modrm(); in.Sub = in.Reg;
        ok = in.Sub == 4 || in.Sub == 5 || in.Sub == 6 || in.Sub == 7;
        if (in.Sub == 6) in.Sub = 4;  // the undocumented form: shl
        in.Imm = op < 0xC2 ? byte() : 1;
        in.Imm2 = op >= 0xD2;  // the count in CL
        if (in.Imm2 && in.Mem) ok = false;
    } else if (op == 0x69 || op == 0x6B) {
        in.Op = ImulImm; modrm(); in.Imm = op == 0x69 ? imm(opsize) : simm8();
    } else if (op == 0x98 || op == 0x99) {
        in.Op = op == 0x98 ? Cbw : Cwd;
    } else if (op == 0xA4 || op == 0xA5 || op == 0xAA || op == 0xAB || op == 0xAC || op == 0xAD) {
        in.Op = op < 0xAA ? Movs : op < 0xAC ? Stos : Lods; in.Size = uint8_t(accSize(op)); in.Reg = rep;
        in.Segment = uint8_t(seg >= 0 ? seg : 3);
    } else if (op == 0xE2 || op == 0xE3) {
        in.Op = op == 0xE2 ? Loop : Jcxz; in.Imm = simm8();
    } else if (op == 0x86 || op == 0x87) {
        in.Op = Xchg; in.Size = uint8_t(accSize(op)); modrm();
    } else if (op >= 0x88 && op <= 0x8B) {
        in.Op = op < 0x8A ? MovRmR : MovRRm; in.Size = uint8_t(accSize(op)); modrm();
    } else if (op == 0x8C) {
        in.Op = MovRmSeg; modrm(); ok = in.Reg < 6;
    } else if (op == 0x8D) {
        in.Op = Lea; modrm(); ok = in.Mem;
    } else if (op == 0x8E) {
        in.Op = MovSegRm; in.Size = 2; modrm(); ok = in.Reg < 6 && in.Reg != 1;
    } else if (op == 0x90) {
        in.Op = Nop;
    } else if (op == 0x9C || op == 0x9D) {
        in.Op = op == 0x9C ? Pushf : Popf;
    } else if (op >= 0xA0 && op <= 0xA3) {
        in.Op = op < 0xA2 ? MovAccMoffs : MovMoffsAcc; in.Size = uint8_t(accSize(op));
        in.Mem = 1; in.Disp = int32_t(imm(addr)); in.Segment = uint8_t(seg >= 0 ? seg : 3);
    } else if (op == 0xA8 || op == 0xA9) {
        in.Op = TestAccImm; in.Size = uint8_t(accSize(op)); in.Imm = imm(in.Size);
    } else if (op >= 0xB0 && op < 0xC0) {
        in.Op = MovRegImm; in.Reg = op & 7; in.Size = uint8_t(op < 0xB8 ? 1 : opsize); in.Imm = imm(in.Size);
    } else if (op == 0xC3) {
        in.Op = Ret;
    } else if (op == 0xEA || op == 0x9A) {
        in.Op = op == 0xEA ? JmpFar : CallFar; in.Imm = imm(opsize); in.Imm2 = uint16_t(imm(2));
    } else if (op == 0xC6 || op == 0xC7) {
        in.Op = MovRmImm; in.Size = uint8_t(accSize(op)); modrm(); ok = in.Reg == 0; in.Imm = imm(in.Size);
    } else if (op == 0xCF) {
        in.Op = Iret; ok = opsize == 2;
    } else if (op == 0xCD) {
        in.Op = IntN; in.Imm = byte();
    } else if (op == 0xE4 || op == 0xE5 || op == 0xE6 || op == 0xE7) {
        in.Op = op < 0xE6 ? InImm : OutImm; in.Size = uint8_t(accSize(op)); in.Imm = byte();
    } else if (op >= 0xEC && op <= 0xEF) {
        in.Op = op < 0xEE ? InDx : OutDx; in.Size = uint8_t(accSize(op));
    } else if (op == 0xE8 || op == 0xE9) {
        in.Op = op == 0xE8 ? CallRel : JmpRel; in.Imm = opsize == 4 ? imm(4) : uint32_t(int32_t(int16_t(imm(2))));
    } else if (op == 0xEB) {
        in.Op = JmpRel; in.Imm = simm8();
    } else if (op == 0xFA || op == 0xFB || op == 0xFC || op == 0xFD) {
        static const uint8_t ops[4] = {Cli, Sti, Cld, Std};
        in.Op = ops[op - 0xFA];
    } else if (op == 0xF6 || op == 0xF7) {
        in.Size = uint8_t(accSize(op)); modrm();
        static const uint8_t ops[8] = {TestRmImm, Unknown, NotRm, NegRm, MulRm, Unknown, Unknown, Unknown};
        in.Op = ops[in.Reg];
        if (in.Op == TestRmImm) in.Imm = imm(in.Size);
    } else if (op == 0xFE) {
        in.Op = IncDecRm; in.Size = 1; modrm(); ok = in.Reg < 2; in.Sub = in.Reg;
    } else if (op == 0xFF) {
        modrm();
        switch (in.Reg) {
        case 0:
        case 1: in.Op = IncDecRm; in.Sub = in.Reg; break;
        case 2: in.Op = CallRm; break;
        case 3: in.Op = CallFarRm; ok = in.Mem; break;
        case 4: in.Op = JmpRm; break;
        case 5: in.Op = JmpFarRm; ok = in.Mem; break;
        case 6: in.Op = PushRm; break;
        default: ok = false;
        }
    } else if (op == 0x0F) {
        const uint8_t op2 = byte();
        if (op2 >= 0x80 && op2 < 0x90) {
            in.Op = Jcc; in.Reg = op2 & 15; in.Imm = opsize == 4 ? imm(4) : uint32_t(int32_t(int16_t(imm(2))));
        } else if (op2 >= 0x90 && op2 < 0xA0) {
            const uint8_t cc = op2 & 15;
            in.Op = Setcc; in.Size = 1; modrm(); in.Reg = cc;
        } else if (op2 == 0xA0 || op2 == 0xA8) {
            in.Op = PushSeg; in.Reg = op2 == 0xA0 ? 4 : 5;
        } else if (op2 == 0xA1 || op2 == 0xA9) {
            in.Op = PopSeg; in.Reg = op2 == 0xA1 ? 4 : 5;
        } else if (op2 == 0xAF) {
            in.Op = ImulRRm; modrm();
        } else if (op2 == 0xB6 || op2 == 0xB7 || op2 == 0xBE || op2 == 0xBF) {
            in.Op = (op2 & 8) ? MovSx : MovZx; modrm(); in.Sub = (op2 & 1) ? 2 : 1;
        } else {
            ok = false;
        }
    } else {
        ok = false;
    }
    in.Length = uint8_t(p - linear);
    // A rep prefix on anything but the string moves, stores and loads.
    if (rep && in.Op != Movs && in.Op != Stos && in.Op != Lods) ok = false;
    return ok && in.Op != Unknown && p <= MemoryBytes;
}

void FastCpu::Decode(Slot& slot, uint32_t address, uint32_t size) {
    slot.Used = true;
    slot.Decoded.Checked = ~uint64_t(0);
    Block& block = slot.Decoded;
    block.Address = address;
    block.Size = size;
    block.Insns.clear();
    block.Counted = nullptr;
    block.Runs = size > 0 && address + size <= MemoryBytes;
    if (!block.Runs) return;
    block.Bytes.assign(Mem_.Bytes.begin() + address, Mem_.Bytes.begin() + address + size);
    for (uint32_t at = address; block.Runs && at < address + size;) {
        Insn in;
        if (!Decode(at, in)) block.Runs = false;
        block.Insns.push_back(in);
        at += in.Length;
        if (at > address + size || (in.Op == IntN && at != address + size)) block.Runs = false;
    }
}

const FastCpu::Block* FastCpu::BlockAt(uint32_t address, uint64_t codeWrites) {
    Slot& slot = SlotOf(address);
    const Block& block = slot.Decoded;
    if (!slot.Used || block.Address != address || !block.Runs) return nullptr;
    if (block.Checked != codeWrites) {
        if (std::memcmp(block.Bytes.data(), Mem_.Bytes.data() + address, block.Size) != 0) {
            Decode(slot, address, block.Size);
        }
        block.Counted = nullptr;  // the count of these bytes may have been made anew
        block.Checked = codeWrites;
    }
    return block.Runs ? &block : nullptr;
}

FastCpu::Ran FastCpu::Run(const Block& block, Regs& cpu, Bus& bus) const {
    Exec x(cpu, Bytes_, bus);
    uint32_t done = 0;
    for (const Insn& in : block.Insns) {
        const uint32_t next = cpu.Eip + in.Length;
        const int size = in.Size;
        cpu.Eip = next;  // a jump sets it again
        bool port = false;
        switch (in.Op) {
        case AluRmR: {
            const uint32_t r = Arith(in.Sub, x.GetRm(in, size), x.GetReg(in.Reg, size), size, cpu.Flags);
            if (in.Sub != Cmp) x.SetRm(in, size, r);
            break;
        }
        case AluRRm: {
            const uint32_t r = Arith(in.Sub, x.GetReg(in.Reg, size), x.GetRm(in, size), size, cpu.Flags);
            if (in.Sub != Cmp) x.SetReg(in.Reg, size, r);
            break;
        }
        case AluAccImm: {
            const uint32_t r = Arith(in.Sub, x.GetReg(0, size), in.Imm, size, cpu.Flags);
            if (in.Sub != Cmp) x.SetReg(0, size, r);
            break;
        }
        case AluRmImm: {
            const uint32_t r = Arith(in.Sub, x.GetRm(in, size), in.Imm, size, cpu.Flags);
            if (in.Sub != Cmp) x.SetRm(in, size, r);
            break;
        }
        case TestRmR: Arith(And, x.GetRm(in, size), x.GetReg(in.Reg, size), size, cpu.Flags); break;
        case TestAccImm: Arith(And, x.GetReg(0, size), in.Imm, size, cpu.Flags); break;
        case TestRmImm: Arith(And, x.GetRm(in, size), in.Imm, size, cpu.Flags); break;
        case IncReg: x.SetReg(in.Reg, size, IncDec(false, x.GetReg(in.Reg, size), size, cpu.Flags)); break;
        case DecReg: x.SetReg(in.Reg, size, IncDec(true, x.GetReg(in.Reg, size), size, cpu.Flags)); break;
        case IncDecRm: x.SetRm(in, size, IncDec(in.Sub == 1, x.GetRm(in, size), size, cpu.Flags)); break;
        case PushReg: x.Push(x.GetReg(in.Reg, size), size); break;
        case PopReg: {
            const uint32_t v = x.Pop(size);
            x.SetReg(in.Reg, size, v);
            break;
        }
        case PushSeg: x.Push(cpu.S[in.Reg], size); break;
        case PopSeg: cpu.S[in.Reg] = uint16_t(x.Pop(size)); break;
        case PushImm: x.Push(in.Imm, size); break;
        case PushRm: x.Push(x.GetRm(in, size), size); break;
        case PushAll: {
            const uint16_t sp = x.Sp();
            for (int i = 0; i < 8; ++i) {
                const uint16_t at = uint16_t(sp + (i - 8) * size);
                x.Put(x.StackBase() + at, size, x.GetReg(7 - i, size));
            }
            x.SetSp(uint16_t(sp - 8 * size));
            break;
        }
        case PopAll: {
            const uint16_t sp = x.Sp();
            for (int i = 0; i < 8; ++i) {
                if (7 - i == 4) continue;
                const uint16_t at = uint16_t(sp + i * size);
                x.SetReg(7 - i, size, x.Load(x.StackBase() + at, size));
            }
            x.SetSp(uint16_t(sp + 8 * size));
            break;
        }
        case Pushf: x.Push(size == 4 ? cpu.Flags & ~0x30000u : cpu.Flags & 0xFFFF, size); break;
        case Popf: cpu.Flags = LoadFlags(cpu.Flags, x.Pop(size), size); break;
        case Jcc:
            if (Condition(in.Reg, cpu.Flags)) x.Jump(next + in.Imm, size);
            break;
        case JmpRel: x.Jump(next + in.Imm, size); break;
        case CallRel:
            x.Push(next, size);
            x.Jump(next + in.Imm, size);
            break;
        case JmpRm: x.Jump(x.GetRm(in, size), size); break;
        case CallRm: {
            const uint32_t target = x.GetRm(in, size);
            x.Push(next, size);
            x.Jump(target, size);
            break;
        }
        case CallFarRm: {
            const uint32_t ea = x.Ea(in);
            const uint32_t offset = x.Load(ea, size);
            const uint16_t segment = uint16_t(x.Load(ea + uint32_t(size), 2));
            x.Push(cpu.S[1], size);
            x.Push(next, size);
            cpu.S[1] = segment;
            cpu.Eip = offset & Mask(size);
            break;
        }
        case JmpFarRm: {
            const uint32_t ea = x.Ea(in);
            const uint32_t offset = x.Load(ea, size);
            cpu.S[1] = uint16_t(x.Load(ea + uint32_t(size), 2));
            cpu.Eip = offset & Mask(size);
            break;
        }
        case JmpFar:
            cpu.S[1] = in.Imm2;
            cpu.Eip = in.Imm;
            break;
        case CallFar:
            x.Push(cpu.S[1], size);
            x.Push(next, size);
            cpu.S[1] = in.Imm2;
            cpu.Eip = in.Imm;
            break;
        case Ret: x.Jump(x.Pop(size), size); break;

        case Iret: {  // 16 bits only
            const uint32_t ip = x.Pop(2);
            const uint16_t cs = uint16_t(x.Pop(2));
            const uint32_t flags = x.Pop(2);
            cpu.Eip = ip;
            cpu.S[1] = cs;
            cpu.Flags = LoadFlags(cpu.Flags, flags, 2);
            break;
        }
        case Shift: {
            const uint32_t count = in.Imm2 ? cpu.R[1] & 0xFF : in.Imm;
            x.SetRm(in, size, ShiftOp(in.Sub, x.GetRm(in, size), count, size, cpu.Flags));
            break;
        }
        case ImulImm:
        case ImulRRm: {
            const int64_t a = SignExtend(x.GetRm(in, size), size);
            const int64_t b = in.Op == ImulImm ? SignExtend(in.Imm, size) : SignExtend(x.GetReg(in.Reg, size), size);
            const int64_t full = a * b;
            const uint32_t low = uint32_t(full) & Mask(size);
            ProductFlags(low, SignExtend(low, size) != full, size, cpu.Flags);
            x.SetReg(in.Reg, size, low);
            break;
        }
        case NotRm: x.SetRm(in, size, ~x.GetRm(in, size)); break;
        case NegRm: x.SetRm(in, size, Arith(Sub, 0, x.GetRm(in, size), size, cpu.Flags)); break;
        case MulRm: {
            const uint64_t full = uint64_t(x.GetRm(in, size)) * x.GetReg(0, size);
            const uint32_t low = uint32_t(full) & Mask(size), high = uint32_t(full >> (8 * size)) & Mask(size);
            if (size == 1) {
                x.SetReg(0, 2, uint32_t(full) & 0xFFFF);
            } else {
                x.SetReg(0, size, low);
                x.SetReg(2, size, high);
            }
            ProductFlags(low, high != 0, size, cpu.Flags);
            break;
        }
        case Cbw: x.SetReg(0, size, uint32_t(SignExtend(x.GetReg(0, size / 2), size / 2))); break;
        case Cwd: x.SetReg(2, size, SignExtend(x.GetReg(0, size), size) < 0 ? 0xFFFFFFFFu : 0); break;
        case Movs:
        case Stos:
        case Lods: {
            // With rep, one element a pass: the emulator runs the
            // instruction again as a block of its own until the count is
            // used up, and once more to find it so.
            const int counter = in.Address32 ? 4 : 2;
            if (in.Reg && x.GetReg(1, counter) == 0) break;
            const int step = (cpu.Flags & DF) ? -size : size;
            const uint32_t si = x.GetReg(6, counter), di = x.GetReg(7, counter);
            const uint32_t source = (uint32_t(cpu.S[in.Segment]) << 4) + si;
            const uint32_t target = (uint32_t(cpu.S[0]) << 4) + di;
            if (in.Op == Movs) x.Put(target, size, x.Load(source, size));
            if (in.Op == Stos) x.Put(target, size, x.GetReg(0, size));
            if (in.Op == Lods) x.SetReg(0, size, x.Load(source, size));
            if (in.Op != Stos) x.SetReg(6, counter, si + uint32_t(step));
            if (in.Op != Lods) x.SetReg(7, counter, di + uint32_t(step));
            if (in.Reg) {
                x.SetReg(1, counter, x.GetReg(1, counter) - 1);
                cpu.Eip = next - in.Length;
            }
            break;
        }
        case Loop:
        case Jcxz: {
            const int counter = in.Address32 ? 4 : 2;
            uint32_t c = x.GetReg(1, counter);
            if (in.Op == Loop) x.SetReg(1, counter, --c);
            if ((in.Op == Loop) == (c != 0)) x.Jump(next + in.Imm, size);
            break;
        }
        case Xchg: {
            // The address before the register changes: it may be part of it.
            const uint32_t b = x.GetReg(in.Reg, size);
            if (in.Mem) {
                const uint32_t ea = x.Ea(in);
                x.SetReg(in.Reg, size, x.Load(ea, size));
                x.Put(ea, size, b);
            } else {
                x.SetReg(in.Reg, size, x.GetReg(in.Rm, size));
                x.SetReg(in.Rm, size, b);
            }
            break;
        }
        case MovRmR: x.SetRm(in, size, x.GetReg(in.Reg, size)); break;
        case MovRRm: x.SetReg(in.Reg, size, x.GetRm(in, size)); break;
        case MovRmSeg:
            if (in.Mem) x.Put(x.Ea(in), 2, cpu.S[in.Reg]);
            else x.SetReg(in.Rm, size, cpu.S[in.Reg]);
            break;
        case MovSegRm: cpu.S[in.Reg] = uint16_t(x.GetRm(in, 2)); break;
        case Lea: x.SetReg(in.Reg, size, x.Offset(in)); break;
        case MovAccMoffs: x.SetReg(0, size, x.Load(x.Ea(in), size)); break;
        case MovMoffsAcc: x.Put(x.Ea(in), size, x.GetReg(0, size)); break;
        case MovRegImm: x.SetReg(in.Reg, size, in.Imm); break;
        case MovRmImm: x.SetRm(in, size, in.Imm); break;
        case MovZx: x.SetReg(in.Reg, size, x.GetRm(in, in.Sub)); break;
        case MovSx: {
            const uint32_t v = x.GetRm(in, in.Sub);
            x.SetReg(in.Reg, size, in.Sub == 1 ? uint32_t(int32_t(int8_t(v))) : uint32_t(int32_t(int16_t(v))));
            break;
        }
        case Setcc: x.SetRm(in, 1, Condition(in.Reg, cpu.Flags) ? 1 : 0); break;
        case Cli: cpu.Flags &= ~IF; break;
        case Sti: cpu.Flags |= IF; break;
        case Cld: cpu.Flags &= ~DF; break;
        case Std: cpu.Flags |= DF; break;
        case Nop: break;
        case InImm:
        case InDx:
        case OutImm:
        case OutDx: port = true; break;
        case IntN:
            // The last instruction of its block: the hook takes the
            // registers from here and leaves them where the CPU goes on.
            cpu.Eip = next - in.Length;
            return {done + 1, int(in.Imm)};
        default: x.Bad = true; break;
        }
        if (port) {
            // Nothing of the instruction is in doubt: the access itself is the last thing it does.
            const uint16_t number = uint16_t(in.Op == InImm || in.Op == OutImm ? in.Imm : cpu.R[2] & 0xFFFF);
            if (in.Op == InImm || in.Op == InDx) x.SetReg(0, size, bus.In(number, size));
            else bus.Out(number, size, x.GetReg(0, size));
            ++done;
            if (bus.Stopped()) break;
            continue;
        }
        if (!x.Commit()) break;
        ++done;
    }
    return {done, -1};
}

}  // namespace Bench
