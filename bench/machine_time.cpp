#include "bench/machine_parts.hpp"

#include <algorithm>

namespace Bench {

using namespace Parts;

// The sources of future events beside the board's timer (see
// EventSchedule), in the order they fire: a stall first, so that the timer
// edges in it go after it; the typist's keys before the ticks that may read
// them. A stall is the clock moving on by its length with no instruction
// run (the devices see the time at their next access); it ends at the time
// limit at the latest, and cannot end a wait, but a jump stops at its
// start. Waiting, a key-script wait ends one (a wait that is over counts
// only once the program has asked for a key again).
void Machine::DefineEventSources() {
    EventFunctions& stalls = Events_[0];
    stalls.Next = [this](bool) { return Stalls_.NextStart(); };
    stalls.Take = [this](Picoseconds now) {
        Picoseconds taken{};
        while (now + taken >= Stalls_.NextStart() && now + taken < Settings.Until) {
            taken += Stalls_.Take(Settings.Until - now - taken);
        }
        return taken;
    };
    stalls.Ends = false;
    EventFunctions& typist = Events_[1];
    typist.Next = [this](bool) { return Typist_.NextEvent(); };
    typist.Take = [this](Picoseconds now) {
        Typist_.TakeDue(now, Pc.Keys, Script && Script->WantsIdle(now));
        return Picoseconds{};
    };
    Events_[2].Next = [this](bool) { return Settings.Until; };
    Events_[3].Next = [this](bool) { return Front ? Now() + PaceSlice : Never; };
    Events_[4].Next = [this](bool waiting) {
        return waiting && Script && Script->ResumeAt() > Now() ? Script->ResumeAt() : Never;
    };
}

// The sources this run can have events from, in their order: one that
// never has any (no stalls, no typist, no front end, no key script) would
// only be asked again at every tick.
void Machine::ScheduleEventSources() {
    Pc.Events.Clear();
    if (!Settings.Stalls.empty()) Pc.Events.Add(Events_[0]);
    if (Settings.Typing.Period > Picoseconds::zero()) Pc.Events.Add(Events_[1]);
    Pc.Events.Add(Pc.TimerEdges());
    if (Settings.Until != Never) Pc.Events.Add(Events_[2]);
    if (Front) Pc.Events.Add(Events_[3]);
    if (Script) Pc.Events.Add(Events_[4]);
}

void Machine::UpdateStopAt() {
    NextEventAt_ = NextEvent(false);
    StopBefore(NextEventAt_);
}

// The slice ends at the first block at or after 'next' in emulated time.
void Machine::StopBefore(Picoseconds next) {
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
    uint16_t ss = 0;
    uint32_t esp = 0;
    ReadStack(ss, esp);
    Ticks_.Returned(ss, uint16_t(esp), Instructions_);
}

// The interrupt the board lets go, taken when the CPU's interrupt flag is
// set: IRQ 0 counts in the tick profile, IRQ 1 (--key-irq on) goes to the
// BIOS's INT 9 handler, which takes the controller's code. The frame goes
// into memory; the registers change in 'cpu'.
bool Machine::DeliverIrq(Cpu& cpu) {
    if (!Pc.IrqWaiting()) return false;
    const int vector = Pc.TakeIrq(cpu.Flag(Cpu::InterruptFlag));
    if (vector < 0) return false;
    const uint32_t at = Linear(cpu.Cs, uint16_t(cpu.Eip));
    if (vector == TimerVector) {
        Ticks_.Delivered(at, cpu.Ss, uint16_t(cpu.Esp), Instructions_);
        DeliveredTick_ = true;
        DeliveredAt_ = at;
        DeliveredSs_ = cpu.Ss;
        DeliveredSp_ = cpu.Esp;
    }
    if (vector == KeyVector) ++KeyIrqs_;
    Idle_.Interrupted(at);
    PushInterrupt(cpu, uint8_t(vector), uint16_t(cpu.Eip));
    return true;
}

void Machine::PushInterrupt(Cpu& cpu, uint8_t vector, uint16_t returnIp) {
    uint16_t sp = uint16_t(cpu.Esp);
    sp = uint16_t(sp - 2);
    Pc.Mem.Write16(Linear(cpu.Ss, sp), uint16_t(cpu.Eflags));
    sp = uint16_t(sp - 2);
    Pc.Mem.Write16(Linear(cpu.Ss, sp), cpu.Cs);
    sp = uint16_t(sp - 2);
    Pc.Mem.Write16(Linear(cpu.Ss, sp), returnIp);
    Cpu::Set16(cpu.Esp, sp);
    cpu.SetFlag(Cpu::InterruptFlag, false);
    cpu.SetFlag(Cpu::TrapFlag, false);
    cpu.Eip = Pc.Mem.Read16(uint32_t(vector) * 4);
    cpu.Cs = Pc.Mem.Read16(uint32_t(vector) * 4 + 2);
}

uint32_t Machine::HookIn(uint32_t port, int size) {
    AtPortStep();
    const bool keyWasWaiting = KeyIrqWaiting();
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        ExtraPs_ += PortAccessPs_;
        Idle_.NoteEffect();
        uint8_t byte = 0xFF;
        if (!Pc.In(uint16_t(port + uint32_t(i)), Now(), byte)) {
            FaultStop("unsupported I/O port: " + Board::PortRefusal(uint16_t(port + uint32_t(i)), false, 0) + " at " + Where());
            Running_ = nullptr;  // the run ends with this instruction
            return 0xFF;
        }
        value |= uint32_t(byte) << (8 * i);
    }
    // A key code read lets the controller announce the next: it goes at
    // the next block. A read moves no source's next event (a sensor's
    // edges are none), but the access's time brings the next one nearer;
    // the front end's pacing moves with the time, and is asked again.
    if (!keyWasWaiting && KeyIrqWaiting()) StopAt_ = Instructions_ + 1;
    else if (Front) UpdateStopAt();
    else StopBefore(NextEventAt_);
    return value;
}

void Machine::HookOut(uint32_t port, int size, uint32_t value) {
    AtPortStep();
    for (int i = 0; i < size; ++i) {
        ExtraPs_ += PortAccessPs_;
        Idle_.NoteEffect();
        uint16_t p = uint16_t(port + uint32_t(i));
        uint8_t byte = uint8_t(value >> (8 * i));
        if (!Pc.Out(p, byte, Now())) {
            FaultStop("unsupported I/O port: " + Board::PortRefusal(p, true, byte) + " at " + Where());
            Running_ = nullptr;  // the run ends with this instruction
            return;
        }
    }
    // An IRQ 0 that waited for this end-of-interrupt or unmasking goes at
    // the next block; otherwise the next timer edge (at a new rate, maybe)
    // still ends the slice, sooner now by the port access's time.
    if (Pc.ThePic.CanDeliver(TimerIrq) || KeyIrqWaiting()) StopAt_ = Instructions_ + 1;
    else UpdateStopAt();
}

}  // namespace Bench
