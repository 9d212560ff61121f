// The emulated PC without its processor: memory, the BIOS and DOS with its
// files, the keyboard, the timer, the interrupt controller and the serial
// ports with what hangs on them, and the glue between them that a PC's
// motherboard is: the one I/O port decoder, the one rule that picks the
// interrupt the processor takes, and the one schedule of future events.
//
// Two drivers run it: the bench's Machine, with an emulated 386 and the
// program's real code, and the host build's platform, with the program's
// C++ functions standing where the vectors point. Both reach the devices
// only through In/Out, take interrupts only through TakeIrq and let time
// run only to Events.Next(), so a rule of the PC stands here once and holds
// for both.
//
// Ports: the PIC (20h, 21h), the PIT's channel 0 and command (40h, 43h),
// the keyboard controller with the key interrupt on (60h, 64h), the UARTs at the BIOS table's bases, and the standard
// serial bases without a UART, which read FFh and take writes as an empty
// ISA slot does. Any other port is refused: the driver stops the run,
// since the program has no business there and a PC would answer it with
// whatever card happens to sit there.
#pragma once

#include <stdint.h>

#include <array>
#include <filesystem>
#include <string>

#include "bench/bios.hpp"
#include "bench/dos.hpp"
#include "bench/events.hpp"
#include "bench/files.hpp"
#include "bench/keyboard.hpp"
#include "bench/memory.hpp"
#include "bench/pcfacts.hpp"
#include "bench/pic.hpp"
#include "bench/pit.hpp"
#include "bench/time.hpp"
#include "bench/uart.hpp"

namespace Bench {

class Board {
public:
    explicit Board(const std::filesystem::path& drive = ".", int64_t diskFree = -1, DiskSchedule disk = {});
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // The devices as at power-on (the BIOS and DOS are set up by their own
    // Reset, which needs the run's settings).
    void ResetDevices();

    // The I/O bus: false for a port nothing answers.
    bool In(uint16_t port, Picoseconds now, uint8_t& value);
    bool Out(uint16_t port, uint8_t value, Picoseconds now);

    // The service behind vector's stub in the ROM, on the registers of the
    // int that reached it: DOS (INT 21h), the video BIOS (INT 10h), the
    // program's end (INT 20h, DOS's own INT 23h and divide-error handler),
    // DOS's INT 24h prompt, and the defaults that do nothing. Any other is
    // refused (ServiceResult::Fault), for the driver to stop the run.
    ServiceResult Service(uint8_t vector, Cpu& cpu, Picoseconds now);

    // What a driver says of a port that In or Out refused: "read of port
    // 0099h", "command 12h to port 0043h", "write of 12h to port 0099h".
    static std::string PortRefusal(uint16_t port, bool write, uint8_t value);

    // The interrupt the processor takes now, with its interrupt flag as
    // given: the PIC's highest-priority request that is not masked and has
    // nothing of equal or higher priority in service. Taking it moves it in
    // service; gives its vector, or -1 when none goes.
    int TakeIrq(bool interruptFlag);
    // Whether an IRQ would go now if the interrupt flag allowed it.
    bool IrqWaiting() const { return ThePic.Highest() >= 0; }
    // The keyboard controller raises IRQ 1 for the next code it holds, once
    // the handler has read the one before (with the key interrupt on).
    void AnnounceKey();

    Memory Mem;
    Bios TheBios{Mem};
    Keyboard Keys{TheBios};
    DosFiles Files;
    Dos TheDos{Mem, TheBios, Keys, Files};
    Pit ThePit;
    Pic ThePic;
    std::array<Uart, 4> Uarts;
    std::array<uint16_t, 4> Ports{0x3F8, 0, 0, 0};  // the UARTs' bases, 0 for none
    bool KeyIrq = false;  // keys reach the BIOS through the controller and IRQ 1
    UartWatcher* Watcher = nullptr;
    // The drivers add the board's sources and their own, in the order they
    // fire: a stall before the timer, so that its edges go after it.
    EventSchedule Events;
    EventSource& TimerEdges() { return Timer_; }

private:
    // The timer's next edge raises IRQ 0. While the program only waits a
    // masked IRQ 0 is no event: it cannot end the wait.
    struct TimerEvents final : EventSource {
        explicit TimerEvents(Board& board) : B(board) {}
        Picoseconds NextEvent(bool waiting) const override {
            return waiting && (B.ThePic.Imr & (1u << TimerIrq)) ? Never : B.ThePit.NextEdge();
        }
        Picoseconds Fire(Picoseconds now) override {
            if (B.ThePit.TakeEdges(now) > 0) B.ThePic.Raise(TimerIrq);
            return {};
        }
        Board& B;
    };

    int UartIndex(uint16_t port) const;
    bool KeyboardIn(uint16_t port, uint8_t& value);

    TimerEvents Timer_{*this};
};

}  // namespace Bench
