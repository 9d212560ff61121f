// The board's services for the host build: the program's platform calls
// become the int n the DOS build makes, with its registers, on the bench's
// BIOS and DOS (bench/board.hpp). A function that takes a buffer has it
// copied into the board's memory (at TransferSegment, which nothing else
// uses) and back, so DOS sees the bytes as a DOS program passes them.
//
// Not handled here: what the platform functions make of the services (the
// files that define them).
#include <stddef.h>
#include <string.h>

#include <string>

#include "bench/board.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"

namespace Host::Internal {

Bench::ServiceResult Service(uint8_t vector, Bench::Cpu& cpu) {
    Bench::ServiceResult result = MachineBoard().Service(vector, cpu, Now());
    if (result.What == Bench::ServiceResult::Fault) throw Host::HostStop{"unsupported service: " + result.Message};
    return result;
}

Bench::Cpu Registers(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t ds) {
    Bench::Cpu cpu;
    cpu.SetAx(ax);
    cpu.SetBx(bx);
    cpu.SetCx(cx);
    cpu.SetDx(dx);
    cpu.Ds = ds;
    return cpu;
}

void ConsoleWrite(const char* chars, size_t count) {
    for (size_t i = 0; i < count; ++i) MachineBoard().TheDos.ConsoleWrite(uint8_t(chars[i]));
}

FarAddress Transfer(const void* bytes, size_t count) {
    memcpy(&MemoryAt(LinearOf(TransferBuffer)), bytes, count);
    return TransferBuffer;
}

}  // namespace Host::Internal
