// The DHT22 model against the manufacturer's timing, and the serial port
// lines it hangs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "bench/dht22.hpp"
#include "bench/machine.hpp"
#include "bench/peripheral.hpp"
#include "bench/uart.hpp"
#include "bench_programs.hpp"

using namespace Bench;
using namespace std::chrono_literals;

namespace {

constexpr Picoseconds PoweredAt = 0s;
constexpr Picoseconds StartAt = 1500ms;

// Supplies the sensor, holds the line low for lowMs from 'at', releases it.
void Request(Dht22& sensor, Picoseconds at, Picoseconds low = 1ms) {
    sensor.SetLines(at, true, true);
    sensor.SetLines(at + low, true, false);
}

// The line's levels as durations in microseconds, from the first edge.
std::vector<double> LevelsUs(const Dht22& sensor) {
    std::vector<double> levels;
    for (size_t i = 1; i < sensor.Edges.size(); ++i) {
        levels.push_back(DoubleMicroseconds(sensor.Edges[i] - sensor.Edges[i - 1]).count());
    }
    return levels;
}

TEST(Dht22Waveform, FollowsTheDatasheetTiming) {
    constexpr uint64_t frame = 0x028C015FEEull;  // 65.2 %RH, 35.1 degrees C
    Dht22Settings settings;
    settings.UseFrame = true;
    settings.Frame = frame;
    Dht22 sensor(settings);
    sensor.SetLines(PoweredAt, true, false);
    Request(sensor, StartAt);
    Picoseconds release = StartAt + 1ms;

    ASSERT_EQ(sensor.Edges.size(), 2u + 80u + 2u);
    EXPECT_EQ(sensor.Edges.front() - release, 30us) << "the wait after the release";
    std::vector<double> levels = LevelsUs(sensor);
    EXPECT_EQ(levels[0], 80) << "answer low";
    EXPECT_EQ(levels[1], 80) << "answer high";
    for (int bit = 0; bit < 40; ++bit) {
        bool one = (frame >> (39 - bit)) & 1;
        EXPECT_EQ(levels[2 + 2 * bit], 50) << "bit " << bit << " low";
        EXPECT_EQ(levels[3 + 2 * bit], one ? 70 : 26) << "bit " << bit << " high";
    }
    EXPECT_EQ(levels.back(), 50) << "the end's low";

    // The level as CTS would read it in the middle of each piece.
    for (size_t i = 0; i + 1 < sensor.Edges.size(); ++i) {
        Picoseconds middle = (sensor.Edges[i] + sensor.Edges[i + 1]) / 2;
        EXPECT_EQ(sensor.PullsLow(middle), i % 2 == 0) << "piece " << i;
    }
    EXPECT_FALSE(sensor.PullsLow(sensor.Edges.back()));
    EXPECT_FALSE(sensor.PullsLow(release + 10us));
}

TEST(Dht22Waveform, JitterSpreadsEveryLevelWithinItsRange) {
    Dht22Settings settings;
    settings.JitterUs = 5;
    settings.Seed = 7;
    Dht22 sensor(settings);
    sensor.SetLines(PoweredAt, true, false);
    Request(sensor, StartAt);
    std::vector<double> levels = LevelsUs(sensor);
    bool anyChanged = false;
    const double nominal[] = {80, 80};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(levels[i], nominal[i], 5);
        anyChanged |= levels[i] != nominal[i];
    }
    for (size_t i = 2; i + 1 < levels.size(); i += 2) {
        EXPECT_NEAR(levels[i], 50, 5);
        anyChanged |= levels[i] != 50;
    }
    EXPECT_TRUE(anyChanged);
    Picoseconds wait = sensor.Edges.front() - (StartAt + 1ms);
    EXPECT_GE(wait, 20us);
    EXPECT_LE(wait, 40us);
}

