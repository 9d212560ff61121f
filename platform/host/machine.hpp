// The parts of the simulated PC that the host platform's own files share.
// The program's modules see the machine only through platform/*.hpp, the
// tests through hostcontrol.hpp; neither includes this file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "bench/time.hpp"
#include "platform/interrupts.hpp"

namespace Bench {
class Board;
struct Cpu;
struct ServiceResult;
}

namespace Host::Internal {

constexpr uint32_t MemoryBytes = 0x100000;
constexpr uint32_t BiosDataBase = 0x400;

// The PC: the bench's board, whose memory, devices, BIOS and DOS the host's
// functions work on.
Bench::Board& MachineBoard();

// A byte of the megabyte; addresses wrap at 1 MiB as they do with A20 off.
uint8_t& MemoryAt(uint32_t linear);
uint32_t LinearOf(FarAddress address);

// Time: RunUntil lets simulated time reach moment, raising every timer
// interrupt that falls due on the way; Spend is the same from now on.
// DosService is what one DOS or BIOS call costs.
void RunUntil(uint64_t moment);
void Spend(uint64_t microseconds);
void DosService();
Bench::Picoseconds Now();

// The interrupts the board lets go now, each run through its vector
// (interrupts.cpp).
void DeliverInterrupts();

// A port access; logged, and one that a BIOS handler makes is logged as
// the BIOS's (ports.cpp).
uint8_t BusIn(uint16_t port);
void BusOut(uint16_t port, uint8_t value, bool fromBios);

// Interrupt vectors read and written directly, without the cost of a DOS
// call, and whether an address holds a handler the machine can run.
FarAddress VectorAt(uint8_t vector);
void StoreVector(uint8_t vector, FarAddress handler);
bool IsHandler(FarAddress address);

// A BIOS or DOS service on the board's registers, as an int n from the
// program reaches it: one the board does not provide stops the run.
Bench::ServiceResult Service(uint8_t vector, Bench::Cpu& cpu);
// The registers such an int n is made with: AX to DX, and DS where the
// function takes a buffer (dos.cpp).
Bench::Cpu Registers(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t ds = 0);

// Where the host copies a service's buffer: 64 KiB that the program's own
// data, in host memory, never reach (dos.cpp). Transfer copies bytes there.
constexpr FarAddress TransferBuffer{0x0000, 0x1000};
FarAddress Transfer(const void* bytes, size_t count);

// DOS's break check at the services that make one: a waiting Ctrl-Break or a
// Ctrl-C at the head of the key queue is taken and the program's INT 23h
// runs (keyboard.cpp).
void CheckForBreak();

// Console output at the BIOS cursor, as DOS writes to the screen.
void ConsoleWrite(const char* chars, size_t count);

// DOS's line input (function 0Ah) into the buffer at address, of a line
// typed for it alone: keys waiting for other reads stay waiting (keyboard.cpp).
void TypedLineInput(const std::string& line, FarAddress buffer);

// Each file's part of Host::Reset.
void ResetInterrupts();
void ResetPorts();
void ResetKeyboard();
void ResetStreams();
void ResetFiles();

}  // namespace Host::Internal
