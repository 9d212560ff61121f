// What can be wired to a serial port's modem lines, as the UART sees it:
// the two lines it drives out on the connector (RTS and DTR, each write of
// the modem control register giving their levels from that moment on) and
// the level it reads back on CTS. A port with nothing attached reads CTS
// low. The UART's registers, its loop-back (in which it drives both lines
// inactive) and its delta bits are the UART's own, not a peripheral's.
//
// PullUp: the sensor's adapter with no sensor in it. The data line, read on
// CTS, is pulled up from RTS and pulled low by a set DTR, and nothing else
// moves it. The sensor itself is the Dht22 (bench/dht22.hpp).
#pragma once

#include <stdint.h>

#include "bench/time.hpp"

namespace Bench {

struct SerialPeripheral {
    virtual ~SerialPeripheral() = default;
    // As at the PC's power-on: both lines inactive.
    virtual void Reset() = 0;
    // RTS and DTR as they are on the connector from 'now' on.
    virtual void SetLines(Picoseconds now, bool rts, bool dtr) = 0;
    // The level on CTS at t (t not before the last SetLines).
    virtual bool Cts(Picoseconds t) const = 0;
    // The first moment after 'after' at which CTS may change without a new
    // SetLines, or Never.
    virtual Picoseconds NextCtsEdge(Picoseconds after) const = 0;
    // How many times CTS changes in (from, to] without a new SetLines.
    virtual uint32_t CtsEdgesBetween(Picoseconds from, Picoseconds to) const = 0;
};

struct PullUp final : SerialPeripheral {
    void Reset() override { Rts_ = Dtr_ = false; }
    void SetLines(Picoseconds, bool rts, bool dtr) override {
        Rts_ = rts;
        Dtr_ = dtr;
    }
    bool Cts(Picoseconds) const override { return Rts_ && !Dtr_; }
    Picoseconds NextCtsEdge(Picoseconds) const override { return Never; }
    uint32_t CtsEdgesBetween(Picoseconds, Picoseconds) const override { return 0; }

private:
    bool Rts_ = false, Dtr_ = false;
};

}  // namespace Bench