// One frame's level lengths under each timing, without jitter: the answer's
// low and high, the low before a byte's first bit and before another bit,
// a 0's and a 1's high, the end's low.
TEST(Dht22Waveform, EachTimingGivesItsLevelLengths) {
    // 0x80 in every byte: each byte starts with a 1 and goes on with 0s.
    constexpr uint64_t frame = 0x8080808080ull;
    struct Case {
        Dht22Timing Timing;
        double AnswerLow, AnswerHigh, ByteLow, BitLow, ZeroHigh, OneHigh, EndLow;
    };
    const Case cases[] = {
        {Dht22Timing::Nominal, 80, 80, 50, 50, 26, 70, 50},
        {Dht22Timing::Slow, 85, 85, 67, 55, 26, 75, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(TimingWords(c.Timing)));
        Dht22Settings settings;
        settings.UseFrame = true;
        settings.Frame = frame;
        settings.Timing = c.Timing;
        Dht22 sensor(settings);
        sensor.SetLines(PoweredAt, true, false);
        Request(sensor, StartAt);
        ASSERT_EQ(sensor.Edges.size(), Dht22::WholeAnswerEdges);
        EXPECT_EQ(sensor.Edges.front() - (StartAt + 1ms), 30us) << "the wait";
        const std::vector<double> levels = LevelsUs(sensor);
        EXPECT_EQ(levels[0], c.AnswerLow);
        EXPECT_EQ(levels[1], c.AnswerHigh);
        for (int bit = 0; bit < 40; ++bit) {
            const bool first = bit % 8 == 0;
            EXPECT_EQ(levels[2 + 2 * bit], first ? c.ByteLow : c.BitLow) << "bit " << bit << " low";
            EXPECT_EQ(levels[3 + 2 * bit], first ? c.OneHigh : c.ZeroHigh) << "bit " << bit << " high";
        }
        EXPECT_EQ(levels.back(), c.EndLow);
    }
}

// A frame of all 1 bits from a slow sensor outlasts the 4.95 ms from the
// host's release, so that the program's next 5 ms tick can fall inside it.
TEST(Dht22Waveform, ASlowFrameOfOnesOutlastsATick) {
    Dht22Settings settings;
    settings.UseFrame = true;
    settings.Frame = 0xFFFFFFFFFFull;
    settings.Timing = Dht22Timing::Slow;
    Dht22 sensor(settings);
    sensor.SetLines(PoweredAt, true, false);
    Request(sensor, StartAt);
    const Picoseconds release = StartAt + 1ms;
    EXPECT_GT(sensor.Edges.back() - release, 4950us);
    EXPECT_EQ(sensor.Edges.back() - release, std::chrono::microseconds(30 + 85 + 85 + 40 * (55 + 75) + 5 * (67 - 55) + 50));
}

TEST(Dht22Waveform, JitterSpreadsTheSlowLevelsToo) {
    Dht22Settings settings;
    settings.JitterUs = 5;
    settings.Seed = 7;
    settings.Timing = Dht22Timing::Slow;
    Dht22 sensor(settings);
    sensor.SetLines(PoweredAt, true, false);
    Request(sensor, StartAt);
    const std::vector<double> levels = LevelsUs(sensor);
    ASSERT_EQ(levels.size(), Dht22::WholeAnswerEdges - 1);
    EXPECT_NEAR(levels[0], 85, 5);
    EXPECT_NEAR(levels[1], 85, 5);
    bool anyChanged = false;
    for (int bit = 0; bit < 40; ++bit) {
        const double low = bit % 8 == 0 ? 67 : 55;
        EXPECT_NEAR(levels[2 + 2 * bit], low, 5) << "bit " << bit;
        anyChanged |= levels[2 + 2 * bit] != low;
    }
    EXPECT_TRUE(anyChanged);
}

TEST(Dht22Waveform, FaultsBreakTheAnswerAsTheyShould) {
    struct Case {
        const char* What;
        Dht22Fault Fault;
        uint32_t Bits;
        size_t Edges;
        bool LowLongAfter;  // the line still held low 1 s later
    };
    const Case cases[] = {
        {"silent", Dht22Fault::Silent, 0, 0, false},
        {"stuck low", Dht22Fault::StuckLow, 0, 4, true},
        {"truncated after 10 bits", Dht22Fault::Truncated, 10, 2 + 20 + 2, false},
        {"truncated after no bit", Dht22Fault::Truncated, 0, 2 + 2, false},
    };
    for (const Case& c : cases) {
        Dht22Settings settings;
        settings.Fault = c.Fault;
        settings.TruncatedBits = c.Bits;
        Dht22 sensor(settings);
        sensor.SetLines(PoweredAt, true, false);
        Request(sensor, StartAt);
        EXPECT_EQ(sensor.Requests, 1u) << c.What;
        EXPECT_EQ(sensor.Edges.size(), c.Edges) << c.What;
        EXPECT_EQ(sensor.PullsLow(StartAt + 1000ms), c.LowLongAfter) << c.What;
    }
}

