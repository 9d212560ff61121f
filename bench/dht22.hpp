// The AM2302/DHT22 on a serial port's modem lines, as a state machine
// advanced by emulated time and the two lines the PC drives: the supply
// (RTS) and the start signal (DTR, which pulls the data line low).
//
// Timing as the manufacturer gives it: after the host has held the line low
// for at least StartMinimum and released it, the sensor waits ResponseWait,
// pulls low for AnswerLow, releases for AnswerHigh, then sends 40 bits most
// significant first, each BitLow low followed by ZeroHigh (0) or OneHigh (1)
// high, ends with EndLow low and releases the line. It answers only when it
// has been supplied for PowerUpTime; a request less than RequestInterval
// (less RequestTolerance) after the previous one is answered but counted as
// early.
//
// With a recording (Dht22Settings::Recorded) the sensor plays the answers
// recorded from a real sensor instead, one per request in the recorded
// order and then from the first again, each level with its recorded length
// from the moment the host releases the line; the values, the frame, the
// jitter and the faults do not apply then. When it answers, and how it
// counts early requests, stay as above.
//
// Not modelled: the sensor's own pull-up strength, a host that pulls the
// line low while the sensor answers (the answer runs on; the line is low
// anyway), the datasheet's rule that each answer carries the previous
// measurement (every answer carries the values in force).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "bench/capture.hpp"
#include "bench/time.hpp"

namespace Bench {

// A sensor that misbehaves, for the program's error paths: it takes the
// request but never answers; or it hangs, as DHT22s are known to: it starts
// its answer and then holds the line low until its supply has been off for
// at least HungRecoveryOff; or it stops after a number of bits and releases
// the line.
enum class Dht22Fault { None, Silent, StuckLow, Truncated };

struct Dht22Settings {
    // Values in tenths: 456 = 45.6 %RH, 234 = 23.4 degrees C.
    int HumidityTenths = 456;
    int TemperatureTenths = 234;
    bool RandomHumidity = false;
    bool RandomTemperature = false;
    // A room's day instead of fixed values: each value follows a smooth
    // daily course between its Min and Max (tenths), the coolest and most
    // humid at DawnHour, the warmest and driest at AfternoonHour, with a
    // little noise; DaySecondsAtStart is the time of day at emulated 0.
    bool DayHumidity = false;
    bool DayTemperature = false;
    int HumidityMin = 0, HumidityMax = 0, TemperatureMin = 0, TemperatureMax = 0;
    uint32_t DaySecondsAtStart = 0;
    bool UseFrame = false;
    uint64_t Frame = 0;  // 40 bits, sent as they are
    uint32_t JitterUs = 0;
    uint64_t Seed = 1;
    Dht22Fault Fault = Dht22Fault::None;
    uint32_t TruncatedBits = 0;  // with Truncated: the bits sent, 0-39
    uint32_t FaultEvery = 1;     // the fault spoils every n-th answer only (1: every one)
    std::shared_ptr<const Capture> Recorded;  // answers to play instead of the model's
};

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

struct Dht22 {
    static constexpr Picoseconds StartMinimum = Milliseconds(1);
    static constexpr Picoseconds PowerUpTime = Milliseconds(1000);
    static constexpr Picoseconds RequestInterval = Milliseconds(2000);
    static constexpr Picoseconds HungRecoveryOff = Milliseconds(100);
    // A PC paces its requests with its timer tick: one that counts 5 ms for
    // each 4.9925 ms tick and waits 2000 counted milliseconds asks about
    // 1997 ms after its previous request. Requests are counted as early only
    // when they come more than this much sooner than RequestInterval.
    static constexpr Picoseconds RequestTolerance = Milliseconds(10);
    static constexpr uint32_t ResponseWaitUs = 30;  // datasheet: 20-40 us here
    static constexpr uint32_t ResponseWaitMinUs = 20;
    static constexpr uint32_t ResponseWaitMaxUs = 40;
    static constexpr uint32_t AnswerLowUs = 80;
    static constexpr uint32_t AnswerHighUs = 80;
    static constexpr uint32_t BitLowUs = 50;
    static constexpr uint32_t ZeroHighUs = 26;
    static constexpr uint32_t OneHighUs = 70;
    static constexpr uint32_t EndLowUs = 50;

    explicit Dht22(const Dht22Settings& settings = {});
    void Reset();

    // The lines the PC drives, as they are from 'now' on.
    void SetLines(Picoseconds now, bool supplied, bool hostPullsLow);
    // Whether the sensor itself holds the data line low at t.
    bool PullsLow(Picoseconds t) const;
    // The sensor's first edge after t on the line, or Never.
    Picoseconds NextEdge(Picoseconds t) const;
    // Edges the sensor makes on the line in (from, to].
    uint32_t EdgesBetween(Picoseconds from, Picoseconds to) const;
    // The PC read the line at t and found it high: counted for the bit whose
    // high level t falls in, if any.
    void NoteHighRead(Picoseconds t);
    // Every whole answer so far, the current one included.
    HighReadMargins Margins() const;

    // The frame an answer carries: humidity, temperature (bit 15 the sign),
    // checksum, as 40 bits.
    static uint64_t FrameOf(int humidityTenths, int temperatureTenths);
    // Where the day's course stands at a time of day: 0 at dawn, 1 in the
    // afternoon, rising and falling as half cosines (smooth at both turns).
    static double DayCourse(double secondsOfDay);
    static constexpr double DawnHour = 5, AfternoonHour = 15;

    uint32_t Requests = 0;          // answered
    uint32_t EarlyRequests = 0;     // answered, less than 2 s after the previous
    uint32_t UnpoweredRequests = 0; // start signals before 1 s of supply: no answer
    uint32_t ShortStarts = 0;       // the line was released before 1 ms
    std::function<void(uint64_t frame)> FrameSent;  // called for each answer

    // Edge times of the last answer: Edges[0] the line goes low, then
    // alternately high and low; the last edge releases the line.
    std::vector<Picoseconds> Edges;
    // Reads counted in each bit's high level of the last answer, in the
    // order sent; empty unless the answer sends all 40 bits.
    std::vector<uint32_t> HighReads;

private:
    uint64_t NextFrame(Picoseconds now);
    Picoseconds Spread(uint32_t us);
    void Answer(Picoseconds release);
    void PlayRecorded(Picoseconds release);
    void OpenAnswer(uint64_t frame);  // a whole answer's edges are in: count its reads
    void CloseAnswer();  // folds the last answer's counts into Closed_

    Dht22Settings Settings_;
    std::mt19937_64 Random_;
    bool Supplied_ = false;
    bool HostLow_ = false;
    Picoseconds SuppliedSince_ = 0;
    Picoseconds HostLowSince_ = 0;
    bool AnsweredBefore_ = false;
    Picoseconds LastRequest_ = 0;
    uint64_t AnswerFrame_ = 0;
    uint64_t Answers_ = 0;
    size_t NextRecorded_ = 0;
    bool Hung_ = false;  // holds the line low since a stuck answer
    Picoseconds UnsuppliedSince_ = 0;
    HighReadMargins Closed_;
};

}  // namespace Bench
