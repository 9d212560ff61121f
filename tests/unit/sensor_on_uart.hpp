// The bench's DHT22 on the bench's UART at COM1 of the simulated PC, for the
// host tests of the sensor link: the UART's registers behind the host's port
// device hook, in the host's simulated time.
//
// Beside the sensor's own counts, what the tests look at: each write of the
// modem control register with its time and the IRQ 0 deliveries before it,
// and the reads of the modem status register. What they can change: the
// status register can read a fixed value, whatever the lines; or the line
// can be frozen from the moment of the answer's edge number FreezeEdge on
// (0 the answer's first low, 1 its high, then a low and a high per bit, 82
// the end's low): it keeps the level that edge gave it, so that the
// exchange stops at a chosen wait. Not covered: ports other than COM1.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/dht22.hpp"
#include "bench/peripheral.hpp"
#include "bench/time.hpp"
#include "bench/uart.hpp"
#include "platform/host/hostcontrol.hpp"

namespace SensorOnUart {

using Bench::Picoseconds;
using Bench::Uart;

constexpr uint16_t Com1 = 0x3F8;
constexpr uint16_t ModemControlPort = Com1 + Uart::ModemControl;
constexpr uint16_t ModemStatusPort = Com1 + Uart::ModemStatus;
constexpr uint8_t Dtr = Uart::McrDtr;
constexpr uint8_t Rts = Uart::McrRts;
constexpr uint8_t Cts = Uart::MsrCts;
constexpr int NoFreeze = -1;

struct McrWrite {
    uint64_t Time;        // us
    uint32_t Interrupts;  // IRQ 0 deliveries before the write
    uint8_t Value;
};

// The sensor seen through a line that stops moving at one of its answer's
// edges.
class FrozenLine final : public Bench::SerialPeripheral {
public:
    FrozenLine(std::shared_ptr<Bench::Dht22> sensor, int edge) : Sensor_(std::move(sensor)), Edge_(size_t(edge)) {}

    void Reset() override { Sensor_->Reset(); }
    void SetLines(Picoseconds now, bool rts, bool dtr) override { Sensor_->SetLines(now, rts, dtr); }
    bool Cts(Picoseconds t) const override { return Sensor_->Cts(std::min(t, FrozenAt())); }
    Picoseconds NextCtsEdge(Picoseconds after) const override {
        const Picoseconds next = Sensor_->NextCtsEdge(after);
        return next > FrozenAt() ? Bench::Never : next;
    }
    uint32_t CtsEdgesBetween(Picoseconds from, Picoseconds to) const override {
        return Sensor_->CtsEdgesBetween(from, std::min(to, FrozenAt()));
    }

private:
    Picoseconds FrozenAt() const {
        return Edge_ < Sensor_->Edges.size() ? Sensor_->Edges[Edge_] : Bench::Never;
    }

    std::shared_ptr<Bench::Dht22> Sensor_;
    size_t Edge_;
};

class WiredSensor {
public:
    explicit WiredSensor(const Bench::Dht22Settings& settings = {})
        : Sensor(std::make_shared<Bench::Dht22>(settings)) {}

    // Wires the sensor to a fresh UART on COM1, through a frozen line if
    // FreezeEdge says so; the object must outlive the attachment.
    void Attach() {
        Port = Uart();
        if (FreezeEdge == NoFreeze) Port.Attach(Sensor);
        else Port.Attach(std::make_shared<FrozenLine>(Sensor, FreezeEdge));
        Host::AttachDevice(
            Com1, 8, [this](uint16_t port) { return Read(port); },
            [this](uint16_t port, uint8_t value) { Write(port, value); });
    }

    std::shared_ptr<Bench::Dht22> Sensor;
    Uart Port;
    int FreezeEdge = NoFreeze;
    bool FixedStatus = false;
    uint8_t StatusValue = 0;

    std::vector<McrWrite> McrWrites;
    uint32_t StatusReads = 0;
    uint64_t FirstStatusReadTime = 0;

private:
    static Picoseconds Now() { return std::chrono::microseconds{Host::NowMicroseconds()}; }

    uint8_t Read(uint16_t port) {
        const uint8_t value = Port.Read(uint16_t(port - Com1), Now());
        if (port != ModemStatusPort) return value;
        if (StatusReads++ == 0) FirstStatusReadTime = Host::NowMicroseconds();
        return FixedStatus ? StatusValue : value;
    }

    void Write(uint16_t port, uint8_t value) {
        Port.Write(uint16_t(port - Com1), value, Now());
        if (port == ModemControlPort) McrWrites.push_back(McrWrite{Host::NowMicroseconds(), Host::TickInterrupts(), value});
    }
};

}  // namespace SensorOnUart