// A hung sensor holds the line low through every request until its supply
// has been off for at least 100 ms; a shorter break does not bring it back.
TEST(Dht22Waveform, AHungSensorRecoversOnlyAfterItsSupplyWasOffLongEnough) {
    Dht22Settings settings;
    settings.Fault = Dht22Fault::StuckLow;
    settings.FaultEvery = 2;  // the second answer hangs
    Dht22 sensor(settings);
    sensor.SetLines(PoweredAt, true, false);
    Request(sensor, StartAt);
    Request(sensor, StartAt + 2000ms);
    const Picoseconds hung = StartAt + 2000ms;
    EXPECT_TRUE(sensor.PullsLow(hung + 1000ms));
    Request(sensor, hung + 2000ms);
    EXPECT_EQ(sensor.Requests, 2u) << "a request to a hung sensor goes unanswered";

    struct Step {
        uint64_t OffMs;
        bool LowAfterwards;
    };
    Picoseconds t = hung + 3000ms;
    for (Step step : {Step{99, true}, Step{100, false}}) {
        sensor.SetLines(t, false, false);
        t += std::chrono::milliseconds(step.OffMs);
        sensor.SetLines(t, true, false);
        EXPECT_EQ(sensor.PullsLow(t + 5ms), step.LowAfterwards) << "off for " << step.OffMs << " ms";
        t += 10ms;
    }
    Request(sensor, t + 1500ms);
    EXPECT_EQ(sensor.Edges.size(), 2u + 80u + 2u) << "the next answer is whole again";
}

// A spell spoils the answers begun in it and no other; a sensor that hung
// in one stays hung after it, until its supply has been off long enough.
TEST(Dht22Waveform, ASpellSpoilsOnlyTheAnswersBegunInIt) {
    constexpr uint64_t frame = 0x028C015FEEull;
    constexpr size_t whole = Dht22::WholeAnswerEdges;
    struct Case {
        Dht22Spell::Kind What;
        size_t EdgesInSpell;
        int FlippedBits;      // of the frame sent in the spell
        bool NominalInSpell;  // its levels those of the table
        bool HungAfter;       // the line held low after the spell
    };
    const Case cases[] = {
        {Dht22Spell::Silent, 0, 0, true, false},
        {Dht22Spell::StuckLow, 4, 0, true, true},
        {Dht22Spell::Checksum, whole, 1, true, false},
        {Dht22Spell::Jitter, whole, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.What));
        Dht22Settings settings;
        settings.UseFrame = true;
        settings.Frame = frame;
        settings.Spells = {{c.What, 10s, 20s, 20}};
        Dht22 sensor(settings);
        sensor.SetLines(PoweredAt, true, false);
        Request(sensor, StartAt);
        EXPECT_EQ(sensor.Edges.size(), whole) << "before the spell";
        Request(sensor, 12s);
        EXPECT_EQ(sensor.Edges.size(), c.EdgesInSpell);
        if (c.EdgesInSpell == whole) {
            EXPECT_EQ(std::popcount(sensor.AnswerFrame() ^ frame), c.FlippedBits);
            const std::vector<double> levels = LevelsUs(sensor);
            const bool nominal = std::all_of(levels.begin(), levels.end(), [](double us) {
                return us == 80 || us == 50 || us == 26 || us == 70;
            });
            EXPECT_EQ(nominal, c.NominalInSpell);
        }
        Request(sensor, 22s);
        EXPECT_EQ(sensor.PullsLow(22s + 500ms), c.HungAfter) << "after the spell";
        sensor.SetLines(23s, false, false);
        sensor.SetLines(23s + Dht22::HungRecoveryOff, true, false);
        Request(sensor, 25s);
        EXPECT_EQ(sensor.Edges.size(), whole) << "after a power cycle";
        EXPECT_EQ(sensor.AnswerFrame(), frame);
    }
}

