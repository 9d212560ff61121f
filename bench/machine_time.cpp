#include "bench/machine_parts.hpp"

#include <algorithm>

namespace Bench {

using namespace Parts;

// Every source of a future event, in one place: the time limit, the
// stalls, the typist, the front end's pacing, the PIT and the key script.
// Running, the CPU stops at every timer edge (the PIT's output and the
// PIC's request move there). Waiting, a timer edge counts only when IRQ 0
// is not masked, even if the loop was caught with interrupts off (inside a
// DOS call, say) or before its end-of-interrupt: a loop that polls the
// clock through DOS looks the same from pass to pass within a tick, and
// would otherwise be thought idle and jump past the moment it waits for;
// and a key-script wait ends one (a wait that is over counts only once the
// program has asked for a key again). A stall cannot end a wait, but a
// jump stops at its start: a wait that nothing else can end has no next
// event (Never).
Picoseconds Machine::NextEvent(bool waiting) const {
    Picoseconds next = std::min(Settings.Until, Typist_.NextEvent());
    if (Front) next = std::min(next, Now() + PaceSlice);
    if (!waiting || !(ThePic.Imr & 1)) next = std::min(next, ThePit.NextEdge());
    if (waiting && Script && Script->ResumeAt() > Now()) next = std::min(next, Script->ResumeAt());
    if (waiting && next == Never) return Never;
    return std::min(next, Stalls_.NextStart());
}

void Machine::UpdateStopAt() {
    Picoseconds next = NextEvent(false);
    Picoseconds now = Now();
    uint64_t left = next <= now ? 1 : (next - now + InstructionPs_ - Picoseconds{1}) / InstructionPs_;
    StopAt_ = std::min(StopAt_, Instructions_ + std::max<uint64_t>(left, 1));
}

// A port access: its time is that of its own instruction in the block.
void Machine::AtPortStep() {
    if (!Running_) return;
    const CodeBlock& block = *Running_;
    const uint32_t step = PortsSeen_ < block.PortSteps.size() ? block.PortSteps[PortsSeen_] : block.Count() - 1;
    ++PortsSeen_;
    Instructions_ = BlockStart_ + step + 1;
    CurrentLinear_ = block.Address + block.Starts[step];
}

// A block at the return address of the IRQ 0 handler in progress: the
// profiler tells its iret by the stack the block starts with.
void Machine::TickReturned() {
    uint16_t ss = 0, sp = 0;
    uc_reg_read(Uc_, UC_X86_REG_SS, &ss);
    uc_reg_read(Uc_, UC_X86_REG_SP, &sp);
    Ticks_.Returned(ss, sp, Instructions_);
}

// The stalls due: the clock moves on by each, no instruction runs; the
// devices see the time at their next access, the timer edges in a stall
// raise IRQ 0 once it is over. A stall ends at the time limit at the latest.
void Machine::TakeStalls() {
    while (Now() >= Stalls_.NextStart() && Now() < Settings.Until) ExtraPs_ += Stalls_.Take(Settings.Until - Now());
}

void Machine::TakeTimerEdges() {
    if (ThePit.TakeEdges(Now()) > 0) ThePic.Raise(TimerIrq);
}

// Takes irq from the PIC when it may be delivered and the CPU's interrupt
// flag is set; cpu then holds the registers at the moment of delivery.
bool Machine::AcceptIrq(uint8_t irq, Cpu& cpu) {
    if (!ThePic.CanDeliver(irq)) return false;
    ReadCpu(cpu);
    if (!cpu.Flag(Cpu::InterruptFlag)) return false;
    ThePic.Acknowledge(irq);
    return true;
}

bool Machine::DeliverIrq0() {
    Cpu cpu;
    if (!AcceptIrq(TimerIrq, cpu)) return false;
    Ticks_.Delivered(Linear(cpu.Cs, uint16_t(cpu.Eip)), cpu.Ss, uint16_t(cpu.Esp), Instructions_);
    Idle_.Interrupted(Linear(cpu.Cs, uint16_t(cpu.Eip)));
    PushInterrupt(cpu, TimerVector, uint16_t(cpu.Eip));
    WriteCpu(cpu);
    return true;
}

// IRQ 1 (--key-irq on), below IRQ 0: the BIOS's INT 9 handler takes the
// controller's code.
bool Machine::DeliverIrq1() {
    Cpu cpu;
    if (!AcceptIrq(KeyIrq, cpu)) return false;
    ++KeyIrqs_;
    Idle_.Interrupted(Linear(cpu.Cs, uint16_t(cpu.Eip)));
    PushInterrupt(cpu, KeyVector, uint16_t(cpu.Eip));
    WriteCpu(cpu);
    return true;
}

// At an end-of-interrupt the words the BIOS's handler put into its buffer
// move on to the keyboard DOS reads.
void Machine::TakeBiosKeys() {
    uint16_t key = 0;
    while (TheBios.TakeKeyWord(key)) Keys.Arrived(key);
}

bool Machine::KeyIrqWaiting() const { return Settings.KeyIrq && ThePic.CanDeliver(KeyIrq); }

// The controller raises IRQ 1 when it holds a code and none is announced:
// the next code of a key goes once the handler has read the one before.
void Machine::AnnounceKey() {
    if (Keys.Codes.empty() || (ThePic.Irr & (1u << KeyIrq))) return;
    ThePic.Raise(KeyIrq);
    if (ThePic.CanDeliver(KeyIrq)) StopAt_ = Instructions_ + 1;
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
    if (Settings.KeyIrq) {
        if (port == KeyStatusPort) return Keys.ReadStatus();
        if (port == KeyDataPort) {
            const uint8_t code = Keys.ReadData();
            AnnounceKey();
            return code;
        }
        if (port == KeyWordPort) return uint8_t(Keys.Last.Word);
        if (port == KeyWordPort + 1) return uint8_t(Keys.Last.Word >> 8);
    }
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
    if (port == PicCommandPort) {
        if (Settings.KeyIrq) TakeBiosKeys();
        return ThePic.WriteCommand(value);
    }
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
    AtPortStep();
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        ExtraPs_ += PortAccessPs_;
        Idle_.NoteEffect();
        bool ok;
        uint8_t byte = PortRead(uint16_t(port + uint32_t(i)), ok);
        if (!ok) {
            FaultStop("unsupported I/O port: read of port " + Hex(port + uint32_t(i), 4) + "h at " + Where());
            Running_ = nullptr;  // the run ends with this instruction
            return 0xFF;
        }
        value |= uint32_t(byte) << (8 * i);
    }
    UpdateStopAt();
    return value;
}

void Machine::HookOut(uint32_t port, int size, uint32_t value) {
    AtPortStep();
    for (int i = 0; i < size; ++i) {
        ExtraPs_ += PortAccessPs_;
        Idle_.NoteEffect();
        uint16_t p = uint16_t(port + uint32_t(i));
        uint8_t byte = uint8_t(value >> (8 * i));
        if (!PortWrite(p, byte)) {
            std::string what = p == PitCommandPort || p == PicCommandPort ? "command " + Hex(byte, 2) + "h to" : "write of " + Hex(byte, 2) + "h to";
            FaultStop("unsupported I/O port: " + what + " port " + Hex(p, 4) + "h at " + Where());
            Running_ = nullptr;  // the run ends with this instruction
            return;
        }
    }
    // An IRQ 0 that waited for this end-of-interrupt or unmasking goes at
    // the next block; otherwise the next timer edge (at a new rate, maybe)
    // still ends the slice, sooner now by the port access's time.
    if (ThePic.CanDeliver(TimerIrq) || KeyIrqWaiting()) StopAt_ = Instructions_ + 1;
    else UpdateStopAt();
}

}  // namespace Bench
