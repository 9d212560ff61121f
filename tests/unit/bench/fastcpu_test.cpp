// The small CPU against the emulator: a block the bench runs on FastCpu must
// come out exactly as the emulator would have left it. Each snippet runs on
// both from the same registers and memory, over a spread of start values at
// the edges of 8, 16 and 32 bits; every register (all of EFLAGS), every byte
// written, and the reads, writes and port accesses the emulator's hooks see
// (which the bench acts on) must agree.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/fastcpu.hpp"

using namespace Bench;

namespace {

using Regs = FastCpu::Regs;

constexpr uint16_t CodeSegment = 0x0800, CodeOffset = 0x0100;
constexpr uint32_t CodeAt = 0x8100;
// ES CS SS DS FS GS: apart from each other and from the code, each with all
// of its 64 KiB inside the megabyte.
constexpr uint16_t Segments[6] = {0x2000, CodeSegment, 0x3000, 0x1000, 0x4000, 0x5000};

// The sixteen registers compared, in FastCpu's order of R and S.
constexpr const char* Names[16] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI",
                                   "EIP", "EFLAGS", "ES", "CS", "SS", "DS", "FS", "GS"};
constexpr int UcIds[16] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                           UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI,
                           UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_ES, UC_X86_REG_CS,
                           UC_X86_REG_SS, UC_X86_REG_DS, UC_X86_REG_FS, UC_X86_REG_GS};
uint32_t Get(const Regs& r, int i) { return i < 8 ? r.R[i] : i == 8 ? r.Eip : i == 9 ? r.Flags : r.S[i - 10]; }
void Set(Regs& r, int i, uint32_t v) {
    if (i < 8) r.R[i] = v;
    else if (i == 8) r.Eip = v;
    else if (i == 9) r.Flags = v;
    else r.S[i - 10] = uint16_t(v);
}

std::string Hex(uint32_t v, int digits = 8) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, v);
    return text;
}

std::string Show(const Regs& r) {
    std::string s;
    for (int i = 0; i < 16; ++i) s += std::string(i ? " " : "") + Names[i] + "=" + Hex(Get(r, i), i < 10 ? 8 : 4);
    return s;
}

// The flags two values of EFLAGS differ in, by name.
std::string FlagNames(uint32_t bits) {
    static const char* const names[22] = {"CF", "bit1", "PF", "bit3", "AF", "bit5", "ZF", "SF", "TF", "IF", "DF",
                                          "OF", "IOPL0", "IOPL1", "NT", "bit15", "RF", "VM", "AC", "VIF", "VIP", "ID"};
    std::string s;
    for (int b = 0; b < 32; ++b)
        if (bits >> b & 1) s += std::string(s.empty() ? "" : " ") + (b < 22 ? names[b] : "bit" + std::to_string(b));
    return s;
}

// The edges of each operand size, and a few values from a fixed seed.
const std::vector<uint32_t>& Values() {
    static const std::vector<uint32_t> values = [] {
        std::vector<uint32_t> v = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
        std::mt19937 random(20240611);
        for (int i = 0; i < 3; ++i) v.push_back(uint32_t(random()));
        return v;
    }();
    return values;
}

// How a snippet's start registers are spread.
enum class Spread {
    Rotate,  // each value through each register
    Pairs,   // every value in EAX against every value in EBX
    Counts,  // every value in EAX shifted by CL of 0, 1, 7, 8, 15, 16, 31, 32
    Flags,   // every combination of OF SF ZF AF PF CF, with DF, IF, IOPL and NT
};

constexpr uint32_t CF = 0x1, PF = 0x4, AF = 0x10, ZF = 0x40, SF = 0x80, IF = 0x200, DF = 0x400, OF = 0x800;
// No flag set, and every arithmetic flag with IF and DF: CF and DF each both ways.
constexpr uint32_t Plain = 0x0002, Busy = 0x0002 | OF | DF | IF | SF | ZF | AF | PF | CF;

std::vector<Regs> Starts(Spread spread) {
    const std::vector<uint32_t>& v = Values();
    const size_t n = v.size();
    auto base = [&](size_t i, uint32_t flags) {
        Regs r{};
        for (int k = 0; k < 8; ++k) r.R[k] = v[(i + 5 * k) % n];
        for (int s = 0; s < 6; ++s) r.S[s] = Segments[s];
        r.Eip = CodeOffset;
        r.Flags = flags;
        return r;
    };
    std::vector<Regs> starts;
    switch (spread) {
    case Spread::Rotate:
        for (size_t i = 0; i < n; ++i)
            for (uint32_t flags : {Plain, Busy}) starts.push_back(base(i, flags));
        break;
    case Spread::Pairs:
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b)
                for (uint32_t flags : {Plain, Busy}) {
                    Regs r = base(a + b, flags);
                    r.R[0] = v[a];
                    r.R[3] = v[b];
                    starts.push_back(r);
                }
        break;
    case Spread::Counts:
        for (uint32_t count : {0, 1, 7, 8, 15, 16, 31, 32})
            for (size_t a = 0; a < n; ++a)
                for (uint32_t flags : {Plain, Busy}) {
                    Regs r = base(a + count, flags);
                    r.R[0] = v[a];
                    r.R[1] = (r.R[1] & ~0xFFu) | count;
                    starts.push_back(r);
                }
        break;
    case Spread::Flags: {
        const uint32_t bits[6] = {CF, PF, AF, ZF, SF, OF};
        const uint32_t extra[6] = {0, DF, IF, IF | DF, 0x3000, 0x4000 | IF};
        for (uint32_t m = 0; m < 64; ++m) {
            uint32_t flags = 0x0002 | extra[m % 6];
            for (int b = 0; b < 6; ++b)
                if (m >> b & 1) flags |= bits[b];
            starts.push_back(base(m, flags));
        }
        break;
    }
    }
    return starts;
}

