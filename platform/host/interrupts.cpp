// The processor's interrupt flag, the delivery of the interrupts the board
// lets go (bench/board.hpp: the 8259's rules, so a handler that sends its
// end-of-interrupt and enables interrupts may be entered again, as on a
// PC), the vectors, and the host functions that stand where they point.
//
// The vectors start as the bench's BIOS leaves them: each at its stub in
// the ROM at F000:4n, vector 8 at the ROM's timer handler. The program's
// own handlers are host functions entered by HostInterruptAddress, which
// gives each an address in a segment of its own. A stub runs the board's
// service for its vector (the defaults that only return do nothing), and
// the timer handler does what the ROM's code does: counts the tick (with
// its midnight roll-over), calls INT 1Ch and ends its interrupt. DOS's own
// INT 23h ends the program as a Ctrl-C does. A vector or a CallAsInterrupt
// that leads to any other address stops the run: there is no code there.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/board.hpp"
#include "platform/exitproc.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/interrupts.hpp"

namespace {

using namespace Host::Internal;
using Handler = void (*)();
using Bench::Bios;

constexpr uint8_t UserTickVector = 0x1C;

// Host functions entered by HostInterruptAddress, each at offset
// index * EntrySpacing of EntrySegment. The table lives as long as the
// process, so an address stays the same across Reset.
constexpr uint16_t EntrySegment = 0xC800;
constexpr uint16_t EntrySpacing = 16;

std::vector<Handler>& Entries() {
    static std::vector<Handler> entries;
    return entries;
}

constexpr FarAddress BiosTickAddress{Bios::TimerHandlerOffset, Bios::CodeSegment};

bool InterruptFlag = true;
uint32_t Deliveries = 0;

// What a handler at an address is: a host function, the ROM's timer
// handler, or the stub of a vector.
struct Target {
    Handler Function = nullptr;
    int Stub = -1;
    bool Found() const { return Function != nullptr || Stub >= 0; }
};

void BiosTickHandler() {
    MachineBoard().TheBios.CountTick();
    CallAsInterrupt(VectorAt(UserTickVector));
    BusOut(Bench::PicCommandPort, Bench::Pic::NonSpecificEoi, true);
}

Target TargetAt(FarAddress address) {
    if (address == BiosTickAddress) return {BiosTickHandler};
    // A stub's int instruction follows its sti.
    const int stub = Bios::StubVectorAt(address.Segment, uint16_t(address.Offset + 1));
    if (stub >= 0 && address.Offset % 4 == 0) return {nullptr, stub};
    if (address.Segment != EntrySegment || address.Offset % EntrySpacing != 0) return {};
    size_t index = address.Offset / EntrySpacing;
    return index < Entries().size() ? Target{Entries()[index]} : Target{};
}

std::string Describe(FarAddress address) {
    char text[16];
    snprintf(text, sizeof text, "%04X:%04X", address.Segment, address.Offset);
    return text;
}

// A stub's service with the registers a host function has none of: only
// the defaults that do nothing and DOS's INT 23h are reached this way.
void RunStub(int vector) {
    if (vector == Bench::BreakVector) Terminate(ExitCodeBreak);
    Bench::Cpu cpu;
    Service(uint8_t(vector), cpu);
}

// The flag as an interrupt entry leaves it (clear) for the handler's run,
// given back as its iret would, also when the run ends in an exception.
class InterruptScope {
public:
    InterruptScope() : SavedFlag(InterruptFlag) { InterruptFlag = false; }
    ~InterruptScope() { InterruptFlag = SavedFlag; }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    bool SavedFlag;
};

void Run(FarAddress address) {
    const Target target = TargetAt(address);
    if (!target.Found()) throw Host::HostStop{"no interrupt handler at " + Describe(address)};
    InterruptScope scope;
    if (target.Function) target.Function();
    else RunStub(target.Stub);
}

}  // namespace

namespace Host::Internal {

FarAddress VectorAt(uint8_t vector) {
    uint32_t at = uint32_t(vector) * 4;
    return FarAddress{Host::PeekWord(at), Host::PeekWord(at + 2)};
}

void StoreVector(uint8_t vector, FarAddress handler) {
    uint32_t at = uint32_t(vector) * 4;
    Host::PokeWord(at, handler.Offset);
    Host::PokeWord(at + 2, handler.Segment);
}

bool IsHandler(FarAddress address) { return TargetAt(address).Found(); }

void DeliverInterrupts() {
    for (int vector; (vector = MachineBoard().TakeIrq(InterruptFlag)) >= 0;) {
        if (vector == Bench::TimerVector) ++Deliveries;
        Run(VectorAt(uint8_t(vector)));
    }
}

void ResetInterrupts() {
    InterruptFlag = true;
    Deliveries = 0;
}

}  // namespace Host::Internal

namespace Host {

FarAddress DefaultTickHandler() { return BiosTickAddress; }

uint32_t BiosTicks() { return MachineBoard().TheBios.TickCountNow(); }

uint32_t TickInterrupts() { return Deliveries; }

bool InterruptsEnabled() { return InterruptFlag; }

}  // namespace Host

FarAddress HostInterruptAddress(void (*handler)()) {
    std::vector<Handler>& entries = Entries();
    size_t index = 0;
    while (index < entries.size() && entries[index] != handler) ++index;
    if (index == entries.size()) {
        if (index >= 0x10000 / EntrySpacing) throw Host::HostStop{"too many interrupt entries"};
        entries.push_back(handler);
    }
    return FarAddress{uint16_t(index * EntrySpacing), EntrySegment};
}

FarAddress GetVector(uint8_t vector) {
    DosService();
    return VectorAt(vector);
}

void SetVector(uint8_t vector, FarAddress handler) {
    DosService();
    StoreVector(vector, handler);
}

void DisableInterrupts() { InterruptFlag = false; }

void EnableInterrupts() {
    InterruptFlag = true;
    DeliverInterrupts();
}

void CallAsInterrupt(const FarAddress& handler) {
    Run(handler);
    DeliverInterrupts();
}
