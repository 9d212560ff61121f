#include "bench/machine_parts.hpp"

#include <cstdio>
#include <string>

namespace Bench {

using namespace Parts;

// The instruction that raised interrupt 'number': a software interrupt ends
// its block (int n, int 3); an exception comes from the instruction EIP
// names. The block has run up to that instruction, which counts.
void Machine::AtInterruptStep(uint32_t number, const Cpu& cpu) {
    if (!Running_) return;
    const CodeBlock& block = *Running_;
    const uint32_t last = block.LastStart();
    const uint8_t opcode = Pc.Mem.Read8(last);
    const bool software = (opcode == 0xCD && Pc.Mem.Read8(last + 1) == number) || (number == 3 && opcode == 0xCC) ||
                          (number == 4 && opcode == 0xCE);
    int step = software ? int(block.Count()) - 1 : block.StepAt(Linear(cpu.Cs, uint16_t(cpu.Eip)));
    if (step < 0) step = block.StepAt(cpu.Eip);  // EIP holding the linear address
    if (step < 0) step = int(block.Count()) - 1;
    Instructions_ = BlockStart_ + uint32_t(step) + 1;
    CurrentLinear_ = block.Address + block.Starts[size_t(step)];
    Running_ = nullptr;
    RunningRewritten_ = false;
}

void Machine::HookInterrupt(uint32_t number) {
    Cpu cpu;
    ReadFrameRegisters(cpu);
    AtInterruptStep(number, cpu);
    uint16_t at = CurrentIp(cpu.Cs);
    uint32_t atLinear = Linear(cpu.Cs, at);
    bool software = (Pc.Mem.Read8(atLinear) == 0xCD && Pc.Mem.Read8(atLinear + 1) == number) ||
                    (number == 3 && Pc.Mem.Read8(atLinear) == 0xCC) || (number == 4 && Pc.Mem.Read8(atLinear) == 0xCE);
    uint16_t ip = software ? uint16_t(at + (Pc.Mem.Read8(atLinear) == 0xCD ? 2 : 1)) : at;
    const bool criticalReturn = software && cpu.Cs == Bios::CodeSegment && at == Bios::CriticalReturnOffset;
    const int stub = software ? Bios::StubVectorAt(cpu.Cs, uint16_t(ip - 2)) : -1;
    if (software && !criticalReturn && stub != int(number)) {
        // The program's int n: through the vector, wherever it points.
        PushInterrupt(cpu, uint8_t(number), ip);
        WriteFrameRegisters(cpu);
        return;
    }
    ReadCpu(cpu);  // a service, the critical return or an exception: all of them
    cpu.Eip = ip;
    if (criticalReturn) {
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
    NativeService(stub, cpu);
}

// What a service of a kept pass answers from, beside the registers: the
// BIOS data area's fields it reads (all of it for the rest), and for
// function 35h the vector it gives.
void Machine::KeepServiceInputs(uint8_t vector, const Cpu& cpu) {
    struct Range {
        uint32_t From, To;
    };
    constexpr Range Clock{0x46C, 0x471}, Keys{0x41A, 0x43E}, Break{0x471, 0x472}, Video{0x449, 0x485},
        Whole{0x400, 0x500};
    auto read = [this](Range range) {
        for (uint32_t a = range.From; a < range.To; ++a) KeepPassRead(a);
    };
    const uint8_t function = cpu.Ah();
    if (vector == 0x21 && (function == 0x2A || function == 0x2C)) {
        read(Clock);
    } else if (vector == 0x21 && (function == 0x01 || function == 0x06 || function == 0x07 || function == 0x08 ||
                                  function == 0x0B || function == 0x0C)) {
        read(Keys);
        read(Break);
    } else if (vector == 0x21 && function == 0x35) {
        for (uint32_t a = 0; a < 4; ++a) KeepPassRead(uint32_t(cpu.Al()) * 4 + a);
    } else if (vector == 0x10 && (function == 0x03 || function == 0x0F)) {
        read(Video);
    } else {
        read(Whole);
    }
}

void Machine::NativeService(int vector, Cpu& cpu) {
    // DOS and the video BIOS take their time; the defaults that only return
    // take no more than their instructions.
    if (vector == 0x21 || vector == 0x10) ExtraPs_ += std::chrono::microseconds{ServiceCostUs};
    uint16_t ip = uint16_t(cpu.Eip);
    uint32_t frame = Linear(cpu.Ss, uint16_t(cpu.Esp));
    auto caller = [&] { return Hex(Pc.Mem.Read16(frame + 2), 4) + ":" + Hex(uint16_t(Pc.Mem.Read16(frame) - 2), 4); };
    if (Trace_) std::fprintf(stderr, "pcsim trace: INT %02Xh AX=%04X from %s\n", vector, cpu.Ax(), caller().c_str());
    if (Keeping_ == Keeping::Recording) KeepServiceInputs(uint8_t(vector), cpu);
    ServiceResult result = Pc.Service(uint8_t(vector), cpu, Now());
    const bool givesFlags = vector == 0x21;
    switch (result.What) {
    case ServiceResult::Done:
    case ServiceResult::Pure: {
        if (result.What == ServiceResult::Done) Idle_.NoteEffect();
        if (givesFlags) {
            // The stub's iret takes the caller's flags from the stack: the
            // service's carry and zero flags go there.
            uint16_t flags = Pc.Mem.Read16(frame + 4);
            constexpr uint16_t given = Cpu::CarryFlag | Cpu::ZeroFlag;
            flags = uint16_t((flags & ~given) | (cpu.Eflags & given));
            Pc.Mem.Write16(frame + 4, flags);
        }
        WriteCpu(cpu);
        return;
    }
    case ServiceResult::Block: {
        uint32_t eip = uint16_t(ip - 2);
        if (FastRegs_) FastView().Eip = eip;
        else uc_reg_write(Uc_, UC_X86_REG_EIP, &eip);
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
// The bench uses the caller's stack for that picture.
void Machine::RaiseCritical(Cpu& cpu, uint16_t ip) {
    constexpr uint8_t DriveC = 2;
    const DosFiles::CriticalError& error = Pc.Files.Critical;
    Cpu caller = cpu;
    caller.Eip = uint16_t(ip - 2);
    Critical_.Raise(caller, error);
    uint16_t sp = uint16_t(cpu.Esp);
    for (uint16_t value : {cpu.Es, cpu.Ds, uint16_t(cpu.Ebp), uint16_t(cpu.Edi), uint16_t(cpu.Esi), cpu.Dx(),
                           cpu.Cx(), cpu.Bx(), cpu.Ax()}) {
        sp = uint16_t(sp - 2);
        Pc.Mem.Write16(Linear(cpu.Ss, sp), value);
    }
    Cpu::Set16(cpu.Esp, sp);
    const uint8_t flags = uint8_t(Critical_.Allowed() | uint8_t(error.Where) << 1 | (error.Write ? 1 : 0));
    cpu.SetAx(uint16_t(flags << 8 | DriveC));
    Cpu::Set16(cpu.Edi, error.Code);
    Cpu::Set16(cpu.Ebp, Bios::CodeSegment);
    Cpu::Set16(cpu.Esi, Bios::DiskDeviceHeaderOffset);
    cpu.Cs = Bios::CodeSegment;
    PushInterrupt(cpu, 0x24, Bios::CriticalReturnOffset);
    if (Trace_) std::fprintf(stderr, "pcsim trace: INT 24h AX=%04X DI=%04X\n", cpu.Ax(), uint16_t(cpu.Edi));
    WriteCpu(cpu);
}

// The handler returned: DOS ignores the error (the call reports success),
// tries the call again, ends the program as function 4Ch would (none of its
// exit procedures run), or fails the call with error 53h, as the answer it
// acts on says.
void Machine::CriticalReturn(Cpu& cpu) {
    using Answer = CriticalState::Answer;
    const Answer answer = Critical_.Answered(cpu.Al());
    Cpu caller = Critical_.Caller();
    const uint8_t function = caller.Ah();
    if (answer == Answer::Abort) {
        ExitCode_ = 0;
        Ending_ = RunEnding::CriticalAbort;
        StopWith(Stop::Exit);
        return;
    }
    if (answer != Answer::Retry) {
        if (function == 0x3E) Pc.Files.Release(caller.Bx());  // DOS gives the handle up
        if (answer == Answer::Ignore) caller.SetAx(caller.Cx());  // a read or write of all it asked for
        else caller.SetAx(DosFiles::ErrorFailedByHandler);
        // Past the stub's int 21h, whose iret takes the caller's flags with the carry.
        caller.Eip = uint16_t(caller.Eip + 2);
        const uint32_t frame = Linear(caller.Ss, uint16_t(caller.Esp));
        uint16_t flags = Pc.Mem.Read16(frame + 4);
        flags = uint16_t(answer == Answer::Fail ? flags | Cpu::CarryFlag : flags & ~Cpu::CarryFlag);
        Pc.Mem.Write16(frame + 4, flags);
    }
    Idle_.NoteEffect();
    WriteCpu(caller);
}

// Unicorn leaves EIP at the start of the block here, even after it has
// stopped: the message names the block (the instruction itself when the
// block has only one).
bool Machine::HookUnmapped(int type, uint64_t address, int size) {
    const char* what = type == UC_MEM_WRITE_UNMAPPED ? "write to" : type == UC_MEM_FETCH_UNMAPPED ? "fetch from" : "read of";
    const bool oneInstruction = !Running_ || Running_->Count() == 1;
    if (Running_) CurrentLinear_ = Running_->Address;
    FaultStop(std::string("memory access outside the emulated megabyte: ") + what + " linear address " +
              Hex(uint32_t(address), 6) + "h (" + std::to_string(size) + " bytes) " +
              (oneInstruction ? "at " : "in the block at ") + Where());
    return false;
}

}  // namespace Bench
