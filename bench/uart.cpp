#include "bench/uart.hpp"

namespace Bench {

void Uart::Reset() {
    Mcr_ = 0;
    Ier_ = Lcr_ = Scr_ = 0;
    DivisorLow_ = 0x0C;
    DivisorHigh_ = 0;
    Deltas_ = 0;
    LastLines_ = 0;
    LastTracked_ = 0;
    if (Sensor_) Sensor_->Reset();
    for (ModemWatcher* watcher : Watchers_) watcher->PortReset();
}

void Uart::Attach(Wiring wiring, std::shared_ptr<Dht22> sensor) {
    Wiring_ = wiring;
    Sensor_ = wiring == Wiring::Dht22 ? std::move(sensor) : nullptr;
}

bool Uart::LineHigh(Picoseconds now) const {
    if (Mcr_ & McrLoop) return false;
    bool rts = Mcr_ & McrRts;
    bool dtr = Mcr_ & McrDtr;
    switch (Wiring_) {
    case Wiring::None:
        return false;
    case Wiring::Open:
        return rts && !dtr;
    case Wiring::Dht22:
        return rts && !dtr && !Sensor_->PullsLow(now);
    }
    return false;
}

Picoseconds Uart::NextLineEdge(Picoseconds after) const {
    if (Wiring_ != Wiring::Dht22 || !RtsOut() || DtrOut()) return Never;
    return Sensor_->NextEdge(after);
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
    // The sensor may have moved the line and back since the last look: any
    // edge of its in between changed CTS.
    if (Wiring_ == Wiring::Dht22 && !(Mcr_ & McrLoop) && (Mcr_ & McrRts) && !(Mcr_ & McrDtr) &&
        Sensor_->EdgesBetween(LastTracked_, now) > 0) {
        changed |= MsrCts;
    }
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
        if (Sensor_) Sensor_->SetLines(now, RtsOut(), DtrOut());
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