TEST(Dht22Waveform, FaultEveryNthSpoilsOnlyThoseAnswers) {
    Dht22Settings settings;
    settings.Fault = Dht22Fault::Silent;
    settings.FaultEvery = 3;
    Dht22 sensor(settings);
    sensor.SetLines(PoweredAt, true, false);
    std::vector<size_t> edges;
    for (int n = 0; n < 7; ++n) {
        Request(sensor, StartAt + 2000ms * uint64_t(n));
        edges.push_back(sensor.Edges.size());
    }
    const size_t whole = 2 + 80 + 2;
    EXPECT_EQ(edges, (std::vector<size_t>{whole, whole, 0, whole, whole, 0, whole}));
}

// A room's day: the coolest and most humid at dawn, the warmest and driest
// in the afternoon, within the ranges, and no jumps: readings 2 s apart
// differ by a few tenths at most.
TEST(Dht22Values, ADayFollowsASmoothCourseBetweenItsBounds) {
    Dht22Settings settings;
    settings.DayTemperature = settings.DayHumidity = true;
    settings.TemperatureMin = 180, settings.TemperatureMax = 240;
    settings.HumidityMin = 400, settings.HumidityMax = 600;
    settings.DaySecondsAtStart = 0;  // midnight
    settings.Seed = 3;
    Dht22 sensor(settings);
    std::vector<std::pair<int, int>> values;  // humidity, temperature in tenths
    sensor.FrameSent = [&values](uint64_t frame) {
        values.emplace_back(int(frame >> 24), int((frame >> 8) & 0x7FFF));
    };
    sensor.SetLines(PoweredAt, true, false);
    for (uint64_t t = 2; t <= 86400; t += 2) Request(sensor, std::chrono::milliseconds(1000 * t));
    ASSERT_EQ(values.size(), 43200u);
    int biggestStep = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(values[i].first >= 400 && values[i].first <= 600) << i;
        EXPECT_TRUE(values[i].second >= 180 && values[i].second <= 240) << i;
        if (i > 0) {
            biggestStep = std::max({biggestStep, std::abs(values[i].first - values[i - 1].first),
                                    std::abs(values[i].second - values[i - 1].second)});
        }
    }
    EXPECT_LE(biggestStep, 3) << "tenths between readings 2 s apart";
    auto at = [&values](double hour) { return values[size_t(hour * 1800) - 1]; };
    EXPECT_NEAR(at(5).second, 180, 2) << "coolest at dawn";
    EXPECT_NEAR(at(5).first, 600, 2) << "most humid at dawn";
    EXPECT_NEAR(at(15).second, 240, 2) << "warmest in the afternoon";
    EXPECT_NEAR(at(15).first, 400, 2) << "driest in the afternoon";
    EXPECT_NEAR(at(10).second, 210, 2) << "half way in the morning";
    EXPECT_NEAR(at(22).second, 210, 2) << "half way in the evening";
}

TEST(Dht22Frame, CarriesTheValuesWithSignAndChecksum) {
    struct Case {
        int Humidity, Temperature;
        uint64_t Frame;
    };
    const Case cases[] = {
        {652, 351, 0x028C015FEEull},
        {658, 269, 0x0292010DA2ull},
        {456, -101, 0x01C88065AEull},
        {0, 0, 0x0000000000ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dht22::FrameOf(c.Humidity, c.Temperature), c.Frame) << c.Humidity << " " << c.Temperature;
    }
}

