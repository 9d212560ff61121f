// The parts of the simulated PC that the host platform's own files share.
// The program's modules see the machine only through platform/*.hpp, the
// tests through hostcontrol.hpp; neither includes this file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/interrupts.hpp"

namespace Bench {
struct Bios;
struct Dos;
struct DosFiles;
struct Keyboard;
struct Memory;
}

namespace Host::Internal {

constexpr uint32_t MemoryBytes = 0x100000;
constexpr uint32_t BiosDataBase = 0x400;

// A byte of the megabyte; addresses wrap at 1 MiB as they do with A20 off.
uint8_t& MemoryAt(uint32_t linear);
uint32_t LinearOf(FarAddress address);
// The same megabyte as the bench's memory, for the bench's device models.
Bench::Memory& MachineMemory();

// Time: RunUntil lets simulated time reach moment, raising every timer
// interrupt that falls due on the way; Spend is the same from now on.
// DosService is what one DOS or BIOS call costs.
void RunUntil(uint64_t moment);
void Spend(uint64_t microseconds);
void DosService();

// The timer chip (machine.cpp) and the interrupt controller
// (interrupts.cpp) behind their ports.
void TimerPortWrite(uint16_t port, uint8_t value);
uint8_t TimerPortRead(uint16_t port);
void ControllerPortWrite(uint16_t port, uint8_t value);
uint8_t ControllerPortRead(uint16_t port);
void RaiseTimerInterrupt();

// A port write as the BIOS's own handlers make it: logged as theirs.
void BiosPortWrite(uint16_t port, uint8_t value);

// Interrupt vectors read and written directly, without the cost of a DOS
// call, and whether an address holds a handler the machine can run.
FarAddress VectorAt(uint8_t vector);
void StoreVector(uint8_t vector, FarAddress handler);
bool IsHandler(FarAddress address);

// DOS's break check at the services that make one: a waiting Ctrl-Break or a
// Ctrl-C at the head of the key queue is taken and the program's INT 23h
// runs (keyboard.cpp).
void CheckForBreak();

// Console output at the BIOS cursor, as DOS writes to the screen (dos.cpp).
void ConsoleWrite(const char* chars, size_t count);

// DOS's line input (function 0Ah) into the buffer at address, of a line
// typed for it alone: keys waiting for other reads stay waiting (keyboard.cpp).
void TypedLineInput(const std::string& line, FarAddress buffer);

// The bench's BIOS (screen.cpp), file handles (files.cpp) and keyboard
// buffer (keyboard.cpp), and the bench's DOS over them (dos.cpp).
Bench::Bios& MachineBios();
Bench::DosFiles& MachineFiles();
Bench::Keyboard& MachineKeyboard();
Bench::Dos& MachineDos();

// Each file's part of Host::Reset.
void ResetTimer();
void ResetInterrupts();
void ResetPorts();
void ResetScreen();
void ResetKeyboard();
void ResetStreams();
void ResetClock();
void ResetFiles();

}  // namespace Host::Internal