// 32-bit addressing in real mode reaches past 64 KiB: small offsets keep
// every operand inside the megabyte.
void SmallOffsets(Regs& r) {
    for (uint32_t& x : r.R) x = 0x100 + (x & 0xFFFF);
}
// A string operation with 32-bit addressing: ESI and EDI about 10000h,
// where stepping them with 16 bits would wrap.
void AboutA64KiB(Regs& r) {
    r.R[6] = 0xFFF8 + (r.R[6] & 0xF);
    r.R[7] = 0xFFF8 + (r.R[7] & 0xF);
}
// A whole rep run: a few elements.
void FewElements(Regs& r) { r.R[1] &= 0xFFFF0007u; }
void AboutA64KiBFewElements(Regs& r) {
    AboutA64KiB(r);
    r.R[1] &= 7;
}
// A 32-bit jump or call to EBX stays inside the code segment.
void NearEbx(Regs& r) { r.R[3] &= 0xFFFF; }
// A far pointer the snippet writes at [bx+si] is the one it calls through:
// its segment word does not wrap round the 64 KiB.
void PointerInReach(Regs& r) {
    r.R[3] &= 0x3FFF;
    r.R[6] &= 0x3FFF;
}

struct Snippet {
    std::string Name;
    std::vector<uint8_t> Code;
    Spread Starts = Spread::Rotate;
    void (*Fix)(Regs&) = nullptr;  // applied to each start
    bool Whole = false;  // a rep run until it leaves the instruction; else one pass of the block
};

struct Access {
    char Kind;  // R W (memory), I O (ports)
    uint32_t Where;
    int Size;
    uint32_t Value;  // none for a memory read (the emulator's hook does not give it)
    bool operator==(const Access&) const = default;
};
std::string Show(const Access& a) {
    return std::string(1, a.Kind) + " " + Hex(a.Where, 5) + "/" + std::to_string(a.Size) + "=" + Hex(a.Value);
}
uint32_t SizeMask(int size) { return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }
uint32_t PortValue(uint32_t port) { return (port * 0x9E3779B1u) ^ 0xA5C3E10Fu; }

// The same snippets on the emulator and on FastCpu, side by side.
class Differ : private FastCpu::Bus {
public:
    Differ() : Image_(MemoryBytes), Start_(MemoryBytes), Emulated_(MemoryBytes) {
        std::mt19937 random(7);
        for (uint8_t& b : Image_) b = uint8_t(random());
        EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &Uc_), UC_ERR_OK);
        EXPECT_EQ(uc_mem_map_ptr(Uc_, 0, MemoryBytes, UC_PROT_ALL, Emulated_.data()), UC_ERR_OK);
        uc_hook hook;
        uc_hook_add(Uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(OnCode), this, 1, 0);
        uc_hook_add(Uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(OnMemory), this, 1, 0);
        uc_hook_add(Uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnIn), this, 1, 0, UC_X86_INS_IN);
        uc_hook_add(Uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnOut), this, 1, 0, UC_X86_INS_OUT);
    }
    ~Differ() { uc_close(Uc_); }
    Differ(const Differ&) = delete;
    Differ& operator=(const Differ&) = delete;

    // Every start of the snippet on both: one failure for each of the first
    // few starts that disagree, and how many did.
    void Check(const Snippet& s) {
        std::string bytes;
        for (uint8_t b : s.Code) bytes += (bytes.empty() ? "" : " ") + Hex(b, 2);
        const std::string what = "snippet \"" + s.Name + "\" [" + bytes + "]";
        Start_ = Image_;
        std::memcpy(Start_.data() + CodeAt, s.Code.data(), s.Code.size());
        // In place: the emulator has these very bytes mapped.
        std::memcpy(Emulated_.data(), Start_.data(), MemoryBytes);
        std::memcpy(Fast_.Bytes.data(), Start_.data(), MemoryBytes);
        uc_ctl_remove_cache(Uc_, 0, MemoryBytes);
        Cpu_.Forget();
        Cpu_.Learn(CodeAt, uint32_t(s.Code.size()));
        const FastCpu::Block* block = Cpu_.BlockAt(CodeAt, 0);
        if (!block) {
            ADD_FAILURE() << what << ": FastCpu does not run it";
            return;
        }
        int failed = 0, runs = 0;
        for (Regs start : Starts(s.Starts)) {
            if (s.Fix) s.Fix(start);
            ++runs;
            const std::string difference = Run(s, *block, start);
            if (difference.empty()) continue;
            if (++failed <= 3) ADD_FAILURE() << what << "\n  start " << Show(start) << "\n  " << difference;
        }
        if (failed > 3) ADD_FAILURE() << what << ": " << failed << " of " << runs << " starts differ";
        if (Emulated_ != Start_ || Fast_.Bytes != Start_) {
            ADD_FAILURE() << what << ": memory changed where no store was seen";
        }
    }

