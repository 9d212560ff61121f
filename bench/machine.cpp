#include "bench/machine.hpp"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

namespace Bench {

namespace {

constexpr uint16_t PicCommandPort = 0x20;
constexpr uint16_t PicMaskPort = 0x21;
constexpr uint16_t PitChannel0Port = 0x40;
constexpr uint16_t PitCommandPort = 0x43;
constexpr uint8_t TimerIrq = 0;
constexpr uint8_t TimerVector = 0x08;
constexpr uint8_t BreakVector = 0x23;
constexpr uint32_t NeverReached = 0x1FFFFF;  // 'until' of uc_emu_start: outside the megabyte

// The standard serial port bases: absent ones read FFh, as on a PC.
constexpr uint16_t StandardComBases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

// A block has to pass this many times without any change before the loop
// check reads the registers: it keeps the check off busy code.
constexpr uint32_t QuietBlocksBeforeLook = 32;
constexpr uint32_t MostQuietBlocksBetweenLooks = 16384;

constexpr int RegisterIds[16] = {
    UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
    UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CS, UC_X86_REG_DS,
    UC_X86_REG_ES,  UC_X86_REG_SS,  UC_X86_REG_FS,  UC_X86_REG_GS,
};

Machine* Of(void* user) { return static_cast<Machine*>(user); }

void OnCode(uc_engine*, uint64_t address, uint32_t, void* user) { Of(user)->HookCode(address); }
void OnBlock(uc_engine*, uint64_t address, uint32_t size, void* user) { Of(user)->HookBlock(address, size); }
void OnInterrupt(uc_engine*, uint32_t number, void* user) { Of(user)->HookInterrupt(number); }
uint32_t OnIn(uc_engine*, uint32_t port, int size, void* user) { return Of(user)->HookIn(port, size); }
void OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
    Of(user)->HookOut(port, size, value);
}
void OnWrite(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* user) {
    Of(user)->HookWrite(address, size, value);
}
bool OnUnmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    return Of(user)->HookUnmapped(int(type), address, size);
}

}  // namespace

Machine::Machine(const MachineSettings& settings)
    : Files(settings.Drive, settings.DiskFree, settings.Disk), Settings(settings) {
    InstructionPs_ = Picoseconds(std::llround(1e6 / std::max(settings.Mips, 0.001)));
    for (int i = 0; i < 4; ++i) {
        if (settings.Wirings[i] == Wiring::Dht22) {
            Dht22Settings sensor = settings.Sensor;
            sensor.Seed += uint64_t(i);
            sensor.Recorded = settings.Captures[i];
            sensor.DaySecondsAtStart = uint32_t(settings.Hour * 3600 + settings.Minute * 60 + settings.Second);
            Sensors[i] = std::make_shared<Dht22>(sensor);
        }
        Uarts[i].Attach(settings.Wirings[i], Sensors[i]);
    }
    if (settings.Keys) Script.emplace(*settings.Keys);
    Trace_ = std::getenv("PCSIM_TRACE") != nullptr;
    TheDos.IdleAtKeyboard = [this] { return IdleAtKeyboard(); };

    uc_open(UC_ARCH_X86, UC_MODE_16, &Uc_);
    uc_mem_map_ptr(Uc_, 0, MemoryBytes, UC_PROT_ALL, Mem.Bytes.data());
    Stores_.Attach(Uc_);
    uc_hook hook;
    uc_hook_add(Uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(OnCode), this, 1, 0);
    uc_hook_add(Uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(OnBlock), this, 1, 0);
    uc_hook_add(Uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), this, 1, 0);
    uc_hook_add(Uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnIn), this, 1, 0, UC_X86_INS_IN);
    uc_hook_add(Uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnOut), this, 1, 0, UC_X86_INS_OUT);
    uc_hook_add(Uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(OnWrite), this, 1, 0);
    uc_hook_add(Uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(OnUnmapped), this, 1, 0);
}

Machine::~Machine() {
    if (InitialContext_) uc_context_free(InitialContext_);
    if (Uc_) uc_close(Uc_);
    if (Stdout_) std::fclose(Stdout_);
}

bool Machine::CheckComImage(const std::vector<uint8_t>& image, std::string& error) {
    if (image.size() >= 2 && ((image[0] == 'M' && image[1] == 'Z') || (image[0] == 'Z' && image[1] == 'M'))) {
        error = "not a .COM program: it starts with an MZ header (an .EXE)";
        return false;
    }
    if (image.size() > MaxComBytes) {
        error = "not a .COM program: " + std::to_string(image.size()) + " bytes, more than " +
                std::to_string(MaxComBytes) + " fit in its segment";
        return false;
    }
    return true;
}

