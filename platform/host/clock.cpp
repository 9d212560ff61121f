// DOS's calendar clock for the host build: INT 21h functions 2Ah and 2Ch of
// the board's DOS, as on a PC. The time of day comes from the BIOS tick
// count at 0040:006C, which only the BIOS's timer handler moves, so it runs
// in steps of 1/18.2 s and stops when the program's tick stops chaining to
// that handler; the date moves on when DOS sees the handler's midnight
// flag. Dates are the bench's calendar (std::chrono's civil calendar,
// bench/calendar.hpp): proleptic Gregorian, no time zone, so no summer time
// shifts; the weekday is numbered as function 2Ah numbers it.
//
// Not handled: setting the date or time from the program.
#include <stdint.h>

#include <chrono>

#include "bench/board.hpp"
#include "bench/calendar.hpp"
#include "platform/dosclock.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"

namespace {

using namespace Host::Internal;

Bench::Cpu Int21(uint8_t function) {
    DosService();
    Bench::Cpu cpu = Registers(uint16_t(function << 8));
    Service(0x21, cpu);
    return cpu;
}

}  // namespace

namespace Host {

// A day past the month's end runs on into the next month, as a count of
// days from the month's first would. The tick count is the first at which
// DOS shows that second.
void SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    const Bench::CalendarDate first = std::chrono::year{year} / std::chrono::month{unsigned(month)} / 1;
    const sys_seconds moment = sys_days{first} + days{day - 1} + hours{hour} + minutes{minute} + seconds{second};
    const sys_days date = floor<days>(moment);
    Bench::Board& board = MachineBoard();
    board.TheDos.Date = Bench::CalendarDate{date};
    const uint32_t ticks = Bench::Bios::FirstTickOf(uint32_t((moment - date).count()));
    board.TheBios.SetDataWord(Bench::Bios::TickCount, uint16_t(ticks));
    board.TheBios.SetDataWord(Bench::Bios::TickCount + 2, uint16_t(ticks >> 16));
    board.TheBios.SetDataByte(Bench::Bios::MidnightFlag, 0);
}

}  // namespace Host

DosDate DosGetDate() {
    const Bench::Cpu cpu = Int21(0x2A);
    return DosDate{cpu.Cx(), cpu.Dh(), cpu.Dl(), cpu.Al()};
}

DosTime DosGetTime() {
    const Bench::Cpu cpu = Int21(0x2C);
    return DosTime{cpu.Ch(), cpu.Cl(), cpu.Dh(), cpu.Dl()};
}
