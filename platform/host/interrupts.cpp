// The processor's interrupt flag, the interrupt controller (the bench's
// Pic) and its delivery of IRQ 0, the vectors, and the table of host
// functions that stand for interrupt handlers at far addresses.
//
// A host function is entered into the table by HostInterruptAddress, which
// gives it an address in a segment of its own; the BIOS's and DOS's default
// handlers have fixed addresses of their own. A vector or a CallAsInterrupt
// that leads to any other address stops the run: there is no code there.
// The BIOS's timer handler counts the tick in the bench's BIOS data area
// (wrapping at midnight and setting the midnight flag) and ends its
// interrupt; it does not call INT 1Ch.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/bios.hpp"
#include "bench/pic.hpp"
#include "platform/exitproc.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/interrupts.hpp"

namespace {

using namespace Host::Internal;
using Handler = void (*)();

constexpr uint8_t TimerVector = 0x08;
constexpr uint8_t BreakVector = 0x23;
constexpr uint16_t VectorCount = 256;

constexpr uint16_t ControllerCommand = 0x20;
constexpr uint16_t ControllerMask = 0x21;
constexpr uint8_t NonSpecificEoi = 0x20;
constexpr uint8_t TimerIrq = 0;

// Host functions entered by HostInterruptAddress, each at offset
// index * EntrySpacing of EntrySegment. The table lives as long as the
// process, so an address stays the same across Reset.
constexpr uint16_t EntrySegment = 0xC800;
constexpr uint16_t EntrySpacing = 16;

std::vector<Handler>& Entries() {
    static std::vector<Handler> entries;
    return entries;
}

// Where the PC's BIOS keeps its timer handler and a bare iret, and an
// address in DOS for its default Ctrl-C handler.
constexpr FarAddress BiosTickAddress{0xFEA5, 0xF000};
constexpr FarAddress BiosIretAddress{0xFF53, 0xF000};
constexpr FarAddress DosBreakAddress{0x0100, 0x0070};

bool InterruptFlag = true;
Bench::Pic Controller;
bool Delivering = false;    // a handler for IRQ 0 is running
uint32_t Deliveries = 0;

// The BIOS's timer handler: the bench's BIOS counts the tick (with its
// midnight roll-over), then the handler ends its interrupt.
void BiosTickHandler() {
    MachineBios().CountTick();
    BiosPortWrite(ControllerCommand, NonSpecificEoi);
}

void BiosIretHandler() {}

// DOS's own INT 23h ends the program as a Ctrl-C does.
void DosBreakHandler() { Terminate(ExitCodeBreak); }

Handler HandlerAt(FarAddress address) {
    if (address == BiosTickAddress) return BiosTickHandler;
    if (address == BiosIretAddress) return BiosIretHandler;
    if (address == DosBreakAddress) return DosBreakHandler;
    if (address.Segment != EntrySegment || address.Offset % EntrySpacing != 0) return nullptr;
    size_t index = address.Offset / EntrySpacing;
    return index < Entries().size() ? Entries()[index] : nullptr;
}

std::string Describe(FarAddress address) {
    char text[16];
    snprintf(text, sizeof text, "%04X:%04X", address.Segment, address.Offset);
    return text;
}

Handler RequireHandler(FarAddress address) {
    Handler handler = HandlerAt(address);
    if (handler == nullptr) {
        throw Host::HostStop{"no interrupt handler at " + Describe(address)};
    }
    return handler;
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

class DeliveryScope {
public:
    DeliveryScope() { Delivering = true; }
    ~DeliveryScope() { Delivering = false; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    InterruptScope Flag;
};

// Delivers the waiting IRQ 0 when everything allows it. A handler that
// enables interrupts again is not entered a second time before it returns;
// a request raised meanwhile waits and is delivered on its return.
void DeliverWaitingTick() {
    while (InterruptFlag && !Delivering && Controller.CanDeliver(TimerIrq)) {
        Handler handler = RequireHandler(VectorAt(TimerVector));
        Controller.Acknowledge(TimerIrq);
        ++Deliveries;
        DeliveryScope scope;
        handler();
    }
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

bool IsHandler(FarAddress address) { return HandlerAt(address) != nullptr; }

void RaiseTimerInterrupt() {
    // The controller holds one request per line: a tick that falls while
    // the previous one waits is lost, as on the PC.
    Controller.Raise(TimerIrq);
    DeliverWaitingTick();
}

// A command the controller does not model stops the run, as it stops the
// bench.
void ControllerPortWrite(uint16_t port, uint8_t value) {
    if (port == ControllerMask) {
        Controller.WriteMask(value);
    } else if (!Controller.WriteCommand(value)) {
        throw Host::HostStop{"interrupt controller command not modelled: " + std::to_string(value)};
    }
    DeliverWaitingTick();
}

uint8_t ControllerPortRead(uint16_t port) {
    return port == ControllerMask ? Controller.ReadMask() : Controller.ReadCommand();
}

void ResetInterrupts() {
    InterruptFlag = true;
    Controller.Reset();
    Delivering = false;
    Deliveries = 0;
    for (uint16_t vector = 0; vector < VectorCount; ++vector) {
        StoreVector(uint8_t(vector), BiosIretAddress);
    }
    StoreVector(TimerVector, BiosTickAddress);
    StoreVector(BreakVector, DosBreakAddress);
}

}  // namespace Host::Internal

namespace Host {

FarAddress DefaultTickHandler() { return BiosTickAddress; }

uint32_t BiosTicks() { return MachineBios().TickCountNow(); }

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
    DeliverWaitingTick();
}

void CallAsInterrupt(const FarAddress& handler) {
    Handler function = RequireHandler(handler);
    {
        InterruptScope scope;
        function();
    }
    DeliverWaitingTick();
}