bool Machine::Load(const std::vector<uint8_t>& image, std::string& error) {
    if (!CheckComImage(image, error)) return false;
    if (!Settings.StdoutPath.empty()) {
        Stdout_ = std::fopen(Settings.StdoutPath.c_str(), "wb");
        if (!Stdout_) {
            error = "cannot write " + Settings.StdoutPath;
            return false;
        }
        TheDos.StdoutFile = Stdout_;
    }

    // What a DOS leaves behind: junk from the end of the image to the top of
    // conventional memory.
    std::mt19937 junk(uint32_t(Settings.JunkSeed));
    for (uint32_t a = Linear(PspSegment, 0); a < 0xA0000; ++a) Mem.Bytes[a] = uint8_t(junk());

    // The first tick count at which DOS shows the clock's time, not the
    // hundredths before it.
    uint64_t seconds = uint64_t(Settings.Hour) * 3600 + uint64_t(Settings.Minute) * 60 + uint64_t(Settings.Second);
    uint32_t ticks = uint32_t((seconds * Pit::ClockHz + 65535) / 65536);
    TheBios.Reset(Settings.Ports, ticks);
    BiosTicksAtStart_ = ticks;
    TheDos.Reset(Settings.Date);
    Files.Reset();
    Keys.Reset();
    ThePit.Reset();
    ThePic.Reset();
    for (auto& uart : Uarts) uart.Reset();

    // The PSP: INT 20h at 0, the top of memory, the vectors DOS gives back,
    // no environment strings, an empty command tail.
    uint32_t psp = Linear(PspSegment, 0);
    for (uint32_t i = 0; i < 0x100; ++i) Mem.Bytes[psp + i] = 0;
    Mem.Write16(psp + 0x00, 0x20CD);
    Mem.Write16(psp + 0x02, 0xA000);
    for (int i = 0; i < 3; ++i) Mem.Write32(psp + 0x0A + uint32_t(4 * i), Mem.Read32(uint32_t(0x22 + i) * 4));
    Mem.Write16(psp + 0x2C, 0);
    Mem.Write8(psp + 0x80, 0);
    Mem.Write8(psp + 0x81, 0x0D);
    std::memcpy(&Mem.Bytes[Linear(PspSegment, 0x100)], image.data(), image.size());
    Mem.Write16(Linear(PspSegment, 0xFFFE), 0);  // DOS's zero word: ret goes to INT 20h

    // DOS sets the 16-bit registers; the high words are whatever was there.
    Cpu cpu;
    cpu.Eax = 0xA5A50000;
    cpu.Ebx = 0x5A5A0000;
    cpu.Ecx = 0xC3C300FF;
    cpu.Edx = 0x3C3C0000u | PspSegment;
    cpu.Esi = 0x96960100;
    cpu.Edi = 0x6969FFFE;
    cpu.Ebp = 0x0F0F091C;
    cpu.Esp = 0xF0F0FFFE;
    cpu.Eip = 0x0100;
    cpu.Eflags = 0x0202;
    cpu.Cs = cpu.Ds = cpu.Es = cpu.Ss = PspSegment;
    cpu.Fs = 0xE123;
    cpu.Gs = 0x7654;
    WriteCpu(cpu);
    uc_context_alloc(Uc_, &InitialContext_);
    uc_context_save(Uc_, InitialContext_);
    Mem.Changes = 0;
    return true;
}

void Machine::ReadCpu(Cpu& cpu) {
    uint32_t values[16] = {};
    void* pointers[16];
    for (int i = 0; i < 16; ++i) pointers[i] = &values[i];
    uc_reg_read_batch(Uc_, const_cast<int*>(RegisterIds), pointers, 16);
    cpu.Eax = values[0];
    cpu.Ebx = values[1];
    cpu.Ecx = values[2];
    cpu.Edx = values[3];
    cpu.Esi = values[4];
    cpu.Edi = values[5];
    cpu.Ebp = values[6];
    cpu.Esp = values[7];
    cpu.Eip = values[8];
    cpu.Eflags = values[9];
    cpu.Cs = uint16_t(values[10]);
    cpu.Ds = uint16_t(values[11]);
    cpu.Es = uint16_t(values[12]);
    cpu.Ss = uint16_t(values[13]);
    cpu.Fs = uint16_t(values[14]);
    cpu.Gs = uint16_t(values[15]);
    Known_ = cpu;
    KnownValid_ = true;
}

// Writes the registers that differ from those read last in the same hook
// (all of them when none were): each write costs the emulator time, and one
// of EIP makes it look up the block to run again.
void Machine::WriteCpu(const Cpu& cpu) {
    uint32_t values[16] = {cpu.Eax, cpu.Ebx, cpu.Ecx, cpu.Edx, cpu.Esi, cpu.Edi, cpu.Ebp, cpu.Esp,
                           cpu.Eip, cpu.Eflags, cpu.Cs, cpu.Ds, cpu.Es, cpu.Ss, cpu.Fs, cpu.Gs};
    const Cpu& k = Known_;
    uint32_t known[16] = {k.Eax, k.Ebx, k.Ecx, k.Edx, k.Esi, k.Edi, k.Ebp, k.Esp,
                          k.Eip, k.Eflags, k.Cs, k.Ds, k.Es, k.Ss, k.Fs, k.Gs};
    // Segments first, so that EIP is taken relative to the new CS.
    static const int order[16] = {10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 9, 8};
    for (int i : order) {
        if (!KnownValid_ || values[i] != known[i]) uc_reg_write(Uc_, RegisterIds[i], &values[i]);
    }
    // The program runs on after the hook: what was read no longer holds.
    KnownValid_ = false;
}

