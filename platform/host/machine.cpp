// The simulated PC's board, its time, and the program's run from Reset to
// its exit code. The board is the bench's (bench/board.hpp): its memory,
// timer, interrupt controller, BIOS, DOS and files, and its one schedule of
// events, which here holds the timer alone.
//
// Time is the board's (picoseconds), in steps of whole microseconds: it
// only moves when the program does something that takes time (a port access, a read of a shared
// variable, a DOS or BIOS call) or when a test advances it. The timer's
// edges fall at their exact moments in the board's picoseconds; each raises
// IRQ 0 at the first whole microsecond at or after it, so the ticks fall at
// exact moments however time is spent.
#include <stdint.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "bench/board.hpp"
#include "bench/time.hpp"
#include "platform/biosdata.hpp"
#include "platform/exitproc.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/shared.hpp"

[[noreturn]] void EndProgram(uint8_t code);

namespace {

using namespace Host::Internal;

// Simulated time as this machine keeps it, in whole microseconds.
using HostMicroseconds = std::chrono::duration<uint64_t, std::micro>;

constexpr uint64_t StandardTimeLimit = HostMicroseconds{std::chrono::hours{1}}.count();
// The BIOS table lists no serial port: a test attaches its own device and
// sets the table when it wants one.
constexpr std::array<uint16_t, 4> NoSerialPorts{0, 0, 0, 0};

Bench::Picoseconds Clock{};  // always a whole number of microseconds
uint64_t TimeLimit = StandardTimeLimit;

// Made at first use, so that it exists before any test's first call.
Bench::Board& TheBoard() {
    static Bench::Board board{std::filesystem::path()};
    static const bool wired = [] {
        board.Ports = NoSerialPorts;
        board.Events.Add(board.TimerEdges());
        return true;
    }();
    (void)wired;
    return board;
}

// A moment of the board as this machine reaches it: the first whole
// microsecond at or after it.
uint64_t MicrosecondsOf(Bench::Picoseconds moment) {
    if (moment == Bench::Never) return UINT64_MAX;
    return std::chrono::ceil<HostMicroseconds>(moment).count();
}

}  // namespace

namespace Host::Internal {

Bench::Board& MachineBoard() { return TheBoard(); }

uint8_t& MemoryAt(uint32_t linear) { return TheBoard().Mem.Bytes[linear & (MemoryBytes - 1)]; }

uint32_t LinearOf(FarAddress address) {
    return (uint32_t(address.Segment) << 4) + address.Offset;
}

Bench::Picoseconds Now() { return Clock; }

void RunUntil(uint64_t moment) {
    if (moment > TimeLimit) {
        RunUntil(TimeLimit);
        throw Host::HostStop{"simulated time passed the time limit"};
    }
    // A handler run for a tick spends time itself, which may raise the next
    // tick in a nested call; the schedule takes each edge before its
    // interrupt goes, so each tick is raised exactly once.
    Bench::Board& board = TheBoard();
    for (;;) {
        const uint64_t due = MicrosecondsOf(board.Events.Next(false));
        if (due > moment) break;
        Clock = std::max(Clock, Bench::Picoseconds{HostMicroseconds{due}});
        board.Events.FireDue(Clock);
        DeliverInterrupts();
    }
    Clock = std::max(Clock, Bench::Picoseconds{HostMicroseconds{moment}});
}

void Spend(uint64_t microseconds) { RunUntil(Host::NowMicroseconds() + microseconds); }

void DosService() { Spend(Host::DosCallMicroseconds); }

}  // namespace Host::Internal

namespace Host {

void Reset() {
    Bench::Board& board = TheBoard();
    std::fill(board.Mem.Bytes.begin(), board.Mem.Bytes.end(), uint8_t(0));
    Clock = {};
    TimeLimit = StandardTimeLimit;
    board.ResetDevices();
    // The BIOS's vectors, data area, ROM and a blank screen in mode 3.
    board.TheBios.Reset(NoSerialPorts, 0);
    ResetInterrupts();
    ResetPorts();
    ResetKeyboard();
    ResetStreams();
    ResetFiles();
    SetDateTime(2000, 1, 1, 0, 0, 0);
    RegisterExitProcedure(nullptr);
}

int RunProgram(void (*fn)()) {
    try {
        fn();
    } catch (const ProgramExit& exit) {
        return exit.Code;
    }
    return -1;
}

uint64_t NowMicroseconds() { return std::chrono::duration_cast<HostMicroseconds>(Clock).count(); }
void Advance(uint64_t microseconds) { Spend(microseconds); }
void SetTimeLimit(uint64_t microseconds) { TimeLimit = microseconds; }

uint8_t PeekByte(uint32_t linear) { return MemoryAt(linear); }

uint16_t PeekWord(uint32_t linear) {
    return uint16_t(MemoryAt(linear) | MemoryAt(linear + 1) << 8);
}

void PokeByte(uint32_t linear, uint8_t value) { MemoryAt(linear) = value; }

void PokeWord(uint32_t linear, uint16_t value) {
    MemoryAt(linear) = uint8_t(value);
    MemoryAt(linear + 1) = uint8_t(value >> 8);
}

void SetBiosWord(uint16_t offset, uint16_t value) { PokeWord(BiosDataBase + offset, value); }

uint32_t PitDivisor() { return TheBoard().ThePit.Divisor(); }

}  // namespace Host

[[noreturn]] void EndProgram(uint8_t code) { throw Host::ProgramExit{code}; }

// Reads of memory that an interrupt handler changes take a microsecond each,
// so that a loop waiting on one lets the timer interrupt arrive.
uint16_t ReadShared(const volatile uint16_t& variable) {
    Spend(1);
    return variable;
}

uint8_t ReadShared(const volatile uint8_t& variable) {
    Spend(1);
    return variable;
}

bool ReadShared(const volatile bool& variable) {
    Spend(1);
    return variable;
}

// The BIOS data area holds the tick count, which the timer interrupt
// changes: its reads cost time as a shared variable's do, so a wait on the
// count ends too.
uint16_t BiosDataWord(uint16_t offset) {
    Spend(1);
    return Host::PeekWord(BiosDataBase + offset);
}

uint32_t BiosDataDword(uint16_t offset) {
    Spend(1);
    return Host::PeekWord(BiosDataBase + offset) |
           uint32_t(Host::PeekWord(BiosDataBase + offset + 2)) << 16;
}
