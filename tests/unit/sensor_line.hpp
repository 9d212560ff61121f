// A sensor on COM1's modem lines of the simulated PC, for the host tests of
// the sensor link: the bench's DHT22 model behind the UART's modem control
// (bit 0 DTR pulls the line low, bit 1 RTS supplies the sensor) and modem
// status (bit 4 CTS shows the data line high) registers.
//
// Beside the model's own faults, the line can be frozen: from the moment of
// the answer's edge number FreezeEdge on (0 the answer's first low, 1 its
// high, then a low and a high per bit, 82 the end's low), the line keeps
// the level that edge gave it, so that the exchange stops at a chosen wait.
// Or the modem status register can read a fixed value, whatever the lines.
#pragma once

#include <stdint.h>

#include <vector>

#include "bench/dht22.hpp"
#include "bench/time.hpp"
#include "platform/host/hostcontrol.hpp"

namespace TestLine {

constexpr uint16_t Com1 = 0x3F8;
constexpr uint16_t ModemControlPort = Com1 + 4;
constexpr uint16_t ModemStatusPort = Com1 + 6;
constexpr uint8_t Dtr = 0x01;
constexpr uint8_t Rts = 0x02;
constexpr uint8_t Cts = 0x10;
constexpr int NoFreeze = -1;

struct McrWrite {
    uint64_t Time;        // us
    uint32_t Interrupts;  // IRQ 0 deliveries before the write
    uint8_t Value;
};

class SensorLine {
public:
    explicit SensorLine(const Bench::Dht22Settings& settings = {}) : Sensor(settings) {}

    // Puts the line on COM1; the object must outlive the attachment.
    void Attach() {
        Host::AttachDevice(
            Com1, 8, [this](uint16_t port) { return Read(port); },
            [this](uint16_t port, uint8_t value) { Write(port, value); });
    }

    Bench::Dht22 Sensor;
    int FreezeEdge = NoFreeze;
    bool FixedStatus = false;
    uint8_t StatusValue = 0;

    std::vector<McrWrite> McrWrites;
    uint32_t StatusReads = 0;
    uint64_t FirstStatusReadTime = 0;

private:
    static Bench::Picoseconds Now() { return Host::NowMicroseconds() * Bench::PsPerUs; }

    bool SensorPullsLow(Bench::Picoseconds t) const {
        const std::vector<Bench::Picoseconds>& edges = Sensor.Edges;
        if (FreezeEdge >= 0 && size_t(FreezeEdge) < edges.size() && t >= edges[FreezeEdge]) {
            return Sensor.PullsLow(edges[FreezeEdge]);
        }
        return Sensor.PullsLow(t);
    }

    uint8_t Read(uint16_t port) {
        if (port != ModemStatusPort) return 0;
        if (StatusReads++ == 0) FirstStatusReadTime = Host::NowMicroseconds();
        if (FixedStatus) return StatusValue;
        const bool high = (Mcr_ & Rts) && !(Mcr_ & Dtr) && !SensorPullsLow(Now());
        return high ? Cts : 0;
    }

    void Write(uint16_t port, uint8_t value) {
        if (port != ModemControlPort) return;
        Mcr_ = value;
        McrWrites.push_back(McrWrite{Host::NowMicroseconds(), Host::TickInterrupts(), value});
        Sensor.SetLines(Now(), (value & Rts) != 0, (value & Dtr) != 0);
    }

    uint8_t Mcr_ = 0;
};

}  // namespace TestLine