std::string Machine::Where() const {
    uint16_t cs = 0;
    uc_reg_read(Uc_, UC_X86_REG_CS, &cs);
    return Hex(cs, 4) + ":" + Hex(CurrentIp(cs), 4);
}

// Unicorn 2.0.1 in 16-bit mode leaves EIP holding the linear address after
// a port instruction has run in the block, and hooks then read that; the
// code hook's own address is always right, so the bench keeps it and
// derives IP from it.
uint16_t Machine::CurrentIp(uint16_t cs) const {
    return uint16_t(CurrentLinear_ - (uint64_t(cs) << 4));
}

void Machine::SyncIp() {
    uint16_t cs = 0;
    uc_reg_read(Uc_, UC_X86_REG_CS, &cs);
    uint32_t eip = CurrentIp(cs);
    uc_reg_write(Uc_, UC_X86_REG_EIP, &eip);
}

void Machine::StopWith(Stop why) {
    if (Stop_ == Stop::None || Stop_ == Stop::Deadline) Stop_ = why;
    uc_emu_stop(Uc_);
}

void Machine::FaultStop(const std::string& message) {
    if (Fault_.empty()) Fault_ = message;
    Stop_ = Stop::Fault;
    uc_emu_stop(Uc_);
}

Picoseconds Machine::NextEventTime() const {
    Picoseconds next = std::min(ThePit.NextEdge(), Settings.Until);
    if (Front) next = std::min(next, Now() + PaceSlice);
    return next;
}

void Machine::UpdateStopAt() {
    Picoseconds next = NextEventTime();
    Picoseconds now = Now();
    uint64_t left = next <= now ? 1 : (next - now + InstructionPs_ - 1) / InstructionPs_;
    StopAt_ = std::min(StopAt_, Instructions_ + std::max<uint64_t>(left, 1));
}

// ---- Hooks --------------------------------------------------------------

// A stop the block hook asked for, or the return from an IRQ 0 handler.
void Machine::CodeEvent() {
    if (StopPending_ != Stop::None) {
        // The instruction at 'address' has not run: it is counted again
        // when the run resumes there.
        --Instructions_;
        Stop why = StopPending_;
        StopPending_ = Stop::None;
        StopWith(why);
        return;
    }
    uint16_t ss = 0, sp = 0;
    uc_reg_read(Uc_, UC_X86_REG_SS, &ss);
    uc_reg_read(Uc_, UC_X86_REG_SP, &sp);
    const TickFrame& frame = TickFrames_.back();
    if (ss == frame.Ss && sp == frame.Sp) {
        TickInstructions_.Add(Instructions_ - 1 - frame.StartInstructions);
        TickFrames_.pop_back();
        WatchReturn_ = TickFrames_.empty() ? UINT64_MAX : TickFrames_.back().ReturnLinear;
    }
}

// The run stops only at the start of a block: in the middle of one the
// emulator has not yet stored the flags of the last instructions, and an
// interrupt frame would carry wrong ones.
void Machine::HookBlock(uint64_t address, uint32_t size) {
    Stores_.SeeCode(address, size);
    if (Instructions_ >= StopAt_) {
        StopPending_ = Stop::Deadline;
        return;
    }
    if (WatchInterruptFlag_) {
        uint32_t flags = 0;
        uc_reg_read(Uc_, UC_X86_REG_EFLAGS, &flags);
        if (flags & Cpu::InterruptFlag) {
            StopPending_ = Stop::Deadline;
            return;
        }
    }
    if (EffectCount_ != LastSeenEffects_) {
        LastSeenEffects_ = EffectCount_;
        QuietBlocks_ = 0;
        LookInterval_ = QuietBlocksBeforeLook;
        DropCandidate();
        return;
    }
    if (++QuietBlocks_ < LookInterval_) return;
    if (CandidateValid_ && address != CandidateAddress_) {
        // Not back at the candidate within the interval: it was no loop.
        if (QuietBlocks_ > 2 * LookInterval_ + 64) DropCandidate();
        return;
    }
    std::array<uint32_t, 16> registers{};
    void* pointers[16];
    for (int i = 0; i < 16; ++i) pointers[i] = &registers[i];
    uc_reg_read_batch(Uc_, const_cast<int*>(RegisterIds), pointers, 16);
    if (CandidateValid_ && registers == CandidateRegisters_ && !Mem.LogOverflow) {
        // The same registers; memory is the same when every byte written
        // since has its old value again.
        bool same = true;
        for (const auto& entry : WriteLog_) {
            if (Mem.Bytes[entry.first] != entry.second) {
                same = false;
                break;
            }
        }
        if (same) {
            StopPending_ = Stop::Idle;  // the first instruction's code hook stops
            return;
        }
    }
    if (CandidateValid_) {
        // A loop that changes its registers (a count, a computation): look
        // less and less often, so that it runs at full speed.
        QuietBlocks_ = 0;
        LookInterval_ = std::min(LookInterval_ * 2, MostQuietBlocksBetweenLooks);
    }
    CandidateValid_ = true;
    CandidateAddress_ = address;
    CandidateRegisters_ = registers;
    Mem.SetLog(&WriteLog_);
}