private:
    // Empty when both agree; else the first thing that differs.
    std::string Run(const Snippet& s, const FastCpu::Block& block, const Regs& start) {
        const uint32_t end = CodeAt + uint32_t(s.Code.size());
        // The segments first and EIP last: uc_emu_start sets IP from CS and
        // the linear address, but keeps EIP's high word.
        for (int i : {10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 9, 8}) {
            const uint32_t value = Get(start, i);
            uc_reg_write(Uc_, UcIds[i], &value);
        }
        const Regs taken = ReadEmulator();
        for (int i = 0; i < 16; ++i)
            if (Get(taken, i) != Get(start, i))
                return std::string("the emulator does not take the start: ") + Names[i] + "=" + Hex(Get(taken, i));

        // The emulator: up to the end of the snippet, or to the first
        // instruction after the block's (a jump went elsewhere; a rep went
        // round again).
        Log_.clear();
        Limit_ = s.Whole ? 100000 : uint32_t(block.Insns.size());
        Executed_ = 0;
        StoppedAt_ = -1;
        CrossedReads_ = 0;
        const uc_err error = uc_emu_start(Uc_, CodeAt, end, 0, 0);
        Regs emulated = ReadEmulator();
        // Stopped from its code hook, the emulator leaves EIP holding the
        // linear address of the instruction it stopped at.
        if (StoppedAt_ >= 0) emulated.Eip = uint32_t(StoppedAt_) - (uint32_t(emulated.S[1]) << 4);
        std::vector<Access> emulatedLog = std::move(Log_);

        Log_.clear();
        Unmapped_ = false;
        Regs fast = start;
        FastCpu::Ran ran = Cpu_.Run(block, fast, *this);
        for (int passes = 1; s.Whole && ran.Done == block.Insns.size() && fast.Eip == CodeOffset &&
                             fast.S[1] == CodeSegment && passes < 100000;
             ++passes)
            ran = Cpu_.Run(block, fast, *this);
        std::vector<Access> fastLog = std::move(Log_);

        std::string difference;
        if (error != UC_ERR_OK) difference = std::string("the emulator failed: ") + uc_strerror(error);
        else if (Unmapped_) difference = "FastCpu went beyond the megabyte";
        else if (ran.Done != block.Insns.size() || ran.Interrupt >= 0)
            difference = "FastCpu ran " + std::to_string(ran.Done) + " of " + std::to_string(block.Insns.size()) +
                         " instructions";
        for (int i = 0; i < 16 && difference.empty(); ++i) {
            const uint32_t u = Get(emulated, i), f = Get(fast, i);
            if (u == f) continue;
            difference = std::string(Names[i]) + ": emulator " + Hex(u) + ", FastCpu " + Hex(f);
            if (i == 9) difference += " (" + FlagNames(u ^ f) + ")";
        }
        for (size_t i = 0; difference.empty() && i < std::max(emulatedLog.size(), fastLog.size()); ++i) {
            if (i < emulatedLog.size() && i < fastLog.size() && emulatedLog[i] == fastLog[i]) continue;
            difference = "access " + std::to_string(i) + ": emulator " +
                         (i < emulatedLog.size() ? Show(emulatedLog[i]) : "none") + ", FastCpu " +
                         (i < fastLog.size() ? Show(fastLog[i]) : "none");
        }
        // The bytes either one wrote: compared, then put back for the next start.
        for (const std::vector<Access>* log : {&emulatedLog, &fastLog})
            for (const Access& a : *log) {
                if (a.Kind != 'W') continue;
                for (uint32_t at = a.Where; at < a.Where + uint32_t(a.Size) && at < MemoryBytes; ++at) {
                    if (difference.empty() && Emulated_[at] != Fast_.Bytes[at])
                        difference = "byte " + Hex(at, 5) + ": emulator " + Hex(Emulated_[at], 2) + ", FastCpu " +
                                     Hex(Fast_.Bytes[at], 2);
                    Emulated_[at] = Fast_.Bytes[at] = Start_[at];
                }
            }
        return difference;
    }

    Regs ReadEmulator() {
        Regs r{};
        for (int i = 0; i < 16; ++i) {
            uint32_t value = 0;  // a segment comes back in two bytes
            uc_reg_read(Uc_, UcIds[i], &value);
            Set(r, i, value);
        }
        return r;
    }

    static Differ& Of(void* user) { return *static_cast<Differ*>(user); }
    static void OnCode(uc_engine* uc, uint64_t address, uint32_t, void* user) {
        Differ& d = Of(user);
        if (++d.Executed_ <= d.Limit_) return;
        d.StoppedAt_ = int64_t(address);
        uc_emu_stop(uc);
    }
    static void OnMemory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* user) {
        Differ& d = Of(user);
        if (type == UC_MEM_WRITE) {
            d.Log_.push_back({'W', uint32_t(address), size, uint32_t(value) & SizeMask(size)});
            return;
        }
        // A read across a page comes once whole, then once for each
        // page's aligned part: the whole is the access the program made.
        if (d.CrossedReads_ > 0) {
            --d.CrossedReads_;
            return;
        }
        if ((address & 0xFFF) + uint64_t(size) > 0x1000) d.CrossedReads_ = 2;
        d.Log_.push_back({'R', uint32_t(address), size, 0});
    }
    static uint32_t OnIn(uc_engine*, uint32_t port, int size, void* user) {
        Of(user).Log_.push_back({'I', port, size, PortValue(port) & SizeMask(size)});
        return PortValue(port);
    }
    static void OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
        Of(user).Log_.push_back({'O', port, size, value & SizeMask(size)});
    }

    // FastCpu's bus.
    void Store(uint32_t linear, int size, uint32_t value) override {
        Log_.push_back({'W', linear, size, value & SizeMask(size)});
    }
    void Unmapped(bool, uint32_t, int) override { Unmapped_ = true; }
    void Load(uint32_t linear, int size) override { Log_.push_back({'R', linear, size, 0}); }
    uint32_t In(uint16_t port, int size) override {
        Log_.push_back({'I', port, size, PortValue(port) & SizeMask(size)});
        return PortValue(port);
    }
    void Out(uint16_t port, int size, uint32_t value) override {
        Log_.push_back({'O', port, size, value & SizeMask(size)});
    }
    bool Stopped() override { return false; }

    std::vector<uint8_t> Image_;  // the random megabyte every snippet starts from
    std::vector<uint8_t> Start_;  // with the snippet's code in it
    std::vector<uint8_t> Emulated_;
    Memory Fast_;
    FastCpu Cpu_{Fast_};
    uc_engine* Uc_ = nullptr;
    std::vector<Access> Log_;
    uint32_t Limit_ = 0, Executed_ = 0;
    int64_t StoppedAt_ = -1;
    int CrossedReads_ = 0;
    bool Unmapped_ = false;
};