TEST(Dht22Requests, CountsAnswersEarlyOnesAndIgnoresTheRest) {
    struct Case {
        const char* What;
        std::vector<Picoseconds> Starts;  // each a 1 ms start signal
        Picoseconds Low;
        uint32_t Answered, Early, Unpowered, Short;
    };
    const Case cases[] = {
        {"one request after power-up", {StartAt}, 1ms, 1, 0, 0, 0},
        {"before 1 s of supply", {500ms}, 1ms, 0, 0, 1, 0},
        {"start signal too short", {StartAt}, 500us, 0, 0, 0, 1},
        {"two 2 s apart", {StartAt, StartAt + 2000ms}, 1ms, 2, 0, 0, 0},
        {"two 1 s apart", {StartAt, StartAt + 1000ms}, 1ms, 2, 1, 0, 0},
        {"1997 ms apart, as a PC's timer paces them", {StartAt, StartAt + 1997ms},
         1ms, 2, 0, 0, 0},
        {"1989 ms apart", {StartAt, StartAt + 1989ms}, 1ms, 2, 1, 0, 0},
        {"a long start signal", {StartAt}, 18ms, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Dht22 sensor;
        std::vector<uint64_t> sent;
        sensor.FrameSent = [&](uint64_t frame) { sent.push_back(frame); };
        sensor.SetLines(PoweredAt, true, false);
        for (Picoseconds start : c.Starts) Request(sensor, start, c.Low);
        EXPECT_EQ(sensor.Requests, c.Answered) << c.What;
        EXPECT_EQ(sensor.EarlyRequests, c.Early) << c.What;
        EXPECT_EQ(sensor.UnpoweredRequests, c.Unpowered) << c.What;
        EXPECT_EQ(sensor.ShortStarts, c.Short) << c.What;
        EXPECT_EQ(sent.size(), c.Answered) << c.What;
    }
}

TEST(Dht22Requests, RandomValuesArePlausibleAndFollowTheSeed) {
    auto frames = [](uint64_t seed) {
        Dht22Settings settings;
        settings.RandomHumidity = settings.RandomTemperature = true;
        settings.Seed = seed;
        Dht22 sensor(settings);
        std::vector<uint64_t> sent;
        sensor.FrameSent = [&](uint64_t frame) { sent.push_back(frame); };
        sensor.SetLines(0s, true, false);
        for (int i = 0; i < 5; ++i) Request(sensor, StartAt + 2500ms * i);
        return sent;
    };
    std::vector<uint64_t> a = frames(3), b = frames(3), c = frames(4);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    for (uint64_t frame : a) {
        int humidity = int(frame >> 24);
        int temperature = int((frame >> 8) & 0x7FFF) * ((frame >> 23) & 1 ? -1 : 1);
        EXPECT_GE(humidity, 200);
        EXPECT_LE(humidity, 950);
        EXPECT_GE(temperature, -150);
        EXPECT_LE(temperature, 400);
    }
}

// ---- The UART's modem lines ---------------------------------------------

uint8_t Cts(Uart& uart, Picoseconds at) { return uart.Read(Uart::ModemStatus, at) & Uart::MsrCts; }

// What the command line can wire to a port, as the machine attaches it.
std::shared_ptr<SerialPeripheral> Wired(Wiring wiring) {
    if (wiring == Wiring::Dht22) return std::make_shared<Dht22>();
    if (wiring == Wiring::Open) return std::make_shared<PullUp>();
    return nullptr;
}

TEST(UartLines, CtsReadsTheDataLineAsWired) {
    struct Case {
        Wiring Wired;
        uint8_t Mcr;
        bool CtsHigh;
    };
    const Case cases[] = {
        {Wiring::None, Uart::McrRts, false},
        {Wiring::None, 0, false},
        {Wiring::Open, Uart::McrRts, true},
        {Wiring::Open, Uart::McrRts | Uart::McrDtr, false},  // DTR pulls the line low
        {Wiring::Open, 0, false},                            // no supply for the pull-up
        {Wiring::Open, Uart::McrDtr, false},
        {Wiring::Dht22, Uart::McrRts, true},
        {Wiring::Dht22, Uart::McrRts | Uart::McrDtr, false},
        {Wiring::Open, Uart::McrLoop | Uart::McrRts, true},  // loop-back: CTS follows RTS
        {Wiring::Open, Uart::McrLoop | Uart::McrDtr, false},
    };
    for (const Case& c : cases) {
        Uart uart;
        uart.Attach(Wired(c.Wired));
        uart.Reset();
        uart.Write(Uart::ModemControl, c.Mcr, 1ms);
        EXPECT_EQ(Cts(uart, 2ms) != 0, c.CtsHigh) << int(c.Wired) << " MCR " << int(c.Mcr);
        EXPECT_EQ(uart.Read(Uart::ModemControl, 2ms), c.Mcr);
    }
}

// A peripheral that keeps what the UART drives out and answers CTS with a
// pulse: high from PulseFrom to PulseTo, low before and after.
struct ScriptedPeripheral final : SerialPeripheral {
    struct Lines {
        Picoseconds At;
        bool Rts, Dtr;
        bool operator==(const Lines&) const = default;
    };
    void Reset() override { Seen.push_back({0s, false, false}); }
    void SetLines(Picoseconds now, bool rts, bool dtr) override { Seen.push_back({now, rts, dtr}); }
    bool Cts(Picoseconds t) const override { return t >= PulseFrom && t < PulseTo; }
    Picoseconds NextCtsEdge(Picoseconds after) const override {
        return after < PulseFrom ? PulseFrom : after < PulseTo ? PulseTo : Never;
    }
    uint32_t CtsEdgesBetween(Picoseconds from, Picoseconds to) const override {
        return uint32_t(from < PulseFrom && PulseFrom <= to) + uint32_t(from < PulseTo && PulseTo <= to);
    }
    std::vector<Lines> Seen;
    Picoseconds PulseFrom = 10ms, PulseTo = 11ms;
};

TEST(UartLines, APeripheralGetsTheLinesOnTheConnectorAndGivesCts) {
    auto peripheral = std::make_shared<ScriptedPeripheral>();
    Uart uart;
    uart.Attach(peripheral);
    EXPECT_EQ(uart.Attached(), peripheral.get());
    uart.Reset();
    uart.Write(Uart::ModemControl, Uart::McrRts, 1ms);
    uart.Write(Uart::ModemControl, Uart::McrRts | Uart::McrDtr | Uart::McrOut2, 2ms);
    uart.Write(Uart::ModemControl, Uart::McrLoop | Uart::McrRts | Uart::McrDtr, 3ms);  // both inactive
    uart.Write(Uart::ModemControl, Uart::McrDtr, 4ms);
    using Lines = ScriptedPeripheral::Lines;
    EXPECT_EQ(peripheral->Seen, (std::vector<Lines>{{0s, false, false},
                                                    {1ms, true, false},
                                                    {2ms, true, true},
                                                    {3ms, false, false},
                                                    {4ms, false, true}}));

    uart.Read(Uart::ModemStatus, 5ms);
    EXPECT_EQ(uart.NextLineEdge(5ms), 10ms);
    EXPECT_EQ(uart.Read(Uart::ModemStatus, 10ms), Uart::MsrCts | Uart::MsrDeltaCts);
    EXPECT_EQ(uart.Read(Uart::ModemStatus, 12ms), Uart::MsrDeltaCts);
    EXPECT_EQ(uart.Read(Uart::ModemStatus, 13ms), 0);
    peripheral->PulseFrom = 14ms;
    peripheral->PulseTo = 15ms;
    EXPECT_EQ(uart.Read(Uart::ModemStatus, 16ms), Uart::MsrDeltaCts) << "a pulse between two reads";
    uart.Write(Uart::ModemControl, Uart::McrLoop, 17ms);
    uart.Read(Uart::ModemStatus, 17ms);
    peripheral->PulseTo = 30ms;
    EXPECT_EQ(uart.Read(Uart::ModemStatus, 20ms), 0) << "loop-back reads the UART's own outputs";
    EXPECT_EQ(uart.NextLineEdge(20ms), Never);
}

TEST(UartLines, DeltaCtsIsSetByAChangeAndClearedByTheRead) {
    Uart uart;
    uart.Attach(std::make_shared<PullUp>());
    uart.Reset();
    uart.Write(Uart::ModemControl, Uart::McrRts, 1ms);
    EXPECT_EQ(uart.Read(Uart::ModemStatus, 2ms), Uart::MsrCts | Uart::MsrDeltaCts);
    EXPECT_EQ(uart.Read(Uart::ModemStatus, 3ms), Uart::MsrCts);
    uart.Write(Uart::ModemControl, Uart::McrRts | Uart::McrDtr, 4ms);
    uart.Write(Uart::ModemControl, Uart::McrRts, 5ms);  // low and back: still a change
    EXPECT_EQ(uart.Read(Uart::ModemStatus, 6ms), Uart::MsrCts | Uart::MsrDeltaCts);
    EXPECT_EQ(uart.Read(Uart::ModemStatus, 7ms), Uart::MsrCts);
}

TEST(UartLines, SensorAnswerShowsOnCtsThroughTheStartSignal) {
    auto sensor = std::make_shared<Dht22>();
    Uart uart;
    uart.Attach(sensor);
    uart.Reset();
    uart.Write(Uart::ModemControl, Uart::McrRts, 0s);
    uart.Write(Uart::ModemControl, Uart::McrRts | Uart::McrDtr, StartAt);
    EXPECT_EQ(Cts(uart, StartAt + 500us), 0);
    uart.Write(Uart::ModemControl, Uart::McrRts, StartAt + 1ms);
    ASSERT_EQ(sensor->Requests, 1u);
    uart.Read(Uart::ModemStatus, StartAt + 1ms);  // clears the deltas
    Picoseconds answer = sensor->Edges.front();
    EXPECT_NE(Cts(uart, answer - 5us), 0) << "released, pulled up";
    EXPECT_EQ(Cts(uart, answer + 40us), 0) << "answer low";
    EXPECT_NE(Cts(uart, answer + 120us), 0) << "answer high";
    // Polled rarely, a fast pulse in between still shows as a change.
    uart.Read(Uart::ModemStatus, answer + 120us);
    uint8_t status = uart.Read(Uart::ModemStatus, answer + std::chrono::microseconds(120 + 80 + 50 + 26 + 50 + 10));
    EXPECT_TRUE(status & Uart::MsrDeltaCts);
    // Without supply the sensor is gone: the line is low.
    uart.Write(Uart::ModemControl, 0, StartAt + 100ms);
    EXPECT_EQ(Cts(uart, StartAt + 101ms), 0);
}

// ---- A whole exchange through the machine's ports ------------------------

TEST(Dht22Exchange, ProgramSamplingCtsSeesTheFrameWithItsTiming) {
    // Supply, wait 1.2 s, start signal of 1.1 ms, then 8000 samples of the
    // modem status register into a buffer: in al,dx / stosb / loop, 1 us for
    // the port and three instructions (0.375 us at 8 MIPS) each.
    using BenchTest::Program;
    Program p;
    p.SampleSensorAnswer([](Program& q) { q.SpinEcx(9'600'000); }, 8'800);

    MachineSettings settings = BenchTest::TestSettings(10);
    settings.Sensor.UseFrame = true;
    settings.Sensor.Frame = 0x0292010DA2ull;
    Machine machine(settings);
    std::string error;
    ASSERT_TRUE(machine.Load(p.Image(), error));
    ASSERT_EQ(machine.Run(), 0) << machine.FaultMessage();
    EXPECT_EQ(machine.Report().SensorRequests, 1u);

    // Run lengths of the CTS level, from the sensor's first low.
    constexpr double SampleUs = 1.375;
    uint32_t samples = Linear(Machine::PspSegment, p.Labels["samples"]);
    std::vector<std::pair<bool, double>> runs;
    for (int i = 0; i < Program::SensorSamples; ++i) {
        bool high = machine.Pc.Mem.Read8(samples + uint32_t(i)) & Uart::MsrCts;
        if (runs.empty() && high) continue;
        if (runs.empty() || runs.back().first != high) runs.emplace_back(high, 0);
        runs.back().second += SampleUs;
    }
    ASSERT_GE(runs.size(), 83u);
    EXPECT_NEAR(runs[0].second, 80, 2 * SampleUs);
    EXPECT_NEAR(runs[1].second, 80, 2 * SampleUs);
    uint64_t frame = 0;
    for (int bit = 0; bit < 40; ++bit) {
        EXPECT_NEAR(runs[2 + 2 * bit].second, 50, 2 * SampleUs) << "bit " << bit;
        double high = runs[3 + 2 * bit].second;
        EXPECT_TRUE(std::abs(high - 26) < 2 * SampleUs || std::abs(high - 70) < 2 * SampleUs) << high;
        frame = frame << 1 | (high > 48 ? 1 : 0);
    }
    EXPECT_NEAR(runs[82].second, 50, 2 * SampleUs);
    EXPECT_EQ(frame, settings.Sensor.Frame);
}

}  // namespace
