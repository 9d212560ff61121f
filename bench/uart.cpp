#include "bench/uart.hpp"

namespace Bench {

void Uart::Reset() {
    Mcr_ = 0;
    Ier_ = Lcr_ = Scr_ = 0;
    DivisorLow_ = 0x0C;
    DivisorHigh_ = 0;
    Deltas_ = 0;
    LastLines_ = 0;
    LastTracked_ = {};
    if (Peripheral_) Peripheral_->Reset();
    for (ModemWatcher* watcher : Watchers_) watcher->PortReset();
}

bool Uart::LineHigh(Picoseconds now) const {
    if ((Mcr_ & McrLoop) || !Peripheral_) return false;
    return Peripheral_->Cts(now);
}

Picoseconds Uart::NextLineEdge(Picoseconds after) const {
    if ((Mcr_ & McrLoop) || !Peripheral_) return Never;
    return Peripheral_->NextCtsEdge(after);
}

uint8_t Uart::StatusLines(Picoseconds now) const {
    if (Mcr_ & McrLoop) {
        uint8_t lines = 0;
        if (Mcr_ & McrRts) lines |= MsrCts;
        if (Mcr_ & McrDtr) lines |= MsrDsr;
        if (Mcr_ & McrOut1) lines |= MsrRi;
        if (Mcr_ & McrOut2) lines |= MsrDcd;
        return lines;
    }
    return LineHigh(now) ? MsrCts : 0;
}

void Uart::Track(Picoseconds now) {
    uint8_t lines = StatusLines(now);
    uint8_t changed = uint8_t(lines ^ LastLines_);
    // The peripheral may have moved the line and back since the last look:
    // any edge of its in between changed CTS.
    if (!(Mcr_ & McrLoop) && Peripheral_ && Peripheral_->CtsEdgesBetween(LastTracked_, now) > 0) changed |= MsrCts;
    if (changed & MsrCts) Deltas_ |= MsrDeltaCts;
    if (changed & MsrDsr) Deltas_ |= MsrDeltaDsr;
    if (changed & MsrDcd) Deltas_ |= MsrDeltaDcd;
    if ((changed & MsrRi) && !(lines & MsrRi)) Deltas_ |= MsrRiEnded;
    LastLines_ = lines;
    LastTracked_ = now;
}

uint8_t Uart::Read(uint16_t offset, Picoseconds now) {
    bool latch = Lcr_ & LcrDivisorLatch;
    switch (offset) {
    case Data:
        return latch ? DivisorLow_ : 0;
    case InterruptEnable:
        return latch ? DivisorHigh_ : Ier_;
    case InterruptId:
        return 0x01;  // no interrupt pending
    case LineControl:
        return Lcr_;
    case ModemControl:
        return Mcr_;
    case LineStatus:
        return LsrIdle;
    case ModemStatus: {
        Track(now);
        uint8_t status = uint8_t(LastLines_ | Deltas_);
        Deltas_ = 0;
        for (ModemWatcher* watcher : Watchers_) watcher->StatusRead(now, status);
        return status;
    }
    default:
        return Scr_;
    }
}

void Uart::Write(uint16_t offset, uint8_t value, Picoseconds now) {
    bool latch = Lcr_ & LcrDivisorLatch;
    switch (offset) {
    case Data:
        if (latch) DivisorLow_ = value;
        break;  // a character sent to nowhere
    case InterruptEnable:
        if (latch) DivisorHigh_ = value;
        else Ier_ = value & 0x0F;
        break;
    case LineControl:
        Lcr_ = value;
        break;
    case ModemControl: {
        Track(now);
        Mcr_ = value & 0x1F;
        if (Peripheral_) Peripheral_->SetLines(now, RtsOut(), DtrOut());
        Track(now);
        for (ModemWatcher* watcher : Watchers_) watcher->ControlWritten(now, Mcr_);
        break;
    }
    case Scratch:
        Scr_ = value;
        break;
    default:
        break;  // the status registers take no writes
    }
}

}  // namespace Bench
