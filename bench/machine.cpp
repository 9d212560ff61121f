#include "bench/machine.hpp"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "bench/machine_parts.hpp"

namespace Bench {

using namespace Parts;

namespace {

constexpr uint32_t NeverReached = 0x1FFFFF;  // 'until' of uc_emu_start: outside the megabyte

Machine* Of(void* user) { return static_cast<Machine*>(user); }

void OnBlock(uc_engine*, uint64_t address, uint32_t size, void* user) { Of(user)->HookBlock(address, size); }
void OnBiosTimer(uc_engine*, uint64_t, uint32_t, void* user) { Of(user)->HookBiosTimer(); }
void OnInterrupt(uc_engine*, uint32_t number, void* user) { Of(user)->HookInterrupt(number); }
uint32_t OnIn(uc_engine*, uint32_t port, int size, void* user) { return Of(user)->HookIn(port, size); }
void OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
    Of(user)->HookOut(port, size, value);
}
void OnWrite(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* user) {
    Of(user)->HookWrite(address, size, value);
}
void OnRead(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user) {
    Of(user)->HookRead(address, size);
}
bool OnUnmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    return Of(user)->HookUnmapped(int(type), address, size);
}

}  // namespace

Machine::Machine(const MachineSettings& settings)
    : Pc(settings.Drive, settings.DiskFree, settings.Disk), Settings(settings) {
    InstructionPs_ = Picoseconds(std::llround(1e6 / std::max(settings.Mips, 0.001)));
    PortAccessPs_ = std::chrono::nanoseconds{settings.IoNs};
    for (int i = 0; i < 4; ++i) {
        if (settings.Wirings[i] == Wiring::Dht22) {
            Dht22Settings sensor = settings.Sensor;
            sensor.Seed += uint64_t(i);
            sensor.Recorded = settings.Captures[i];
            sensor.DaySecondsAtStart = uint32_t(settings.Hour * 3600 + settings.Minute * 60 + settings.Second);
            Sensors[i] = std::make_shared<Dht22>(sensor);
            HighReadCounters[i] = std::make_unique<HighReadCounter>(*Sensors[i]);
            Pc.Uarts[i].Watch(HighReadCounters[i].get());
            Pc.Uarts[i].Attach(Sensors[i]);
        } else if (settings.Wirings[i] == Wiring::Open) {
            Pc.Uarts[i].Attach(std::make_shared<PullUp>());
        }
    }
    Pc.Ports = settings.Ports;
    Pc.KeyIrq = settings.KeyIrq;
    DefineEventSources();
    if (settings.Keys) Script.emplace(*settings.Keys);
    Trace_ = std::getenv("PCSIM_TRACE") != nullptr;
    // PCSIM_EMULATOR_ONLY: every block in the emulator, none on the small
    // CPU (to compare: every figure is the same).
    if (std::getenv("PCSIM_EMULATOR_ONLY")) Settings.FastBlocks = false;
    if (std::getenv("PCSIM_NO_REPEATS")) Settings.RepeatPasses = false;
    Pc.TheDos.IdleAtKeyboard = [this] { return IdleAtKeyboard(); };

    // The CPU, and a second one on the same memory that runs only the
    // passes of idle loops that are kept: its hook on reads would slow down
    // every other instruction.
    for (uc_struct** cpu : {&Main_, &Tracker_}) {
        uc_open(UC_ARCH_X86, UC_MODE_16, cpu);
        uc_struct* uc = *cpu;
        uc_mem_map_ptr(uc, 0, MemoryBytes, UC_PROT_ALL, Pc.Mem.Bytes.data());
        uc_hook hook;
        uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(OnBlock), this, 1, 0);
        // After OnBlock, which may stop the run before the block: only the
        // block at the handler's first instruction, and only when it runs.
        const uint64_t biosTimer = BiosTimerEntry();
        uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(OnBiosTimer), this, biosTimer, biosTimer);
        uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), this, 1, 0);
        uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnIn), this, 1, 0, UC_X86_INS_IN);
        uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnOut), this, 1, 0, UC_X86_INS_OUT);
        uc_hook_add(uc, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(OnWrite), this, 1, 0);
        uc_hook_add(uc, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(OnUnmapped), this, 1, 0);
        if (uc == Tracker_) uc_hook_add(uc, &hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(OnRead), this, 1, 0);
    }
    Uc_ = Main_;
    Stores_.Attach(Main_);
    TrackerStores_.Attach(Tracker_);
    uc_context_alloc(Uc_, &Context_);
    Touched_.assign(MemoryBytes, 0);
    Pc.Mem.CodePages = CodePages_.data();
    WrittenIn_.assign(MemoryBytes, 0);
}

