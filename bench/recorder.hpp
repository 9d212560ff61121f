// Observers of the serial ports' modem lines: the line recorder and the
// count of the reads in the sensor's high levels.
//
// LineRecorder: the modem lines of the serial ports as a logic recording,
// for sigrok's tools (PulseView, sigrok-cli and their am230x decoder) to
// show and decode the exchange between the program and the sensor.
//
// Per recorded port three channels: COMn.RTS (the sensor's supply, as on
// the connector), COMn.DTR (the start signal) and COMn.DATA (the data line
// as the PC reads it on CTS: high when RTS is on and neither DTR nor the
// sensor pulls it low), sampled at SampleRate from emulated time 0. The file
// is written by libsigrok in the format its extension names: .vcd (value
// change dump: only the changes reach the file, so a run of any length
// makes a small one) or .sr (a sigrok session file: every sample, zipped).
//
// The recorder must see the lines before they change: the machine advances
// it to the moment of every write to a serial port, then makes the write.
//
// HighReadCounter: a watcher of one port's UART with a DHT22 on it, that
// counts the reads of the modem status register finding the line high in
// each bit's high level of the sensor's answers (see HighReadMargins). It
// counts the answers that send all 40 bits, each from the write that starts
// it to the write that ends it (the next answer's start signal, or the
// supply going); it does not see a sensor driven other than through the
// UART it watches.
#pragma once

#include <stdint.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/dht22.hpp"
#include "bench/time.hpp"
#include "bench/uart.hpp"

struct sr_dev_inst;
struct sr_output;

namespace Bench {

struct SigrokLibrary;

// How well a program that times the bits by counting reads of the line
// could tell them apart: for each whole answer, the reads of the modem
// status register that fell in each bit's high level; of those, the fewest
// among 1 bits and the most among 0 bits, each relative to the answer's
// largest count. A threshold at half the largest count decodes the answer
// right when the first is above 0.5 and the second at most 0.5.
struct HighReadMargins {
    uint32_t FramesAnswered = 0;   // answers that sent all 40 bits
    uint32_t FramesMeasured = 0;   // of them, read at least once in a high level
    uint32_t FramesSeparable = 0;  // of them, split right by half the largest count
    bool HasOne = false, HasZero = false;
    double OneMin = 0;   // the smallest fewest-1-reads / largest over the measured answers
    double ZeroMax = 0;  // the largest most-0-reads / largest
    uint32_t LargestMin = 0, LargestMax = 0;  // the range of the answers' largest counts

    // Folds one answer's counts (bit 39 of frame sent first, counts[0] its).
    void Add(uint64_t frame, const std::vector<uint32_t>& counts);
    void Add(const HighReadMargins& other);
};

class HighReadCounter final : public ModemWatcher {
public:
    explicit HighReadCounter(const Dht22& sensor) : Sensor_(sensor) {}

    void PortReset() override;
    void ControlWritten(Picoseconds now, uint8_t mcr) override;
    void StatusRead(Picoseconds now, uint8_t status) override;

    // Reads counted in each bit's high level of the answer being counted,
    // in the order sent; empty when no whole answer is.
    const std::vector<uint32_t>& Counts() const { return Counts_; }
    // Every whole answer so far, the current one included.
    HighReadMargins Margins() const;

private:
    const Dht22& Sensor_;
    uint64_t Answer_ = 0;  // the sensor's count of answers when Counts_ opened
    uint64_t Frame_ = 0;
    std::vector<uint32_t> Counts_;
    HighReadMargins Closed_;  // the answers counted before
};

class LineRecorder final : public UartWatcher {
public:
    static constexpr uint64_t SampleRate = 1'000'000;
    static constexpr Picoseconds SamplePs = Picoseconds{std::chrono::seconds{1}} / SampleRate;

    LineRecorder() = default;
    ~LineRecorder();
    LineRecorder(const LineRecorder&) = delete;
    LineRecorder& operator=(const LineRecorder&) = delete;

    // ports: the port indexes (0 = COM1) to record, at least one. False
    // with a message when the file cannot be written or has no known
    // extension.
    bool Open(const std::string& file, const std::vector<int>& ports, std::string& error);
    // Records the lines up to 'to' (not included) as the ports hold them now.
    void Advance(Picoseconds to, const std::array<Uart, 4>& uarts) override;
    // Records up to 'end' and finishes the file. False with a message when
    // any of it could not be written.
    bool Close(Picoseconds end, const std::array<Uart, 4>& uarts, std::string& error);

private:
    uint32_t SampleAt(Picoseconds t, const std::array<Uart, 4>& uarts, Picoseconds& nextChange) const;
    void Fill(uint32_t value, uint64_t samples);
    void Flush();
    void Send(int type, const void* payload);

    const SigrokLibrary* Lib_ = nullptr;
    std::string File_;
    std::vector<int> Ports_;
    sr_dev_inst* Device_ = nullptr;
    const sr_output* Output_ = nullptr;
    std::FILE* Text_ = nullptr;  // the VCD text libsigrok gives back; session files it writes itself
    size_t UnitSize_ = 1;
    std::vector<uint8_t> Buffer_;
    size_t Filled_ = 0;       // samples in Buffer_
    uint64_t NextSample_ = 0; // the first sample not yet recorded
    bool Failed_ = false;
};

}  // namespace Bench