void Machine::DropCandidate() {
    CandidateValid_ = false;
    Mem.SetLog(nullptr);
}

void Machine::HookWrite(uint64_t address, int size, int64_t value) {
    Stores_.SeeStore(address);
    if (!CandidateValid_ || address + uint64_t(size) > MemoryBytes) return;
    uint64_t bits = uint64_t(value);
    for (int i = 0; i < size; ++i) {
        uint8_t byte = i < 8 ? uint8_t(bits >> (8 * i)) : uint8_t(~Mem.Bytes[address + uint64_t(i)]);
        if (Mem.Bytes[address + uint64_t(i)] != byte) Mem.Note(uint32_t(address + uint64_t(i)));
    }
}

bool Machine::HookUnmapped(int type, uint64_t address, int size) {
    const char* what = type == UC_MEM_WRITE_UNMAPPED ? "write to" : type == UC_MEM_FETCH_UNMAPPED ? "fetch from" : "read of";
    FaultStop(std::string("memory access outside the emulated megabyte: ") + what + " linear address " +
              Hex(uint32_t(address), 6) + "h (" + std::to_string(size) + " bytes) at " + Where());
    return false;
}

void Machine::HookInterrupt(uint32_t number) {
    Cpu cpu;
    ReadCpu(cpu);
    // The instruction that raised it is the one the code hook saw last.
    uint16_t at = CurrentIp(cpu.Cs);
    uint32_t atLinear = Linear(cpu.Cs, at);
    bool software = (Mem.Read8(atLinear) == 0xCD && Mem.Read8(atLinear + 1) == number) ||
                    (number == 3 && Mem.Read8(atLinear) == 0xCC) || (number == 4 && Mem.Read8(atLinear) == 0xCE);
    uint16_t ip = software ? uint16_t(at + (Mem.Read8(atLinear) == 0xCD ? 2 : 1)) : at;
    cpu.Eip = ip;
    if (software && cpu.Cs == Bios::CodeSegment && at == Bios::CriticalReturnOffset) {
        CriticalReturn(cpu);
        return;
    }
    if (!software) {
        // A CPU exception. Only the divide error is a program's business on
        // a PC running DOS; the rest mean the program went astray.
        if (number == 0) {
            ExceptionVector_ = 0;
            ExceptionIp_ = at;
            Stop_ = Stop::Exception;
            uc_emu_stop(Uc_);
            return;
        }
        static const char* const names[] = {"divide error", "debug", "NMI", "breakpoint", "overflow",
                                            "bound range", "invalid opcode", "no coprocessor",
                                            "double fault", "coprocessor segment overrun", "invalid TSS",
                                            "segment not present", "stack fault", "general protection"};
        std::string name = number < 14 ? names[number] : "exception " + std::to_string(number);
        FaultStop("CPU exception " + std::to_string(number) + " (" + name + ") at " + Hex(cpu.Cs, 4) + ":" +
                  Hex(ip, 4));
        return;
    }
    int stub = Bios::StubVectorAt(cpu.Cs, uint16_t(ip - 2));
    if (stub == int(number)) {
        NativeService(stub, cpu);
        return;
    }
    // The program's int n: through the vector, wherever it points.
    PushInterrupt(cpu, uint8_t(number), ip);
    WriteCpu(cpu);
}

void Machine::PushInterrupt(Cpu& cpu, uint8_t vector, uint16_t returnIp) {
    uint16_t sp = uint16_t(cpu.Esp);
    sp = uint16_t(sp - 2);
    Mem.Write16(Linear(cpu.Ss, sp), uint16_t(cpu.Eflags));
    sp = uint16_t(sp - 2);
    Mem.Write16(Linear(cpu.Ss, sp), cpu.Cs);
    sp = uint16_t(sp - 2);
    Mem.Write16(Linear(cpu.Ss, sp), returnIp);
    Cpu::Set16(cpu.Esp, sp);
    cpu.SetFlag(Cpu::InterruptFlag, false);
    cpu.SetFlag(Cpu::TrapFlag, false);
    cpu.Eip = Mem.Read16(uint32_t(vector) * 4);
    cpu.Cs = Mem.Read16(uint32_t(vector) * 4 + 2);
}

