// The modem lines of the serial ports as a logic recording, for sigrok's
// tools (PulseView, sigrok-cli and their am230x decoder) to show and decode
// the exchange between the program and the sensor.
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
#pragma once

#include <stdint.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/time.hpp"
#include "bench/uart.hpp"

struct sr_dev_inst;
struct sr_output;

namespace Bench {

struct SigrokLibrary;

class LineRecorder {
public:
    static constexpr uint64_t SampleRate = 1'000'000;
    static constexpr Picoseconds SamplePs = PsPerSecond / SampleRate;

    LineRecorder() = default;
    ~LineRecorder();
    LineRecorder(const LineRecorder&) = delete;
    LineRecorder& operator=(const LineRecorder&) = delete;

    // ports: the port indexes (0 = COM1) to record, at least one. False
    // with a message when the file cannot be written or has no known
    // extension.
    bool Open(const std::string& file, const std::vector<int>& ports, std::string& error);
    // Records the lines up to 'to' (not included) as the ports hold them now.
    void Advance(Picoseconds to, const std::array<Uart, 4>& uarts);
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