void CheckAll(const std::vector<Snippet>& snippets) {
    Differ differ;
    for (const Snippet& s : snippets) differ.Check(s);
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The ModRM byte at 'at' with 'reg' in its reg field.
std::vector<uint8_t> WithReg(std::vector<uint8_t> code, size_t at, uint8_t reg) {
    code[at] |= uint8_t(reg << 3);
    return code;
}

TEST(FastCpu, ArithmeticMatchesTheEmulator) {
    std::vector<Snippet> snippets;
    // The group 00-3F and 80/81/83; Op is the byte that takes the
    // operation in its bits 3-5 (the opcode, or ModRM's reg field).
    static const char* const alu[8] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
    const struct {
        const char* Operands;
        std::vector<uint8_t> Code;
        size_t Op;
    } forms[] = {
        {"al,bl", {0x00, 0xD8}, 0},
        {"ah,bh", {0x00, 0xFC}, 0},
        {"bh,al", {0x02, 0xF8}, 0},
        {"ax,bx", {0x01, 0xD8}, 0},
        {"bx,ax", {0x03, 0xD8}, 0},
        {"eax,ebx", {0x66, 0x01, 0xD8}, 1},
        {"al,1", {0x04, 0x01}, 0},
        {"ax,7FFFh", {0x05, 0xFF, 0x7F}, 0},
        {"eax,80000000h", {0x66, 0x05, 0x00, 0x00, 0x00, 0x80}, 1},
        {"ah,80h", {0x80, 0xC4, 0x80}, 1},
        {"bx,8000h", {0x81, 0xC3, 0x00, 0x80}, 1},
        {"bx,-1", {0x83, 0xC3, 0xFF}, 1},
        {"ebx,-128", {0x66, 0x83, 0xC3, 0x80}, 2},
        {"ebx,7FFFFFFFh", {0x66, 0x81, 0xC3, 0xFF, 0xFF, 0xFF, 0x7F}, 2},
        {"[bx],al", {0x00, 0x07}, 0},
        {"ax,[bx]", {0x03, 0x07}, 0},
        {"[bx+si],eax", {0x66, 0x01, 0x00}, 1},
        {"word [bp+2],-128", {0x83, 0x46, 0x02, 0x80}, 1},
    };
    for (uint8_t op = 0; op < 8; ++op)
        for (const auto& form : forms) {
            Snippet s{std::string(alu[op]) + " " + form.Operands, form.Code, Spread::Pairs};
            s.Code[form.Op] |= uint8_t(op << 3);
            snippets.push_back(s);
        }
    const std::vector<Snippet> others = {
        {"test al,bl", {0x84, 0xD8}},         {"test ax,bx", {0x85, 0xD8}},
        {"test eax,ebx", {0x66, 0x85, 0xD8}}, {"test [bx],ah", {0x84, 0x27}},
        {"test al,80h", {0xA8, 0x80}},        {"test ax,8001h", {0xA9, 0x01, 0x80}},
        {"test eax,80000000h", {0x66, 0xA9, 0x00, 0x00, 0x00, 0x80}},
        {"test bh,81h", {0xF6, 0xC7, 0x81}},  {"test word [bx],8000h", {0xF7, 0x07, 0x00, 0x80}},
        {"test ebx,7FFFFFFFh", {0x66, 0xF7, 0xC3, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"inc ax", {0x40}},                   {"dec bx", {0x4B}},
        {"inc eax", {0x66, 0x40}},            {"dec ebx", {0x66, 0x4B}},
        {"inc al", {0xFE, 0xC0}},             {"dec ah", {0xFE, 0xCC}},
        {"inc bx (FF)", {0xFF, 0xC3}},        {"inc word [bx]", {0xFF, 0x07}},
        {"dec byte [bx]", {0xFE, 0x0F}},      {"dec dword [bx]", {0x66, 0xFF, 0x0F}},
        {"neg al", {0xF6, 0xD8}},             {"neg bx", {0xF7, 0xDB}},
        {"neg eax", {0x66, 0xF7, 0xD8}},      {"neg byte [bx]", {0xF6, 0x1F}},
        {"not ah", {0xF6, 0xD4}},             {"not ax", {0xF7, 0xD0}},
        {"not dword [bx]", {0x66, 0xF7, 0x17}},
        {"mul bl", {0xF6, 0xE3}},             {"mul bh", {0xF6, 0xE7}},
        {"mul bx", {0xF7, 0xE3}},             {"mul ebx", {0x66, 0xF7, 0xE3}},
        {"mul byte [bx]", {0xF6, 0x27}},      {"mul dword [bx]", {0x66, 0xF7, 0x27}},
        {"imul ax,bx", {0x0F, 0xAF, 0xC3}},   {"imul eax,ebx", {0x66, 0x0F, 0xAF, 0xC3}},
        {"imul ax,bx,3", {0x6B, 0xC3, 0x03}}, {"imul ax,bx,-128", {0x6B, 0xC3, 0x80}},
        {"imul ax,bx,7FFFh", {0x69, 0xC3, 0xFF, 0x7F}},
        {"imul eax,ebx,-1", {0x66, 0x6B, 0xC3, 0xFF}},
        {"imul eax,ebx,10000h", {0x66, 0x69, 0xC3, 0x00, 0x00, 0x01, 0x00}},
        {"imul ax,[bx]", {0x0F, 0xAF, 0x07}}, {"imul ax,[bx],7Fh", {0x6B, 0x07, 0x7F}},
        {"cbw", {0x98}},                      {"cwde", {0x66, 0x98}},
        {"cwd", {0x99}},                      {"cdq", {0x66, 0x99}},
    };
    for (Snippet s : others) {
        s.Starts = Spread::Pairs;
        snippets.push_back(s);
    }
    CheckAll(snippets);
}

TEST(FastCpu, ShiftsMatchTheEmulator) {
    std::vector<Snippet> snippets;
    const struct {
        const char* Name;
        uint8_t Reg;
    } kinds[] = {{"shl", 4}, {"shr", 5}, {"sar", 7}};
    // The operand, with the byte form's opcode (C0; the others follow it).
    const struct {
        const char* Name;
        std::vector<uint8_t> Prefix;
        uint8_t Op, Modrm;
    } operands[] = {{"al", {}, 0xC0, 0xC0},         {"ah", {}, 0xC0, 0xC4},          {"ax", {}, 0xC1, 0xC0},
                    {"eax", {0x66}, 0xC1, 0xC0},    {"byte [bx]", {}, 0xC0, 0x07},   {"word [bx]", {}, 0xC1, 0x07},
                    {"dword [bp+si]", {0x66}, 0xC1, 0x02}};
    for (const auto& k : kinds)
        for (const auto& o : operands) {
            const uint8_t modrm = uint8_t(o.Modrm | k.Reg << 3), wide = o.Op & 1;
            const std::string name = std::string(k.Name) + " " + o.Name;
            for (uint8_t count : {0, 1, 7, 8, 15, 16, 31, 32})
                snippets.push_back({name + "," + std::to_string(count), Cat(o.Prefix, {o.Op, modrm, count})});
            snippets.push_back({name + ",1 (D0)", Cat(o.Prefix, {uint8_t(0xD0 | wide), modrm})});
            // A memory operand by CL is the emulator's (see Refuses).
            if ((modrm & 0xC0) == 0xC0) {
                snippets.push_back({name + ",cl", Cat(o.Prefix, {uint8_t(0xD2 | wide), modrm}), Spread::Counts});
            }
        }
    snippets.push_back({"shl ax,1 (the /6 form)", {0xD1, 0xF0}});
    snippets.push_back({"shl bh,cl (the /6 form)", {0xD2, 0xF7}, Spread::Counts});
    CheckAll(snippets);
}

TEST(FastCpu, ConditionsAndJumpsMatchTheEmulator) {
    std::vector<Snippet> snippets;
    static const char* const cc[16] = {"o", "no", "b", "ae", "e", "ne", "be", "a",
                                       "s", "ns", "p", "np", "l", "ge", "le", "g"};
    for (uint8_t c = 0; c < 16; ++c) {
        const std::string n = cc[c];
        snippets.push_back({"set" + n + " al", {0x0F, uint8_t(0x90 + c), 0xC0}, Spread::Flags});
        snippets.push_back({"set" + n + " byte [bx+di]", {0x0F, uint8_t(0x90 + c), 0x01}, Spread::Flags});
        snippets.push_back({"j" + n + " short back", {uint8_t(0x70 + c), 0xF0}, Spread::Flags});
        snippets.push_back({"j" + n + " near", {0x0F, uint8_t(0x80 + c), 0x34, 0x12}, Spread::Flags});
        snippets.push_back({"j" + n + " near, 32-bit", {0x66, 0x0F, uint8_t(0x80 + c), 0x00, 0x10, 0x00, 0x00},
                            Spread::Flags});
    }
    const std::vector<Snippet> others = {
        {"cmp al,bl; jl", {0x38, 0xD8, 0x7C, 0x10}, Spread::Pairs},
        {"cmp eax,ebx; setbe al", {0x66, 0x39, 0xD8, 0x0F, 0x96, 0xC0}, Spread::Pairs},
        {"loop", {0xE2, 0xF0}},
        {"loop, ECX", {0x67, 0xE2, 0xF0}},
        {"loop, 32-bit target", {0x66, 0xE2, 0x10}},
        {"jcxz", {0xE3, 0x10}},
        {"jecxz", {0x67, 0xE3, 0x10}},
        {"jmp short back", {0xEB, 0x80}},
        {"jmp near back", {0xE9, 0x00, 0xFF}},
        {"jmp near, round 64 KiB", {0xE9, 0x00, 0xFE}},
        {"jmp bx", {0xFF, 0xE3}},
        {"jmp [bx]", {0xFF, 0x27}},
        {"jmp ebx", {0x66, 0xFF, 0xE3}, Spread::Rotate, NearEbx},
        {"call near", {0xE8, 0x34, 0x12}},
        {"call near, 32-bit", {0x66, 0xE8, 0x00, 0x10, 0x00, 0x00}},
        {"call bx", {0xFF, 0xD3}},
        {"call [bp+si]", {0xFF, 0x12}},
        {"call ebx", {0x66, 0xFF, 0xD3}, Spread::Rotate, NearEbx},
        {"ret", {0xC3}},
        {"push 5678h; ret 32-bit", {0x66, 0x68, 0x78, 0x56, 0x00, 0x00, 0x66, 0xC3}},
        {"call far [200h]",
         {0xC7, 0x06, 0x00, 0x02, 0x78, 0x56, 0xC7, 0x06, 0x02, 0x02, 0x34, 0x12, 0xFF, 0x1E, 0x00, 0x02}},
        {"call far [bx+si], 32-bit",
         {0x66, 0xC7, 0x00, 0x78, 0x56, 0x00, 0x00, 0xC7, 0x40, 0x04, 0x34, 0x12, 0x66, 0xFF, 0x18}, Spread::Rotate,
         PointerInReach},
        {"jmp far [200h]",
         {0xC7, 0x06, 0x00, 0x02, 0x78, 0x56, 0xC7, 0x06, 0x02, 0x02, 0x34, 0x12, 0xFF, 0x2E, 0x00, 0x02}},
        {"jmp far 1234h:5678h", {0xEA, 0x78, 0x56, 0x34, 0x12}},
        {"call far 1234h:5678h", {0x9A, 0x78, 0x56, 0x34, 0x12}},
    };
    snippets.insert(snippets.end(), others.begin(), others.end());
    CheckAll(snippets);
}

TEST(FastCpu, MovesAndAddressingMatchTheEmulator) {
    std::vector<Snippet> snippets;
    // All eight 16-bit r/m forms with each displacement, read and written.
    static const char* const rm16[8] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};
    for (uint8_t mod = 0; mod < 3; ++mod)
        for (uint8_t rm = 0; rm < 8; ++rm) {
            std::vector<uint8_t> tail = {uint8_t(mod << 6 | rm)};
            std::string where = rm16[rm];
            if (mod == 1) tail.push_back(0x80), where += "-80h";
            if (mod == 2) tail.insert(tail.end(), {0x01, 0x80}), where += "+8001h";
            if (mod == 0 && rm == 6) tail.insert(tail.end(), {0x34, 0x12}), where = "1234h";
            snippets.push_back({"mov ax,[" + where + "]", Cat({0x8B}, tail)});
            snippets.push_back({"add [" + where + "],ax", Cat({0x01}, tail)});
        }
    // Segment overrides, BP's SS among them.
    static const char* const seg[6] = {"es", "cs", "ss", "ds", "fs", "gs"};
    const struct {
        const char* Where;
        std::vector<uint8_t> Tail;
    } overridden[] = {{"bx+si", {0x00}}, {"bp+di+7Fh", {0x43, 0x7F}}, {"bp+2", {0x46, 0x02}}, {"0FFFFh", {0x06, 0xFF, 0xFF}}};
    for (uint8_t s = 0; s < 6; ++s)
        for (const auto& o : overridden) {
            const uint8_t prefix = uint8_t(s < 4 ? 0x26 + 8 * s : 0x60 + s);
            const std::string at = std::string("[") + seg[s] + ":" + o.Where + "]";
            snippets.push_back({"mov ax," + at, Cat({prefix, 0x8B}, o.Tail)});
            if (s != 1) snippets.push_back({"mov " + at + ",eax", Cat({prefix, 0x66, 0x89}, o.Tail)});
        }
    // 32-bit addressing: SIB, scales, no base, no index, disp8 and disp32.
    const struct {
        const char* Where;
        std::vector<uint8_t> Tail;
    } forms32[] = {
        {"eax", {0x00}},
        {"esp", {0x04, 0x24}},
        {"esp-4", {0x44, 0x24, 0xFC}},
        {"ebp-80h", {0x45, 0x80}},
        {"esi", {0x06}},
        {"edi+7Fh", {0x47, 0x7F}},
        {"1234h (disp32)", {0x05, 0x34, 0x12, 0x00, 0x00}},
        {"eax+ebx*2+10h", {0x44, 0x58, 0x10}},
        {"eax+ebx*4", {0x04, 0x98}},
        {"eax+ecx*8", {0x04, 0xC8}},
        {"esp+ebp*2+8", {0x44, 0x6C, 0x08}},
        {"1234h (SIB, no base, no index)", {0x04, 0x25, 0x34, 0x12, 0x00, 0x00}},
        {"ecx*4+400h (no base)", {0x04, 0x8D, 0x00, 0x04, 0x00, 0x00}},
        {"ebp+10000h", {0x85, 0x00, 0x00, 0x01, 0x00}},
        {"edi+esi*8+1000h", {0x84, 0xF7, 0x00, 0x10, 0x00, 0x00}},
    };
    for (const auto& f : forms32) {
        const std::string at = std::string("[") + f.Where + "]";
        snippets.push_back({"mov ax," + at, Cat({0x67, 0x8B}, f.Tail), Spread::Rotate, SmallOffsets});
        snippets.push_back({"add " + at + ",eax", Cat({0x67, 0x66, 0x01}, f.Tail), Spread::Rotate, SmallOffsets});
        snippets.push_back({"mov bl,[gs:" + std::string(f.Where) + "]", WithReg(Cat({0x65, 0x67, 0x8A}, f.Tail), 3, 3),
                            Spread::Rotate, SmallOffsets});
        // No operand is read: lea takes any register values.
        snippets.push_back({"lea eax," + at, Cat({0x66, 0x67, 0x8D}, f.Tail)});
        snippets.push_back({"lea bx," + at, WithReg(Cat({0x67, 0x8D}, f.Tail), 2, 3)});
    }
    const std::vector<Snippet> others = {
        {"lea ax,[bx+si]", {0x8D, 0x00}},          {"lea ax,[bp+di-80h]", {0x8D, 0x43, 0x80}},
        {"lea ax,[bp+1234h]", {0x8D, 0x86, 0x34, 0x12}}, {"lea eax,[bx+si]", {0x66, 0x8D, 0x00}},
        {"lea sp,[si+10h]", {0x8D, 0x64, 0x10}},
        {"mov al,bl", {0x88, 0xD8}},               {"mov ah,bh", {0x88, 0xFC}},
        {"mov ax,bx", {0x89, 0xD8}},               {"mov eax,ebx", {0x66, 0x89, 0xD8}},
        {"mov al,[bx]", {0x8A, 0x07}},             {"mov [bx],ah", {0x88, 0x27}},
        {"mov bh,7Fh", {0xB7, 0x7F}},              {"mov ax,1234h", {0xB8, 0x34, 0x12}},
        {"mov ebx,12345678h", {0x66, 0xBB, 0x78, 0x56, 0x34, 0x12}},
        {"mov ah,55h (C6)", {0xC6, 0xC4, 0x55}},    {"mov byte [bx],80h", {0xC6, 0x07, 0x80}},
        {"mov word [bx+2],1234h", {0xC7, 0x47, 0x02, 0x34, 0x12}},
        {"mov dword [bx],12345678h", {0x66, 0xC7, 0x07, 0x78, 0x56, 0x34, 0x12}},
        {"mov al,[1234h]", {0xA0, 0x34, 0x12}},     {"mov ax,[1234h]", {0xA1, 0x34, 0x12}},
        {"mov eax,[fs:0FFFEh]", {0x64, 0x66, 0xA1, 0xFE, 0xFF}},
        {"mov [1234h],al", {0xA2, 0x34, 0x12}},     {"mov [es:0FFFFh],ax", {0x26, 0xA3, 0xFF, 0xFF}},
        {"mov [1234h],eax", {0x66, 0xA3, 0x34, 0x12}},
        {"mov ax,[1234h] (addr32)", {0x67, 0xA1, 0x34, 0x12, 0x00, 0x00}},
        {"mov ax,ds", {0x8C, 0xD8}},               {"mov eax,ds", {0x66, 0x8C, 0xD8}},
        {"mov bx,fs", {0x8C, 0xE3}},               {"mov [bx],ds", {0x8C, 0x1F}},
        {"mov [bx],ss (66)", {0x66, 0x8C, 0x17}},   {"mov ds,ax", {0x8E, 0xD8}},
        {"mov es,di", {0x8E, 0xC7}},               {"mov gs,ax", {0x8E, 0xE8}},
        {"mov ss,[bx]", {0x8E, 0x17}},             {"mov ds,eax (66)", {0x66, 0x8E, 0xD8}},
        {"movzx ax,bl", {0x0F, 0xB6, 0xC3}},       {"movzx ax,bh", {0x0F, 0xB6, 0xC7}},
        {"movzx eax,bl", {0x66, 0x0F, 0xB6, 0xC3}}, {"movzx eax,bx", {0x66, 0x0F, 0xB7, 0xC3}},
        {"movzx ax,bx", {0x0F, 0xB7, 0xC3}},       {"movzx eax,byte [bx]", {0x66, 0x0F, 0xB6, 0x07}},
        {"movsx ax,bl", {0x0F, 0xBE, 0xC3}},       {"movsx ax,bh", {0x0F, 0xBE, 0xC7}},
        {"movsx eax,bl", {0x66, 0x0F, 0xBE, 0xC3}}, {"movsx eax,bx", {0x66, 0x0F, 0xBF, 0xC3}},
        {"movsx eax,word [bx]", {0x66, 0x0F, 0xBF, 0x07}},
        {"xchg al,ah", {0x86, 0xE0}},              {"xchg al,bl", {0x86, 0xD8}},
        {"xchg ax,bx", {0x87, 0xD8}},              {"xchg eax,ebx", {0x66, 0x87, 0xD8}},
        {"xchg [bx],ax", {0x87, 0x07}},            {"xchg [bx],bh", {0x86, 0x3F}},
        {"xchg [bx],esi", {0x66, 0x87, 0x37}},     {"nop", {0x90}},
        // The register exchanged is one the address is made of.
        {"xchg [bx],bx", {0x87, 0x1F}},            {"xchg [bp+si],si", {0x87, 0x32}},
        {"xchg [bx+di],bl", {0x86, 0x19}},
    };
    snippets.insert(snippets.end(), others.begin(), others.end());
    CheckAll(snippets);
}

TEST(FastCpu, StackAndFlagsMatchTheEmulator) {
    std::vector<Snippet> snippets = {
        {"push ax", {0x50}},           {"push sp", {0x54}},           {"push eax", {0x66, 0x50}},
        {"push esp", {0x66, 0x54}},    {"pop bx", {0x5B}},            {"pop sp", {0x5C}},
        {"pop ebx", {0x66, 0x5B}},     {"pop esp", {0x66, 0x5C}},     {"push 1234h", {0x68, 0x34, 0x12}},
        {"push -128", {0x6A, 0x80}},   {"push dword -128", {0x66, 0x6A, 0x80}},
        {"push dword 12345678h", {0x66, 0x68, 0x78, 0x56, 0x34, 0x12}},
        {"push word [bx]", {0xFF, 0x37}}, {"push dword [bx]", {0x66, 0xFF, 0x37}},
        {"push bx (FF)", {0xFF, 0xF3}}, {"push word [bp+2]", {0xFF, 0x76, 0x02}},
        {"push es", {0x06}},           {"push cs", {0x0E}},           {"push ss", {0x16}},
        {"push ds", {0x1E}},           {"push fs", {0x0F, 0xA0}},     {"push gs", {0x0F, 0xA8}},
        {"push ds (66)", {0x66, 0x1E}}, {"push fs (66)", {0x66, 0x0F, 0xA0}},
        {"pop es", {0x07}},            {"pop ss", {0x17}},            {"pop ds", {0x1F}},
        {"pop fs", {0x0F, 0xA1}},      {"pop gs", {0x0F, 0xA9}},      {"pop es (66)", {0x66, 0x07}},
        {"pusha", {0x60}},             {"popa", {0x61}},              {"pushad", {0x66, 0x60}},
        {"popad", {0x66, 0x61}},       {"pusha; popa", {0x60, 0x61}}, {"pushad; popad", {0x66, 0x60, 0x66, 0x61}},
        {"pushf", {0x9C}, Spread::Flags}, {"pushfd", {0x66, 0x9C}, Spread::Flags},
        {"popf", {0x9D}},              {"popfd", {0x66, 0x9D}},
        {"cli", {0xFA}, Spread::Flags}, {"sti", {0xFB}, Spread::Flags},
        {"cld", {0xFC}, Spread::Flags}, {"std", {0xFD}, Spread::Flags},
    };
    // Flag words with the bits that do not load (1, 3, 5, 15), IOPL, NT,
    // TF, and with 32 bits RF, VM, AC, VIF, VIP and ID.
    for (uint16_t f : {0x0000, 0xFFFF, 0x802A, 0x7000, 0x4ED5, 0x3202, 0x0100, 0xFEFF}) {
        const uint8_t lo = uint8_t(f), hi = uint8_t(f >> 8);
        const std::string n = Hex(f, 4) + "h";
        snippets.push_back({"push " + n + "; popf", {0x68, lo, hi, 0x9D}, Spread::Flags});
        snippets.push_back({"push " + n + ", 1234h, 5678h; iret",
                            {0x68, lo, hi, 0x68, 0x34, 0x12, 0x68, 0x78, 0x56, 0xCF}, Spread::Flags});
    }
    for (uint32_t f : {0xFFFFFFFFu, 0x00010000u, 0x00020000u, 0x003C0000u, 0x00247FD7u, 0xFFFEFEFFu}) {
        const uint8_t b[4] = {uint8_t(f), uint8_t(f >> 8), uint8_t(f >> 16), uint8_t(f >> 24)};
        const std::string n = Hex(f) + "h";
        snippets.push_back({"push " + n + "; popfd", {0x66, 0x68, b[0], b[1], b[2], b[3], 0x66, 0x9D}, Spread::Flags});
    }
    // What pushf gives after popf: no trap flag, which the emulator would take.
    snippets.push_back({"push FEFFh; popf; pushf", {0x68, 0xFF, 0xFE, 0x9D, 0x9C}, Spread::Flags});
    snippets.push_back({"push FFFEFEFFh; popfd; pushfd",
                        {0x66, 0x68, 0xFF, 0xFE, 0xFE, 0xFF, 0x66, 0x9D, 0x66, 0x9C}, Spread::Flags});
    // A timer tick's first block.
    snippets.push_back({"push ax; push ds; mov ax,40h; mov ds,ax; inc word [6Ch]; jnz",
                        {0x50, 0x1E, 0xB8, 0x40, 0x00, 0x8E, 0xD8, 0xFF, 0x06, 0x6C, 0x00, 0x75, 0x04}});
    CheckAll(snippets);
}

TEST(FastCpu, StringsAndPortsMatchTheEmulator) {
    std::vector<Snippet> snippets;
    const struct {
        const char* Name;
        std::vector<uint8_t> Code;
    } strings[] = {
        {"movsb", {0xA4}},          {"movsw", {0xA5}},       {"movsd", {0x66, 0xA5}},  {"stosb", {0xAA}},
        {"stosw", {0xAB}},          {"stosd", {0x66, 0xAB}}, {"lodsb", {0xAC}},        {"lodsw", {0xAD}},
        {"lodsd", {0x66, 0xAD}},    {"es: movsb", {0x26, 0xA4}}, {"fs: lodsw", {0x64, 0xAD}},
        {"ss: movsw", {0x36, 0xA5}},
    };
    for (const auto& s : strings) {
        const std::string name = s.Name;
        snippets.push_back({name, s.Code});
        snippets.push_back({"rep " + name, Cat({0xF3}, s.Code)});
        snippets.push_back({"rep " + name + ", to the end", Cat({0xF3}, s.Code), Spread::Rotate, FewElements, true});
        snippets.push_back({name + " (addr32)", Cat({0x67}, s.Code), Spread::Rotate, AboutA64KiB});
        snippets.push_back({"rep " + name + " (addr32)", Cat({0x67, 0xF3}, s.Code), Spread::Rotate, AboutA64KiB});
        snippets.push_back({"rep " + name + " (addr32), to the end", Cat({0x67, 0xF3}, s.Code), Spread::Rotate,
                            AboutA64KiBFewElements, true});
    }
    const std::vector<Snippet> others = {
        {"repne movsb", {0xF2, 0xA4}},
        {"mov cx,3; rep stosw", {0xB9, 0x03, 0x00, 0xF3, 0xAB}},
        {"cld; mov si,10h; mov di,20h; lodsw; stosw", {0xFC, 0xBE, 0x10, 0x00, 0xBF, 0x20, 0x00, 0xAD, 0xAB}},
        {"in al,40h", {0xE4, 0x40}},     {"in ax,60h", {0xE5, 0x60}},   {"in eax,71h", {0x66, 0xE5, 0x71}},
        {"in al,dx", {0xEC}},            {"in ax,dx", {0xED}},          {"in eax,dx", {0x66, 0xED}},
        {"out 43h,al", {0xE6, 0x43}},    {"out 42h,ax", {0xE7, 0x42}},  {"out 80h,eax", {0x66, 0xE7, 0x80}},
        {"out dx,al", {0xEE}},           {"out dx,ax", {0xEF}},         {"out dx,eax", {0x66, 0xEF}},
        {"in al,60h; test al,80h; jz", {0xE4, 0x60, 0xA8, 0x80, 0x74, 0x02}},
        {"mov al,20h; out 20h,al; pop ax; push 202h, 800h, 100h; iret",
         {0xB0, 0x20, 0xE6, 0x20, 0x58, 0x68, 0x02, 0x02, 0x68, 0x00, 0x08, 0x68, 0x00, 0x01, 0xCF}},
    };
    snippets.insert(snippets.end(), others.begin(), others.end());
    CheckAll(snippets);
}

}  // namespace