void Machine::NativeService(int vector, Cpu& cpu) {
    // DOS and the video BIOS take their time; the defaults that only return
    // take no more than their instructions.
    if (vector == 0x21 || vector == 0x10) ExtraPs_ += Microseconds(ServiceCostUs);
    uint16_t ip = uint16_t(cpu.Eip);
    uint32_t frame = Linear(cpu.Ss, uint16_t(cpu.Esp));
    auto caller = [&] { return Hex(Mem.Read16(frame + 2), 4) + ":" + Hex(uint16_t(Mem.Read16(frame) - 2), 4); };
    if (Trace_) std::fprintf(stderr, "pcsim trace: INT %02Xh AX=%04X from %s\n", vector, cpu.Ax(), caller().c_str());
    ServiceResult result;
    bool givesFlags = false;
    switch (vector) {
    case 0x21:
        Files.SetNow(Now());
        result = TheDos.Int21(cpu);
        givesFlags = true;
        break;
    case 0x10:
        result = TheBios.Int10(cpu);
        break;
    case 0x20:
        result = {ServiceResult::Exit, 0, {}};
        break;
    case 0x00:
        // DOS's own divide-error handler: a message, and the program ends.
        for (char ch : std::string("\r\nDivide overflow\r\n")) TheDos.ConsoleWrite(uint8_t(ch));
        result = {ServiceResult::Exit, 0, {}};
        break;
    case 0x23:
        result = {ServiceResult::Exit, 0, {}};  // DOS's default Ctrl-C handler ends the program
        break;
    case 0x24:
        result = TheDos.CriticalPrompt(cpu);
        break;
    case 0x01:
    case 0x03:
    case 0x04:
    case 0x1B:
    case 0x1C:
    case 0x28:
        result = ServiceResult::Unchanged();  // the defaults do nothing
        break;
    default:
        if ((vector >= 0x09 && vector <= 0x0F) || (vector >= 0x70 && vector <= 0x77)) {
            result = ServiceResult::Unchanged();  // hardware interrupts that never come
        } else {
            result = ServiceResult::Unsupported("INT " + Hex(uint32_t(vector), 2) + "h function " + Hex(cpu.Ah(), 2) + "h");
        }
        break;
    }
    switch (result.What) {
    case ServiceResult::Done:
    case ServiceResult::Pure: {
        if (result.What == ServiceResult::Done) ++EffectCount_;
        if (givesFlags) {
            // The stub's iret takes the caller's flags from the stack: the
            // service's carry and zero flags go there.
            uint16_t flags = Mem.Read16(frame + 4);
            constexpr uint16_t given = Cpu::CarryFlag | Cpu::ZeroFlag;
            flags = uint16_t((flags & ~given) | (cpu.Eflags & given));
            Mem.Write16(frame + 4, flags);
        }
        WriteCpu(cpu);
        return;
    }
    case ServiceResult::Block: {
        uint32_t eip = uint16_t(ip - 2);
        uc_reg_write(Uc_, UC_X86_REG_EIP, &eip);
        StopWith(Stop::KeyboardWait);
        return;
    }
    case ServiceResult::Break: {
        // DOS calls INT 23h with the caller's registers; when the handler
        // returns, the function runs again.
        Cpu original;
        ReadCpu(original);
        PushInterrupt(original, BreakVector, uint16_t(ip - 2));
        WriteCpu(original);
        return;
    }
    case ServiceResult::Critical:
        RaiseCritical(cpu, ip);
        return;
    case ServiceResult::Exit:
        ExitCode_ = result.Code;
        StopWith(Stop::Exit);
        return;
    case ServiceResult::EndRun:
        StopWith(Stop::EndRun);
        return;
    case ServiceResult::Fault:
        FaultStop("unsupported service: " + result.Message + ", called from " + caller());
        return;
    }
}

// DOS calls INT 24h on its own stack, the caller's registers saved below
// the handler's frame, with AH the answers allowed, the disk area and the
// direction, AL the drive, DI the error code and BP:SI the driver's header.
// The bench uses the caller's stack for that picture. Fail and retry are
// always allowed, ignore only for the data area, as DOS does for a disk.
void Machine::RaiseCritical(Cpu& cpu, uint16_t ip) {
    constexpr uint8_t DriveC = 2;
    const DosFiles::CriticalError& error = Files.Critical;
    ++CriticalErrors_;
    Critical_.Caller = cpu;
    Critical_.Caller.Eip = uint16_t(ip - 2);
    Critical_.Allowed = uint8_t(Dos::CriticalFailAllowed | Dos::CriticalRetryAllowed |
                                (error.Where == DosFiles::Area::Data ? Dos::CriticalIgnoreAllowed : 0));
    uint16_t sp = uint16_t(cpu.Esp);
    for (uint16_t value : {cpu.Es, cpu.Ds, uint16_t(cpu.Ebp), uint16_t(cpu.Edi), uint16_t(cpu.Esi), cpu.Dx(),
                           cpu.Cx(), cpu.Bx(), cpu.Ax()}) {
        sp = uint16_t(sp - 2);
        Mem.Write16(Linear(cpu.Ss, sp), value);
    }
    Cpu::Set16(cpu.Esp, sp);
    const uint8_t flags = uint8_t(Critical_.Allowed | uint8_t(error.Where) << 1 | (error.Write ? 1 : 0));
    cpu.SetAx(uint16_t(flags << 8 | DriveC));
    Cpu::Set16(cpu.Edi, error.Code);
    Cpu::Set16(cpu.Ebp, Bios::CodeSegment);
    Cpu::Set16(cpu.Esi, Bios::DiskDeviceHeaderOffset);
    cpu.Cs = Bios::CodeSegment;
    PushInterrupt(cpu, 0x24, Bios::CriticalReturnOffset);
    if (Trace_) std::fprintf(stderr, "pcsim trace: INT 24h AX=%04X DI=%04X\n", cpu.Ax(), uint16_t(cpu.Edi));
    WriteCpu(cpu);
}

