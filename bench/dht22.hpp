// The AM2302/DHT22 on a serial port's modem lines, as a state machine
// advanced by emulated time and the two lines the PC drives: the supply
// (RTS) and the start signal (DTR, which pulls the data line low). As a
// peripheral of the port (bench/peripheral.hpp) it gives CTS the data line:
// high when it is supplied and neither DTR nor the sensor pulls it low.
//
// Timing as the manufacturer gives it: after the host has held the line low
// for at least StartMinimum and released it, the sensor waits ResponseWait,
// pulls low for AnswerLow, releases for AnswerHigh, then sends 40 bits most
// significant first, each BitLow low (ByteLow before each byte's first bit)
// followed by ZeroHigh (0) or OneHigh (1) high, ends with EndLow low and
// releases the line. The level lengths are a Dht22Levels table, chosen by
// Dht22Settings::Timing: the datasheet's (Nominal), or those of a sensor at
// the slow end of what real ones do (Slow). It answers only when it
// has been supplied for PowerUpTime; a request less than RequestInterval
// (less RequestTolerance) after the previous one is answered but counted as
// early.
//
// With a recording (Dht22Settings::Recorded) the sensor plays the answers
// recorded from a real sensor instead, one per request in the recorded
// order and then from the first again, each level with its recorded length
// from the moment the host releases the line; the values, the frame, the
// timing, the jitter and the faults do not apply then. When it answers,
// and how it counts early requests, stay as above.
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
#include <string_view>
#include <vector>

#include "bench/capture.hpp"
#include "bench/peripheral.hpp"
#include "bench/time.hpp"

namespace Bench {

// A sensor that misbehaves, for the program's error paths: it takes the
// request but never answers; or it hangs, as DHT22s are known to: it starts
// its answer and then holds the line low until its supply has been off for
// at least HungRecoveryOff; or it stops after a number of bits and releases
// the line.
enum class Dht22Fault { None, Silent, StuckLow, Truncated };

// A spell of a fault, for a sensor that fails now and then rather than all
// along: every answer begun in [From, To) is spoilt so, whatever Fault and
// FaultEvery say. Silent: no answer. StuckLow: it hangs as with
// Dht22Fault::StuckLow, and stays hung past the spell's end until its
// supply has been off long enough. Checksum: one of the 40 bits, drawn from
// the seed, arrives flipped, so that the checksum never matches (the values
// may be wrong too). Jitter: every level spread by JitterUs in place of
// Dht22Settings::JitterUs; the answer is otherwise as it would be.
struct Dht22Spell {
    enum Kind { Silent, StuckLow, Checksum, Jitter } What = Silent;
    Picoseconds From{}, To{};
    uint32_t JitterUs = 0;  // Jitter
};

// The lengths of an answer's levels, in microseconds, before any jitter.
struct Dht22Levels {
    uint32_t AnswerLowUs;
    uint32_t AnswerHighUs;
    uint32_t BitLowUs;   // the low before a bit
    uint32_t ByteLowUs;  // the low before a byte's first bit instead
    uint32_t ZeroHighUs;
    uint32_t OneHighUs;
    uint32_t EndLowUs;
};

// Nominal: the datasheet's lengths. Slow: a sensor at the slow end of real
// ones (answer levels 85 us, bit lows 55 us, byte lows 67 us, 1-bit highs
// 75 us), whose frame of many 1 bits outlasts a 5 ms timer tick.
enum class Dht22Timing { Nominal, Slow };
inline constexpr Dht22Levels NominalLevels{80, 80, 50, 50, 26, 70, 50};
inline constexpr Dht22Levels SlowLevels{85, 85, 55, 67, 26, 75, 50};
constexpr const Dht22Levels& LevelsOf(Dht22Timing timing) {
    return timing == Dht22Timing::Slow ? SlowLevels : NominalLevels;
}
// "nominal" or "slow", as the command line and the run report give it.
std::string_view TimingWords(Dht22Timing timing);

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
    // Random frames of mostly 1 bits instead of the values: each data bit 1
    // with a chance of 15 in 16, the checksum right. Their highs are long,
    // so they are the longest frames a sensor sends.
    bool ManyOnes = false;
    Dht22Timing Timing = Dht22Timing::Nominal;  // the modelled answers' level lengths
    uint32_t JitterUs = 0;
    uint64_t Seed = 1;
    Dht22Fault Fault = Dht22Fault::None;
    uint32_t TruncatedBits = 0;  // with Truncated: the bits sent, 0-39
    uint32_t FaultEvery = 1;     // the fault spoils every n-th answer only (1: every one)
    std::vector<Dht22Spell> Spells;  // where two cover one moment, the first counts
    std::shared_ptr<const Capture> Recorded;  // answers to play instead of the model's
};

