// The host build's simulated PC, as tests see it: they script it and inspect
// it through these functions. The program's modules never include this file.
//
// The machine is the bench's board (bench/board.hpp) without a processor:
// its memory, timer, interrupt controller, port decoder, BIOS (vectors,
// data area, ROM stubs, screen), DOS with its files, keyboard buffer and
// clock are the bench's, and the program's platform calls reach them as
// the int n and port accesses of the DOS build would, so both answer alike
// by construction. The program's interrupt handlers are its C++ functions,
// entered where the vectors point; the BIOS's timer handler is a C++
// function that does what the ROM's does (counts the tick at 0040:006C,
// calls INT 1Ch, ends its interrupt). DOS's date and time come from that
// count, as on a PC: they stop when the program's tick stops chaining.
//
// Simulated time is in microseconds and advances deterministically (1 us
// per port access and per read of a shared variable, DosCallMicroseconds
// per DOS or BIOS service); IRQ 0 goes through vector 8 when the interrupt
// flag is set and the 8259's rules let it (a handler that ends its
// interrupt and enables interrupts may be entered again). What the board
// leaves to the host: devices that tests attach to ports, a schedule of
// keys, a line queue for standard input, captured standard output, and
// injectable file failures.
//
// Nothing sleeps: a wait for a key or a shared variable is a loop in which
// simulated time runs. A wait that could never end, a port nothing
// answers, or a service the board does not provide throws HostStop.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/pcfacts.hpp"
#include "platform/interrupts.hpp"

namespace Host {

constexpr uint64_t DosCallMicroseconds = Bench::ServiceCostUs;
constexpr uint32_t PitClockHz = Bench::PitClockHz;

// Thrown by Terminate after the exit procedures have run.
struct ProgramExit {
    uint8_t Code;
};

// Thrown when the program waits for something that can never come: a key
// when the key queue is empty and no key is scheduled, or simulated time
// passing the time limit.
struct HostStop {
    std::string Why;
};

// A fresh machine: time 0, interrupts enabled, vectors pointing at the
// BIOS's (F000:0400 for vector 8, the ROM's stubs for the others), the
// timer at its standard rate (divisor 65,536), no devices, no serial port
// in the BIOS table, no keys, empty screen (mode 3, cursor at 0,0), clock
// at 2000-01-01 00:00:00, no exit procedure registered, file folder and
// failures cleared, time limit 3600 s.
void Reset();

// Runs fn as the program: gives the exit code that Terminate ended it with,
// or -1 when fn returned.
int RunProgram(void (*fn)());

// Simulated time.
uint64_t NowMicroseconds();
void Advance(uint64_t microseconds);  // delivers every interrupt that falls due
void SetTimeLimit(uint64_t microseconds);
bool InterruptsEnabled();

// Memory.
uint8_t PeekByte(uint32_t linear);
uint16_t PeekWord(uint32_t linear);
void PokeByte(uint32_t linear, uint8_t value);
void PokeWord(uint32_t linear, uint16_t value);
void SetBiosWord(uint16_t offset, uint16_t value);  // 0040:offset

// Interrupt handlers: the default handler's address for vector 8, the
// handler currently in a vector, and ticks counted by the default handler.
FarAddress DefaultTickHandler();
uint32_t BiosTicks();
uint32_t TickInterrupts();  // IRQ 0 deliveries so far

// I/O ports. Every access is logged; a device answers reads and takes writes
// in its range of ports, in front of the board's decoder; the standard
// serial bases without a device read FFh, and a port that nothing answers
// throws HostStop.
struct PortAccess {
    uint64_t Time;
    uint16_t Port;
    uint8_t Value;
    bool Write;
    bool FromBios;  // made by a default handler, not by the program
};
const std::vector<PortAccess>& PortLog();
void ClearPortLog();
void AttachDevice(uint16_t firstPort, uint16_t count,
                  std::function<uint8_t(uint16_t port)> read,
                  std::function<void(uint16_t port, uint8_t value)> write);
uint32_t PitDivisor();  // the divisor in force, 1 to 65,536

// Video: cells of the fake colour text memory, 1-based column and row.
uint8_t ScreenChar(int column, int row);
uint8_t ScreenAttr(int column, int row);
std::string ScreenRow(int row);  // the 80 characters of a row
uint8_t VideoMode();
uint16_t CursorShape();  // CH in the high byte, CL in the low byte
int CursorRow();         // 0-based, as the BIOS keeps it
int CursorColumn();

// Keys: characters as DOS function 07h gives them. An extended key is queued
// as 0 followed by its scan code. A key may be scheduled for a later moment.
// The BIOS buffer holds 15 keys; more wait and join it as the program takes
// keys. A Ctrl-Break empties the buffer and leaves the word 0000h in it (an
// extended key with scan code 0 to 07h), as on a PC; the break is acted on
// at the next DOS service that checks for one. KeysWaiting counts
// characters, two for an extended key.
void PushChar(uint8_t ch);
void PushKey(uint16_t keyCode);  // below 256 a character, else 0 and keyCode - 256
void ScheduleKey(uint64_t atMicroseconds, uint16_t keyCode);
size_t KeysWaiting();
void PushCtrlBreak();  // pressed now, behind the keys that wait for room
void ScheduleCtrlBreak(uint64_t atMicroseconds);  // a Ctrl-Break pressed at that moment

// Standard streams. A pushed line is what the user types before Enter; an
// Esc (27) in it drops what came before, as DOS's line input does.
void PushInputLine(const std::string& line);
std::string StdOut();
void ClearStdOut();

// Calendar clock: DOS's date and the BIOS tick count set to that moment
// now; the clock then runs with the ticks the BIOS handler counts.
void SetDateTime(int year, int month, int day, int hour, int minute, int second);

// Files: names are taken relative to folder. A failure can be injected for
// the n-th next use (1 = the next) of a handle service; the disk can be made
// to fill up after a number of bytes.
enum class FileService { Open, Create, CreateNew, Write, Seek, Close };
void SetFileFolder(const std::string& folder);
void FailFileService(FileService service, uint16_t code, int nth = 1);
void SetDiskFree(int64_t bytes);  // negative: unlimited
int OpenHandles();

}  // namespace Host
