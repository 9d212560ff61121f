// The modem control and status side of an 8250/16550 serial port, with
// whatever is wired to its modem lines attached as a SerialPeripheral
// (bench/peripheral.hpp): the UART drives RTS and DTR out to it at each
// write of the modem control register and reads CTS back from it. Nothing
// attached: CTS reads 0. DSR, RI and DCD of the connector are not wired:
// they read 0 outside loop-back.
//
// Registers: the modem control register (base+4) and the modem status
// register (base+6, delta bits set by changes and cleared by the read), with
// loop-back (CTS follows RTS, DSR DTR, RI OUT1, DCD OUT2; the outputs are then
// inactive on the connector: a sensor loses its supply). The other
// registers only keep what is written (IER, LCR, SCR, the divisor latch) or
// give an idle transmitter and an empty receiver; no characters are sent,
// and the UART raises no interrupts.
//
// Watchers (ModemWatcher) see the PC use the modem lines: each write of the
// modem control register and each read of the modem status register, with
// its time, after the UART has acted on it.
#pragma once

#include <stdint.h>

#include <array>

#include <memory>
#include <vector>

#include "bench/peripheral.hpp"
#include "bench/time.hpp"

namespace Bench {

struct ModemWatcher {
    virtual ~ModemWatcher() = default;
    // The UART was reset, its peripheral with it.
    virtual void PortReset() {}
    // The modem control register was written: mcr as it now holds.
    virtual void ControlWritten(Picoseconds /*now*/, uint8_t /*mcr*/) {}
    // The modem status register was read and gave status.
    virtual void StatusRead(Picoseconds /*now*/, uint8_t /*status*/) {}
};

struct Uart {
    // Register offsets from the I/O base.
    static constexpr uint16_t Data = 0;
    static constexpr uint16_t InterruptEnable = 1;
    static constexpr uint16_t InterruptId = 2;
    static constexpr uint16_t LineControl = 3;
    static constexpr uint16_t ModemControl = 4;
    static constexpr uint16_t LineStatus = 5;
    static constexpr uint16_t ModemStatus = 6;
    static constexpr uint16_t Scratch = 7;

    static constexpr uint8_t McrDtr = 0x01;
    static constexpr uint8_t McrRts = 0x02;
    static constexpr uint8_t McrOut1 = 0x04;
    static constexpr uint8_t McrOut2 = 0x08;
    static constexpr uint8_t McrLoop = 0x10;

    static constexpr uint8_t MsrDeltaCts = 0x01;
    static constexpr uint8_t MsrDeltaDsr = 0x02;
    static constexpr uint8_t MsrRiEnded = 0x04;
    static constexpr uint8_t MsrDeltaDcd = 0x08;
    static constexpr uint8_t MsrCts = 0x10;
    static constexpr uint8_t MsrDsr = 0x20;
    static constexpr uint8_t MsrRi = 0x40;
    static constexpr uint8_t MsrDcd = 0x80;

    static constexpr uint8_t LsrIdle = 0x60;  // transmitter empty, nothing received
    static constexpr uint8_t LcrDivisorLatch = 0x80;

    void Reset();
    // What is wired to the port from now on; nullptr: nothing.
    void Attach(std::shared_ptr<SerialPeripheral> peripheral) { Peripheral_ = std::move(peripheral); }
    // Adds a watcher; it must outlive the UART or its use.
    void Watch(ModemWatcher* watcher) { Watchers_.push_back(watcher); }

    uint8_t Read(uint16_t offset, Picoseconds now);
    void Write(uint16_t offset, uint8_t value, Picoseconds now);

    bool LineHigh(Picoseconds now) const;  // CTS as the peripheral drives it (not in loop-back)
    // RTS and DTR as they are on the connector (inactive in loop-back).
    bool RtsOut() const { return (Mcr_ & (McrRts | McrLoop)) == McrRts; }
    bool DtrOut() const { return (Mcr_ & (McrDtr | McrLoop)) == McrDtr; }
    // The first moment after 'after' at which the data line may change
    // without a write of the PC's: the peripheral's next edge, or Never.
    Picoseconds NextLineEdge(Picoseconds after) const;
    uint8_t Mcr() const { return Mcr_; }
    SerialPeripheral* Attached() const { return Peripheral_.get(); }

private:
    uint8_t StatusLines(Picoseconds now) const;  // the four status bits 4-7
    void Track(Picoseconds now);                 // folds changes into the delta bits

    std::shared_ptr<SerialPeripheral> Peripheral_;
    std::vector<ModemWatcher*> Watchers_;
    uint8_t Mcr_ = 0;
    uint8_t Ier_ = 0, Lcr_ = 0, Scr_ = 0, DivisorLow_ = 0x0C, DivisorHigh_ = 0;
    uint8_t Deltas_ = 0;
    uint8_t LastLines_ = 0;
    Picoseconds LastTracked_{};
};

// Told of the modem lines just before every write to a serial port (the
// recorder of --record): the lines up to now are those of before the write.
struct UartWatcher {
    virtual ~UartWatcher() = default;
    virtual void Advance(Picoseconds now, const std::array<Uart, 4>& uarts) = 0;
};

}  // namespace Bench