struct Dht22 final : SerialPeripheral {
    static constexpr Picoseconds StartMinimum = std::chrono::milliseconds{1};
    static constexpr Picoseconds PowerUpTime = std::chrono::milliseconds{1000};
    static constexpr Picoseconds RequestInterval = std::chrono::milliseconds{2000};
    static constexpr Picoseconds HungRecoveryOff = std::chrono::milliseconds{100};
    // A PC paces its requests with its timer tick: one that counts 5 ms for
    // each 4.9925 ms tick and waits 2000 counted milliseconds asks about
    // 1997 ms after its previous request. Requests are counted as early only
    // when they come more than this much sooner than RequestInterval.
    static constexpr Picoseconds RequestTolerance = std::chrono::milliseconds{10};
    static constexpr uint32_t ResponseWaitUs = 30;  // datasheet: 20-40 us here
    static constexpr uint32_t ResponseWaitMinUs = 20;
    static constexpr uint32_t ResponseWaitMaxUs = 40;
    // An answer that sends all 40 bits has WholeAnswerEdges edges: its low
    // and high, a low and a high per bit, the end's low and the release.
    // Bit k's high level runs from Edges[FirstBitHighEdge + 2k] to the edge
    // after it.
    static constexpr size_t FrameBits = 40;
    static constexpr size_t WholeAnswerEdges = 2 + 2 * FrameBits + 2;
    static constexpr size_t FirstBitHighEdge = 3;

    explicit Dht22(const Dht22Settings& settings = {});
    void Reset() override;

    // The lines the PC drives, as they are from 'now' on.
    void SetLines(Picoseconds now, bool supplied, bool hostPullsLow) override;
    // CTS: the data line, pulled up from the supply and pulled low by the
    // start signal or the sensor; it moves on its own only in an answer.
    bool Cts(Picoseconds t) const override { return Supplied_ && !HostLow_ && !PullsLow(t); }
    Picoseconds NextCtsEdge(Picoseconds after) const override {
        return Supplied_ && !HostLow_ ? NextEdge(after) : Never;
    }
    uint32_t CtsEdgesBetween(Picoseconds from, Picoseconds to) const override {
        return Supplied_ && !HostLow_ ? EdgesBetween(from, to) : 0;
    }
    // Whether the sensor itself holds the data line low at t.
    bool PullsLow(Picoseconds t) const;
    // The sensor's first edge after t on the line, or Never.
    Picoseconds NextEdge(Picoseconds t) const;
    // Edges the sensor makes on the line in (from, to].
    uint32_t EdgesBetween(Picoseconds from, Picoseconds to) const;
    // Answers begun since the reset (silent ones too), and the frame the
    // last one that sent anything carried.
    uint64_t AnswerCount() const { return Answers_; }
    uint64_t AnswerFrame() const { return AnswerFrame_; }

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

private:
    uint64_t NextFrame(Picoseconds now);
    const Dht22Spell* SpellAt(Picoseconds t) const;
    Picoseconds Spread(uint32_t us);
    void Answer(Picoseconds release);
    void PlayRecorded(Picoseconds release);
    void Sent(uint64_t frame);  // an answer's edges are in

    Dht22Settings Settings_;
    std::mt19937_64 Random_;
    bool Supplied_ = false;
    bool HostLow_ = false;
    Picoseconds SuppliedSince_{};
    Picoseconds HostLowSince_{};
    bool AnsweredBefore_ = false;
    Picoseconds LastRequest_{};
    uint64_t AnswerFrame_ = 0;
    uint64_t Answers_ = 0;
    size_t NextRecorded_ = 0;
    bool Hung_ = false;  // holds the line low since a stuck answer
    uint32_t JitterUs_ = 0;  // the spread of the answer being made
    Picoseconds UnsuppliedSince_{};
};

}  // namespace Bench