namespace {

// What the small CPU leaves to the emulator: a block holding one of these
// does not run there. A shift of memory by CL is among them: with a hook on
// writes, as the bench has, the emulator's CF and OF for it are not the
// CPU's, and the bench holds to the emulator. So is a far return: with
// hooks on its accesses the emulator stops at it.
TEST(FastCpu, Refuses) {
    const struct {
        const char* Name;
        std::vector<uint8_t> Code;
    } cases[] = {
        {"shl byte [bx],cl", {0xD2, 0x27}}, {"shr word [bx],cl", {0xD3, 0x2F}},
        {"sar dword [bp+si],cl", {0x66, 0xD3, 0x3A}}, {"iretd", {0x66, 0xCF}},
        {"hlt", {0xF4}},  {"div bx", {0xF7, 0xF3}}, {"fld1", {0xD9, 0xE8}},
        {"rep cmpsb", {0xF3, 0xA6}}, {"rep add ax,bx", {0xF3, 0x01, 0xD8}},
        {"mov cs,ax", {0x8E, 0xC8}}, {"int 21h not last", {0xCD, 0x21, 0x90}},
        {"nop; hlt (one of the block)", {0x90, 0xF4}}, {"retf", {0xCB}},
    };
    for (const auto& c : cases) {
        Memory memory;
        std::memcpy(memory.Bytes.data() + 0x1000, c.Code.data(), c.Code.size());
        FastCpu cpu(memory);
        cpu.Learn(0x1000, uint32_t(c.Code.size()));
        EXPECT_EQ(cpu.BlockAt(0x1000, 0), nullptr) << c.Name;
    }
}

}  // namespace