// The handler returned: DOS turns an answer it does not allow into another
// (ignore and retry into fail, fail into abort), then ignores the error (the
// call reports success), tries the call again, ends the program as function
// 4Ch would (none of its exit procedures run), or fails the call with
// error 53h.
void Machine::CriticalReturn(Cpu& cpu) {
    enum Answer : uint8_t { Ignore = 0, Retry = 1, Abort = 2, Fail = 3 };
    uint8_t answer = cpu.Al() & 3;
    ++CriticalAnswers_[answer];
    const uint8_t allowed = Critical_.Allowed;
    if ((answer == Ignore && !(allowed & Dos::CriticalIgnoreAllowed)) ||
        (answer == Retry && !(allowed & Dos::CriticalRetryAllowed))) {
        answer = Fail;
    }
    if (answer == Fail && !(allowed & Dos::CriticalFailAllowed)) answer = Abort;
    Cpu caller = Critical_.Caller;
    const uint8_t function = caller.Ah();
    if (answer == Abort) {
        ExitCode_ = 0;
        Ending_ = "critical error abort";
        StopWith(Stop::Exit);
        return;
    }
    if (answer != Retry) {
        if (function == 0x3E) Files.Release(caller.Bx());  // DOS gives the handle up
        if (answer == Ignore) caller.SetAx(caller.Cx());  // a read or write of all it asked for
        else caller.SetAx(DosFiles::ErrorFailedByHandler);
        // Past the stub's int 21h, whose iret takes the caller's flags with the carry.
        caller.Eip = uint16_t(caller.Eip + 2);
        const uint32_t frame = Linear(caller.Ss, uint16_t(caller.Esp));
        uint16_t flags = Mem.Read16(frame + 4);
        flags = uint16_t(answer == Fail ? flags | Cpu::CarryFlag : flags & ~Cpu::CarryFlag);
        Mem.Write16(frame + 4, flags);
    }
    ++EffectCount_;
    WriteCpu(caller);
}

int Machine::UartIndex(uint16_t port) const {
    for (int i = 0; i < 4; ++i) {
        if (Settings.Ports[i] != 0 && port >= Settings.Ports[i] && port < Settings.Ports[i] + 8) return i;
    }
    return -1;
}

uint8_t Machine::PortRead(uint16_t port, bool& ok) {
    ok = true;
    Picoseconds now = Now();
    if (port == PicCommandPort) return ThePic.ReadCommand();
    if (port == PicMaskPort) return ThePic.ReadMask();
    if (port == PitChannel0Port) return ThePit.ReadData(now);
    int uart = UartIndex(port);
    if (uart >= 0) return Uarts[uart].Read(uint16_t(port - Settings.Ports[uart]), now);
    for (uint16_t base : StandardComBases) {
        if (port >= base && port < base + 8) return 0xFF;  // no UART there
    }
    ok = false;
    return 0xFF;
}

bool Machine::PortWrite(uint16_t port, uint8_t value) {
    Picoseconds now = Now();
    if (port == PicCommandPort) return ThePic.WriteCommand(value);
    if (port == PicMaskPort) {
        ThePic.WriteMask(value);
        return true;
    }
    if (port == PitChannel0Port) {
        ThePit.WriteData(value, now);
        return true;
    }
    if (port == PitCommandPort) return ThePit.WriteCommand(value, now);
    int uart = UartIndex(port);
    if (uart >= 0) {
        if (Recorder) Recorder->Advance(now, Uarts);
        Uarts[uart].Write(uint16_t(port - Settings.Ports[uart]), value, now);
        return true;
    }
    for (uint16_t base : StandardComBases) {
        if (port >= base && port < base + 8) return true;  // no UART there
    }
    return false;
}

uint32_t Machine::HookIn(uint32_t port, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        ExtraPs_ += Microseconds(PortAccessUs);
        ++EffectCount_;
        bool ok;
        uint8_t byte = PortRead(uint16_t(port + uint32_t(i)), ok);
        if (!ok) {
            FaultStop("unsupported I/O port: read of port " + Hex(port + uint32_t(i), 4) + "h at " + Where());
            return 0xFF;
        }
        value |= uint32_t(byte) << (8 * i);
    }
    UpdateStopAt();
    return value;
}