Machine::~Machine() {
    if (InitialContext_) uc_context_free(InitialContext_);
    if (Context_) uc_context_free(Context_);
    if (Tracker_) uc_close(Tracker_);
    if (Main_) uc_close(Main_);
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

std::string Machine::StdoutProblem() const {
    if (!Stdout_ || (std::fflush(Stdout_) == 0 && !std::ferror(Stdout_))) return "";
    return "--stdout " + Settings.StdoutPath + ": could not write it whole";
}

bool Machine::Load(const std::vector<uint8_t>& image, std::string& error) {
    if (!CheckComImage(image, error)) return false;
    if (!Settings.StdoutPath.empty()) {
        Stdout_ = std::fopen(Settings.StdoutPath.c_str(), "wb");
        if (!Stdout_) {
            error = "cannot write " + Settings.StdoutPath;
            return false;
        }
        Pc.TheDos.StdoutFile = Stdout_;
    }

    // What a DOS leaves behind: junk from the end of the image to the top of
    // conventional memory.
    std::mt19937 junk(uint32_t(Settings.JunkSeed));
    for (uint32_t a = Linear(PspSegment, 0); a < 0xA0000; ++a) Pc.Mem.Bytes[a] = uint8_t(junk());

    const uint32_t ticks = Bios::FirstTickOf(uint32_t(Settings.Hour * 3600 + Settings.Minute * 60 + Settings.Second));
    Pc.TheBios.Reset(Settings.Ports, ticks, Settings.BiosTick, Settings.KeyIrq);
    BiosTimerCalls_ = 0;
    Pc.TheDos.Reset(Settings.Date);
    Pc.Files.Reset();
    Pc.ResetDevices();
    KeyIrqs_ = 0;
    Ticks_.Reset();
    Critical_.Reset();
    Idle_.Reset();
    Stalls_.Reset(Settings.Stalls, Settings.StallSeed);
    Typist_.Reset(Settings.Typing, Settings.StallSeed);

    // The PSP: INT 20h at 0, the top of memory, the vectors DOS gives back,
    // no environment strings, an empty command tail.
    uint32_t psp = Linear(PspSegment, 0);
    for (uint32_t i = 0; i < 0x100; ++i) Pc.Mem.Bytes[psp + i] = 0;
    Pc.Mem.Write16(psp + 0x00, 0x20CD);
    Pc.Mem.Write16(psp + 0x02, 0xA000);
    for (int i = 0; i < 3; ++i) Pc.Mem.Write32(psp + 0x0A + uint32_t(4 * i), Pc.Mem.Read32(uint32_t(0x22 + i) * 4));
    Pc.Mem.Write16(psp + 0x2C, 0);
    Pc.Mem.Write8(psp + 0x80, 0);
    Pc.Mem.Write8(psp + 0x81, 0x0D);
    std::memcpy(&Pc.Mem.Bytes[Linear(PspSegment, 0x100)], image.data(), image.size());
    Pc.Mem.Write16(Linear(PspSegment, 0xFFFE), 0);  // DOS's zero word: ret goes to INT 20h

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
    Pc.Mem.Changes = 0;
    return true;
}

void Machine::ReadCpu(Cpu& cpu) {
    if (FastRegs_) {  // a hook in a slice on the small CPU
        cpu = FastView();
        return;
    }
    if (RegistersHeld_) {
        cpu = Held_;
        Known_ = cpu;
        KnownValid_ = true;
        return;
    }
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
    if (FastRegs_) {
        FastView() = cpu;
        return;
    }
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

// The registers an interrupt's frame takes and changes: CS, EIP, EFLAGS,
// SS and ESP. Going through a vector needs no others, and reading all of
// them is most of what a DOS call costs the host.
namespace {
constexpr int FrameRegisterIds[5] = {UC_X86_REG_CS, UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_SS,
                                     UC_X86_REG_ESP};
}  // namespace

void Machine::ReadFrameRegisters(Cpu& cpu) {
    if (FastRegs_) {
        cpu = FastView();
        return;
    }
    uint32_t values[5] = {};
    void* pointers[5];
    for (int i = 0; i < 5; ++i) pointers[i] = &values[i];
    uc_reg_read_batch(Uc_, const_cast<int*>(FrameRegisterIds), pointers, 5);
    cpu.Cs = uint16_t(values[0]);
    cpu.Eip = values[1];
    cpu.Eflags = values[2];
    cpu.Ss = uint16_t(values[3]);
    cpu.Esp = values[4];
}

// CS first, so that EIP is taken relative to the new CS; SS is never
// changed by a frame.
void Machine::WriteFrameRegisters(const Cpu& cpu) {
    if (FastRegs_) {
        Cpu& view = FastView();
        view.Cs = cpu.Cs;
        view.Esp = cpu.Esp;
        view.Eflags = cpu.Eflags;
        view.Eip = cpu.Eip;
        return;
    }
    uint32_t cs = cpu.Cs;
    uc_reg_write(Uc_, UC_X86_REG_CS, &cs);
    uc_reg_write(Uc_, UC_X86_REG_ESP, &cpu.Esp);
    uc_reg_write(Uc_, UC_X86_REG_EFLAGS, &cpu.Eflags);
    uc_reg_write(Uc_, UC_X86_REG_EIP, &cpu.Eip);
    KnownValid_ = false;
}

std::string Machine::Where() const {
    uint16_t cs = 0;
    if (FastRegs_) cs = FastView().Cs;
    else uc_reg_read(Uc_, UC_X86_REG_CS, &cs);
    return Hex(cs, 4) + ":" + Hex(CurrentIp(cs), 4);
}

// Unicorn 2.0.1 in 16-bit mode may leave EIP holding a linear address
// after a hook; the bench keeps the address of the instruction it knows to
// be running (from the blocks) and derives IP from it.
uint16_t Machine::CurrentIp(uint16_t cs) const {
    return uint16_t(CurrentLinear_ - (uint64_t(cs) << 4));
}

void Machine::SyncIp() {
    uint16_t cs = 0;
    uc_reg_read(Uc_, UC_X86_REG_CS, &cs);
    uint32_t eip = CurrentIp(cs);
    uc_reg_write(Uc_, UC_X86_REG_EIP, &eip);
}

// The handler's code jumps back only inside itself: a block at its entry
// is a call (through the vector or chained to by the program's handler).
void Machine::HookBiosTimer() {
    if (Stop_ == Stop::None) ++BiosTimerCalls_;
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

std::string_view EndingWords(RunEnding ending) {
    switch (ending) {
    case RunEnding::NotEnded:
        return "";
    case RunEnding::ProgramExit:
        return "program exit";
    case RunEnding::CriticalAbort:
        return "critical error abort";
    case RunEnding::TimeLimit:
        return "time limit";
    case RunEnding::EndOfKeyScript:
        return "end of key script";
    case RunEnding::Quit:
        return "quit";
    case RunEnding::Fault:
        return "fault";
    case RunEnding::Signal:
        return "signal";
    }
    return "";
}

void Machine::Finish(int code, RunEnding ending) {
    Ended_ = true;
    ExitCode_ = code;
    Ending_ = ending;
}

void Machine::RemoveTranslations(uc_struct* uc) {
    uc_ctl_remove_cache(uc, 0, MemoryBytes);
    Fast_.Forget();
}

// A slice on the emulator from 'cpu''s place (its registers written):
// on the tracking CPU when the pass is to be kept.
int Machine::RunEmulator(const Cpu& cpu, bool tracking) {
    KnownValid_ = false;
    Stores_.Sweep();
    if (tracking) {
        CopyContext(Main_, Tracker_);
        Uc_ = Tracker_;
        TrackerStores_.Sweep();
    }
    const int error = uc_emu_start(Uc_, Linear(cpu.Cs, cpu.Eip & 0xFFFF), NeverReached, 0, 0);
    if (tracking) {
        CopyContext(Tracker_, Main_);
        Uc_ = Main_;
        KnownValid_ = false;
    }
    return error;
}

int Machine::Run() {
    Instructions_ = 0;
    ScheduleEventSources();
    while (!Ended_) {
        ExtraPs_ += Pc.Events.FireDue(Now());
        if (Now() >= Settings.Until) {
            Finish(ExitCodeTimeLimit, RunEnding::TimeLimit);
            break;
        }
        DeliveredTick_ = false;
        Cpu cpu;
        ReadCpu(cpu);
        DeliverIrq(cpu);
        uint16_t cs = cpu.Cs;
        uint32_t eip = cpu.Eip;
        WatchInterruptFlag_ = Pc.IrqWaiting() && !(cpu.Eflags & Cpu::InterruptFlag);
        StopAt_ = UINT64_MAX;
        UpdateStopAt();
        Stop_ = Stop::None;
        // Back in an idle loop after a tick: its pass is done as kept, or
        // run on the tracking CPU to be kept.
        const bool resuming = Settings.KeepIdlePasses && AfterIdleJump_ && DeliveredTick_;
        const bool tracking = resuming && !(Kept_.Valid && Kept_.Point == DeliveredAt_);
        KeptArmed_ = resuming && !tracking;
        AfterIdleJump_ = false;
        // Each CPU translates code for itself: a store into a page of code
        // made on the other one leaves translations behind that no longer
        // hold, and they go.
        const uint64_t codeStores = CodeStores_;
        if (tracking) {
            StartKeeping(DeliveredAt_);
            if (CodeStores_ != TrackerCodeStores_) RemoveTranslations(Tracker_);
        }
        // The slice on the small CPU as far as its blocks are plain, and on
        // the emulator from where they are not.
        const bool fastStopped = Settings.FastBlocks && RunFast(cpu, tracking);
        WriteCpu(cpu);
        uc_err error = UC_ERR_OK;
        if (fastStopped) {
            // The emulator's registers are those the small CPU left.
            Known_ = cpu;
            KnownValid_ = true;
            Held_ = cpu;
            RegistersHeld_ = true;
        } else {
            RegistersHeld_ = false;
            error = uc_err(RunEmulator(cpu, tracking));
        }
        if (tracking) {
            if (CodeStores_ != codeStores) RemoveTranslations(Main_);
            TrackerCodeStores_ = CodeStores_;
            FinishKeeping();
        }
        KeptArmed_ = false;
        // The last block ran to its end (a hlt, a fault): its last instruction is the one.
        if (Running_) CurrentLinear_ = Running_->LastStart();
        FinishBlock();
        if (Trace_) {
            std::fprintf(stderr, "pcsim trace: from %04X:%04X, stop %d at %s, %llu instructions, %.6f s\n", cs,
                         eip & 0xFFFF, int(Stop_), Where().c_str(), (unsigned long long)Instructions_,
                         InSeconds(Now()));
        }
        if (Stop_ == Stop::Fault) {
            Finish(ExitCodeBenchFault, RunEnding::Fault);
            break;
        }
        if (error == UC_ERR_INSN_INVALID) {
            Fault_ = "invalid instruction at " + Where();
            Finish(ExitCodeBenchFault, RunEnding::Fault);
            break;
        }
        if (error != UC_ERR_OK) {
            Fault_ = std::string("emulator fault: ") + uc_strerror(error) + " at " + Where();
            Finish(ExitCodeBenchFault, RunEnding::Fault);
            break;
        }
        if (!fastStopped && (Stop_ == Stop::Deadline || Stop_ == Stop::Idle)) SyncIp();
        switch (Stop_) {
        case Stop::Exit:
            Finish(ExitCode_, Ending_ == RunEnding::NotEnded ? RunEnding::ProgramExit : Ending_);
            break;
        case Stop::EndRun:
            Finish(ExitCodeTimeLimit, RunEnding::EndOfKeyScript);
            break;
        case Stop::Exception:
            RecoverFromException();
            break;

        case Stop::KeyboardWait:
        case Stop::Idle:
            // A key on its way through IRQ 1 is the next event.
            if (KeyIrqWaiting()) break;
            AfterIdleJump_ = Stop_ == Stop::Idle;
            if (!JumpToNextEvent()) {
                Fault_ = "the program waits for an interrupt that cannot come, at " + Where();
                Finish(ExitCodeBenchFault, RunEnding::Fault);
            }
            break;
        case Stop::None: {
            // uc_emu_start came back by itself: a hlt, the last instruction seen.
            uc_reg_read(Uc_, UC_X86_REG_CS, &cs);
            uint16_t at = CurrentIp(cs);
            if (Pc.Mem.Read8(Linear(cs, at)) != 0xF4) {
                Fault_ = "emulation stopped unexpectedly at " + Where();
                Finish(ExitCodeBenchFault, RunEnding::Fault);
                break;
            }
            // With interrupts off nothing the bench has (no NMI, no reset)
            // wakes a halted CPU, an IRQ waiting at the PIC or not.
            uint32_t flags = 0;
            uc_reg_read(Uc_, UC_X86_REG_EFLAGS, &flags);
            if (!(flags & Cpu::InterruptFlag)) {
                Fault_ = "the program halted with interrupts disabled at " + Hex(cs, 4) + ":" + Hex(at, 4) +
                         ": a PC would hang here";
                Finish(ExitCodeBenchFault, RunEnding::Fault);
                break;
            }
            eip = uint16_t(at + 1);
            uc_reg_write(Uc_, UC_X86_REG_EIP, &eip);
            if (!JumpToNextEvent()) {
                Fault_ = "the program halted waiting for an interrupt that cannot come, at " + Hex(cs, 4) + ":" +
                         Hex(at, 4);
                Finish(ExitCodeBenchFault, RunEnding::Fault);
            }
            break;
        }
        default:
            break;
        }
        if (!Ended_ && Front && !Front->Pace(*this)) Finish(ExitCodeTimeLimit, RunEnding::Quit);
        if (!Ended_ && StopSignal && *StopSignal != 0) Finish(128 + *StopSignal, RunEnding::Signal);
    }
    if (Stdout_) std::fflush(Stdout_);
    if (std::getenv("PCSIM_BLOCKS")) {
        std::fprintf(stderr, "blocks: %llu small CPU (%llu passes repeated), %llu emulator, %llu instructions\n",
                     (unsigned long long)FastBlocks_, (unsigned long long)RepeatedPasses_,
                     (unsigned long long)EmulatorBlocks_, (unsigned long long)Instructions_);
    }
    return ExitCode_;
}

}  // namespace Bench