void Machine::HookOut(uint32_t port, int size, uint32_t value) {
    for (int i = 0; i < size; ++i) {
        ExtraPs_ += Microseconds(PortAccessUs);
        ++EffectCount_;
        uint16_t p = uint16_t(port + uint32_t(i));
        uint8_t byte = uint8_t(value >> (8 * i));
        if (!PortWrite(p, byte)) {
            std::string what = p == PitCommandPort || p == PicCommandPort ? "command " + Hex(byte, 2) + "h to" : "write of " + Hex(byte, 2) + "h to";
            FaultStop("unsupported I/O port: " + what + " port " + Hex(p, 4) + "h at " + Where());
            return;
        }
    }
    // An IRQ 0 that waited for this end-of-interrupt or unmasking goes at
    // the next block; otherwise the next timer edge (at a new rate, maybe)
    // still ends the slice, sooner now by the port access's time.
    if (ThePic.CanDeliver(TimerIrq)) StopAt_ = Instructions_ + 1;
    else UpdateStopAt();
}

// ---- The run ------------------------------------------------------------

void Machine::TakeTimerEdges() {
    if (ThePit.TakeEdges(Now()) > 0) ThePic.Raise(TimerIrq);
}

bool Machine::DeliverIrq0() {
    if (!ThePic.CanDeliver(TimerIrq)) return false;
    Cpu cpu;
    ReadCpu(cpu);
    if (!cpu.Flag(Cpu::InterruptFlag)) return false;
    ThePic.Acknowledge(TimerIrq);
    ++Ticks_;
    TickFrames_.push_back(TickFrame{Linear(cpu.Cs, uint16_t(cpu.Eip)), cpu.Ss, uint16_t(cpu.Esp),
                                    Instructions_});
    WatchReturn_ = TickFrames_.back().ReturnLinear;
    PushInterrupt(cpu, TimerVector, uint16_t(cpu.Eip));
    WriteCpu(cpu);
    return true;
}

void Machine::RecoverFromException() {
    // The emulator keeps the exception state of a fault and turns the next
    // one into a double fault; the saved start context clears it, then the
    // live registers go back.
    Cpu cpu;
    ReadCpu(cpu);
    cpu.Eip = ExceptionIp_;
    uc_context_restore(Uc_, InitialContext_);
    KnownValid_ = false;
    PushInterrupt(cpu, ExceptionVector_, ExceptionIp_);
    WriteCpu(cpu);
}

bool Machine::IdleAtKeyboard() {
    if (!Script) return false;
    return Script->OnIdle(Now(), Keys, [this] {
        if (OnSnap) OnSnap();
    });
}

// Jumps emulated time to the next thing that can happen while the program
// waits. Gives false when nothing ever can.
bool Machine::JumpToNextEvent() {
    Picoseconds next = Settings.Until;
    // The next timer edge bounds the jump whenever IRQ 0 is not masked, even
    // if the loop was caught at a moment with interrupts off (inside a DOS
    // call, say) or before its end-of-interrupt: a loop that polls the clock
    // through DOS looks the same from pass to pass within a tick, and would
    // otherwise be thought idle and jump past the moment it waits for.
    if (!(ThePic.Imr & 1)) next = std::min(next, ThePit.NextEdge());
    // A key-script wait that is over counts only once the program has asked
    // for a key again.
    if (Script && Script->ResumeAt() > Now()) next = std::min(next, Script->ResumeAt());
    if (Front) next = std::min(next, Now() + PaceSlice);
    if (next == Never) return false;
    // The program has to run a pass after the jump before the loop check
    // may stop it again.
    DropCandidate();
    QuietBlocks_ = 0;
    if (next > Now()) {
        SkippedPs_ += next - Now();
        ExtraPs_ += next - Now();
        ++IdleSkips_;
    }
    return true;
}

void Machine::Finish(int code, const std::string& ending) {
    Ended_ = true;
    ExitCode_ = code;
    Ending_ = ending;
}

int Machine::Run() {
    Instructions_ = 0;
    while (!Ended_) {
        TakeTimerEdges();
        if (Now() >= Settings.Until) {
            Finish(ExitCodeTimeLimit, "time limit");
            break;
        }
        DeliverIrq0();
        {
            uint32_t flags = 0;
            uc_reg_read(Uc_, UC_X86_REG_EFLAGS, &flags);
            WatchInterruptFlag_ = ThePic.CanDeliver(TimerIrq) && !(flags & Cpu::InterruptFlag);
        }
        StopAt_ = UINT64_MAX;
        UpdateStopAt();
        Stop_ = Stop::None;
        StopPending_ = Stop::None;
        uint16_t cs = 0;
        uint32_t eip = 0;
        uc_reg_read(Uc_, UC_X86_REG_CS, &cs);
        uc_reg_read(Uc_, UC_X86_REG_EIP, &eip);
        KnownValid_ = false;
        Stores_.Sweep();
        uc_err error = uc_emu_start(Uc_, Linear(cs, eip & 0xFFFF), NeverReached, 0, 0);
        if (Trace_) {
            std::fprintf(stderr, "pcsim trace: from %04X:%04X, stop %d at %s, %llu instructions, %.6f s\n", cs,
                         eip & 0xFFFF, int(Stop_), Where().c_str(), (unsigned long long)Instructions_,
                         double(Now()) / double(PsPerSecond));
        }
        if (Stop_ == Stop::Fault) {
            Finish(ExitCodeBenchFault, "fault");
            break;
        }
        if (error == UC_ERR_INSN_INVALID) {
            Fault_ = "invalid instruction at " + Where();
            Finish(ExitCodeBenchFault, "fault");
            break;
        }
        if (error != UC_ERR_OK) {
            Fault_ = std::string("emulator fault: ") + uc_strerror(error) + " at " + Where();
            Finish(ExitCodeBenchFault, "fault");
            break;
        }
        if (Stop_ == Stop::Deadline || Stop_ == Stop::Idle) SyncIp();
        switch (Stop_) {
        case Stop::Exit:
            Finish(ExitCode_, Ending_.empty() ? "program exit" : Ending_);
            break;
        case Stop::EndRun:
            Finish(ExitCodeTimeLimit, "end of key script");
            break;
        case Stop::Exception:
            RecoverFromException();
            break;
        case Stop::KeyboardWait:
        case Stop::Idle:
            if (!JumpToNextEvent()) {
                Fault_ = "the program waits for an interrupt that cannot come, at " + Where();
                Finish(ExitCodeBenchFault, "fault");
            }
            break;
        case Stop::None: {
            // uc_emu_start came back by itself: a hlt, the last instruction seen.
            uc_reg_read(Uc_, UC_X86_REG_CS, &cs);
            uint16_t at = CurrentIp(cs);
            if (Mem.Read8(Linear(cs, at)) != 0xF4) {
                Fault_ = "emulation stopped unexpectedly at " + Where();
                Finish(ExitCodeBenchFault, "fault");
                break;
            }
            eip = uint16_t(at + 1);
            uc_reg_write(Uc_, UC_X86_REG_EIP, &eip);
            if (!JumpToNextEvent()) {
                Fault_ = "hlt with interrupts disabled at " + Hex(cs, 4) + ":" + Hex(at, 4);
                Finish(ExitCodeBenchFault, "fault");
            }
            break;
        }
        default:
            break;
        }
        if (!Ended_ && Front && !Front->Pace(*this)) Finish(ExitCodeTimeLimit, "quit");
    }
    if (Stdout_) std::fflush(Stdout_);
    return ExitCode_;
}

RunReport Machine::Report() const {
    RunReport report;
    report.ExitCode = ExitCode_;
    report.Ending = Ending_;
    report.EmulatedSeconds = double(Now()) / double(PsPerSecond);
    report.Instructions = Instructions_;
    report.PitDivisorAtExit = ThePit.Divisor();
    report.Int8Restored = (uint32_t(Mem.Read16(TimerVector * 4 + 2)) << 16 | Mem.Read16(TimerVector * 4)) ==
                          TheBios.DefaultVector(TimerVector);
    for (int i = 0; i < 4; ++i) report.McrAtExit[i] = Uarts[i].Mcr();
    report.Ticks = Ticks_;
    uint32_t bios = Mem.Read32(Linear(Bios::DataSegment, Bios::TickCount));
    report.BiosTicks = bios >= BiosTicksAtStart_ ? bios - BiosTicksAtStart_ : bios + Bios::TicksPerDay - BiosTicksAtStart_;
    for (const auto& sensor : Sensors) {
        if (!sensor) continue;
        report.SensorRequests += sensor->Requests;
        report.EarlyRequests += sensor->EarlyRequests;
        report.UnpoweredRequests += sensor->UnpoweredRequests;
        report.HighReads.Add(sensor->Margins());
    }
    report.TickInstructionsMedian = TickInstructions_.Median();
    report.TickInstructionsMax = TickInstructions_.Max();
    report.IdleSkips = IdleSkips_;
    report.SkippedSeconds = double(SkippedPs_) / double(PsPerSecond);
    report.DosCalls = TheDos.Calls;
    report.CriticalErrors = CriticalErrors_;
    report.CriticalAnswers = CriticalAnswers_;
    report.Snapshots = SnapshotCount;
    report.CursorRow = TheBios.CursorRow() + 1;
    report.CursorColumn = TheBios.CursorColumn() + 1;
    report.CursorShown = !(TheBios.DataWord(Bios::CursorShape) & Bios::CursorHiddenBit);
    report.FilesOpenAtExit = Files.OpenFiles();
    return report;
}

}  // namespace Bench
