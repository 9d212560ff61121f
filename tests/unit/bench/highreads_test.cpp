// The bench's count of the modem status reads that fall in each high level
// of the sensor's answer, and the margins it gives for a threshold at half
// the largest count.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "bench/dht22.hpp"
#include "bench/recorder.hpp"
#include "bench/report.hpp"
#include "bench/uart.hpp"
#include "bench_programs.hpp"

using namespace Bench;
using namespace std::chrono_literals;

namespace {

constexpr Picoseconds StartAt = 1500ms;
constexpr uint64_t DatasheetFrame = 0x028C015FEEull;  // 65.2 %RH, 35.1 degrees C

bool BitOf(uint64_t frame, size_t i) { return (frame >> (39 - i)) & 1; }

std::vector<uint32_t> CountsOf(uint64_t frame, uint32_t one, uint32_t zero) {
    std::vector<uint32_t> counts;
    for (size_t i = 0; i < 40; ++i) counts.push_back(BitOf(frame, i) ? one : zero);
    return counts;
}

TEST(HighReadMargins, AFrameIsSeparableExactlyWhenHalfTheLargestSplitsIt) {
    struct Case {
        const char* What;
        uint32_t One, Zero;
        uint32_t Separable;
        double OneMin, ZeroMax;
    };
    const Case cases[] = {
        {"nominal levels", 50, 19, 1, 1.0, 0.38},
        {"a 0 count at exactly half", 10, 5, 1, 1.0, 0.5},
        {"a 0 count above half", 9, 5, 0, 1.0, 5.0 / 9},
        {"equal counts", 4, 4, 0, 1.0, 1.0},
        {"a coarse loop", 2, 1, 1, 1.0, 0.5},
    };
    for (const Case& c : cases) {
        HighReadMargins margins;
        margins.Add(DatasheetFrame, CountsOf(DatasheetFrame, c.One, c.Zero));
        EXPECT_EQ(margins.FramesAnswered, 1u) << c.What;
        EXPECT_EQ(margins.FramesMeasured, 1u) << c.What;
        EXPECT_EQ(margins.FramesSeparable, c.Separable) << c.What;
        EXPECT_DOUBLE_EQ(margins.OneMin, c.OneMin) << c.What;
        EXPECT_DOUBLE_EQ(margins.ZeroMax, c.ZeroMax) << c.What;
    }
}

TEST(HighReadMargins, OneShortOneBitIsTheFramesMarginAndFramesFoldToTheWorst) {
    HighReadMargins margins;
    std::vector<uint32_t> counts = CountsOf(DatasheetFrame, 40, 10);
    counts[6] = 20;  // bit 6 of 028Ch is a 1: exactly half the largest reads as 0
    ASSERT_TRUE(BitOf(DatasheetFrame, 6));
    margins.Add(DatasheetFrame, counts);
    EXPECT_EQ(margins.FramesSeparable, 0u);
    EXPECT_DOUBLE_EQ(margins.OneMin, 0.5);

    margins.Add(DatasheetFrame, CountsOf(DatasheetFrame, 30, 12));
    margins.Add(DatasheetFrame, std::vector<uint32_t>(40, 0));  // answered, never read
    margins.Add(DatasheetFrame, std::vector<uint32_t>(12, 3));  // not a whole answer
    EXPECT_EQ(margins.FramesAnswered, 3u);
    EXPECT_EQ(margins.FramesMeasured, 2u);
    EXPECT_EQ(margins.FramesSeparable, 1u);
    EXPECT_DOUBLE_EQ(margins.OneMin, 0.5);
    EXPECT_DOUBLE_EQ(margins.ZeroMax, 0.4);
    EXPECT_EQ(margins.LargestMin, 30u);
    EXPECT_EQ(margins.LargestMax, 40u);

    HighReadMargins other;
    other.Add(DatasheetFrame, CountsOf(DatasheetFrame, 60, 6));
    margins.Add(other);
    EXPECT_EQ(margins.FramesAnswered, 4u);
    EXPECT_EQ(margins.FramesSeparable, 2u);
    EXPECT_EQ(margins.LargestMax, 60u);
    EXPECT_DOUBLE_EQ(margins.ZeroMax, 0.4);
}

// A DHT22 on a UART, its reads counted.
struct CountedSensor {
    explicit CountedSensor(const Dht22Settings& settings = {})
        : Sensor(std::make_shared<Dht22>(settings)), Counter(*Sensor) {
        Port.Attach(Sensor);
        Port.Watch(&Counter);
        Port.Reset();
    }
    void Lines(Picoseconds at, uint8_t mcr) { Port.Write(Uart::ModemControl, mcr, at); }
    // Supplied at 0; a request at 'at': 1 ms low, then released.
    void Request(Picoseconds at) {
        Lines(at, Uart::McrRts | Uart::McrDtr);
        Lines(at + 1ms, Uart::McrRts);
    }
    // Reads the modem status every periodUs from the sensor's first edge to its last.
    void PollAnswer(double periodUs) {
        const Picoseconds step = std::chrono::round<Picoseconds>(DoubleMicroseconds(periodUs));
        for (Picoseconds t = Sensor->Edges.front(); t < Sensor->Edges.back(); t += step) Port.Read(Uart::ModemStatus, t);
    }

    std::shared_ptr<Dht22> Sensor;
    HighReadCounter Counter;
    Uart Port;
};

TEST(HighReadCounter, EachAnswerIsCountedAndClosedByTheNextOrByThePowerGoing) {
    Dht22Settings settings;
    settings.RandomHumidity = settings.RandomTemperature = true;
    CountedSensor wired(settings);
    std::vector<uint64_t> sent;
    wired.Sensor->FrameSent = [&](uint64_t frame) { sent.push_back(frame); };
    wired.Lines(0s, Uart::McrRts);
    for (int i = 0; i < 3; ++i) {
        wired.Request(StartAt + 2000ms * i);
        ASSERT_EQ(wired.Counter.Counts().size(), 40u);
        wired.PollAnswer(2);
        for (size_t bit = 0; bit < 40; ++bit) {
            EXPECT_EQ(wired.Counter.Counts()[bit], BitOf(sent.back(), bit) ? 35u : 13u) << "answer " << i << " bit " << bit;
        }
        EXPECT_EQ(wired.Counter.Margins().FramesAnswered, uint32_t(i + 1));
    }
    wired.Lines(StartAt + 7000ms, 0);
    EXPECT_TRUE(wired.Counter.Counts().empty());
    HighReadMargins margins = wired.Counter.Margins();
    EXPECT_EQ(margins.FramesAnswered, 3u);
    EXPECT_EQ(margins.FramesSeparable, 3u);
    EXPECT_DOUBLE_EQ(margins.OneMin, 1.0);
    EXPECT_DOUBLE_EQ(margins.ZeroMax, 13.0 / 35);
    wired.Port.Reset();
    EXPECT_EQ(wired.Counter.Margins().FramesAnswered, 0u) << "a reset starts the count again";
}

TEST(HighReadCounter, BrokenAnswersAreNotCounted) {
    const Dht22Fault faults[] = {Dht22Fault::Silent, Dht22Fault::StuckLow, Dht22Fault::Truncated};
    for (Dht22Fault fault : faults) {
        Dht22Settings settings;
        settings.Fault = fault;
        settings.TruncatedBits = 20;
        CountedSensor wired(settings);
        wired.Lines(0s, Uart::McrRts);
        wired.Request(StartAt);
        EXPECT_TRUE(wired.Counter.Counts().empty()) << int(fault);
        for (int us = 0; us < 5000; us += 2) wired.Port.Read(Uart::ModemStatus, StartAt + 1ms + std::chrono::microseconds(us));
        EXPECT_EQ(wired.Counter.Margins().FramesAnswered, 0u) << int(fault);
    }
}

// ---- A program that counts in a loop, through the machine -----------------

TEST(HighReadsExchange, ACountingLoopGetsCountsProportionalToTheHighLevels) {
    // Supply, 23 timer ticks (1.26 s, halted, so that the speed costs no
    // host time), a 1.1 ms start signal, then 8000 reads of the modem status
    // register: in al,dx / stosb / loop, one port access and three
    // instructions a pass. The next tick is 55 ms away: nothing interrupts.
    struct Case {
        double Mips;
        uint32_t JitterUs;
        uint64_t Frame;
    };
    const Case cases[] = {
        {8, 0, DatasheetFrame},
        {8, 3, 0x0292010DA2ull},
        {1, 0, DatasheetFrame},
        {100, 3, 0x01C88065AEull},
    };
    for (const Case& c : cases) {
        using BenchTest::Program;
        auto spinUs = [&](double us) { return uint32_t(us * c.Mips); };
        Program p;
        // hlt / loop: 23 timer ticks for the supply to come up.
        p.SampleSensorAnswer([](Program& q) { q.MovCx(23).Emit({0xF4, 0xE2, 0xFD}); }, spinUs(1'100));

        MachineSettings settings = BenchTest::TestSettings(10);
        settings.Mips = c.Mips;
        settings.Sensor.UseFrame = true;
        settings.Sensor.Frame = c.Frame;
        settings.Sensor.JitterUs = c.JitterUs;
        Machine machine(settings);
        std::string error;
        ASSERT_TRUE(machine.Load(p.Image(), error));
        ASSERT_EQ(machine.Run(), 0) << machine.FaultMessage();
        const Dht22& sensor = *machine.Sensors[0];
        const std::vector<uint32_t>& counts = machine.HighReadCounters[0]->Counts();
        ASSERT_EQ(counts.size(), 40u) << c.Mips;

        // Each count is the high level over the pass, give or take the one
        // read at its edge.
        const double passUs = 1.0 + 3.0 / c.Mips;
        uint32_t fewestOne = UINT32_MAX, mostZero = 0, largest = 0;
        for (size_t bit = 0; bit < 40; ++bit) {
            double highUs = DoubleMicroseconds(sensor.Edges[4 + 2 * bit] - sensor.Edges[3 + 2 * bit]).count();
            uint32_t count = counts[bit];
            EXPECT_NEAR(double(count), highUs / passUs, 1.0) << "MIPS " << c.Mips << " bit " << bit;
            if (BitOf(c.Frame, bit)) fewestOne = std::min(fewestOne, count);
            else mostZero = std::max(mostZero, count);
            largest = std::max(largest, count);
        }

        RunReport report = machine.Report();
        EXPECT_EQ(report.HighReads.FramesAnswered, 1u);
        EXPECT_EQ(report.HighReads.FramesMeasured, 1u);
        EXPECT_EQ(report.HighReads.FramesSeparable, 1u) << c.Mips;
        EXPECT_DOUBLE_EQ(report.HighReads.OneMin, double(fewestOne) / largest);
        EXPECT_DOUBLE_EQ(report.HighReads.ZeroMax, double(mostZero) / largest);
        EXPECT_EQ(report.HighReads.LargestMax, largest);
        nlohmann::json json = nlohmann::json::parse(ReportJson(report));
        EXPECT_NEAR(json["margin_one_min"].get<double>(), double(fewestOne) / largest, 0.00005) << json;
        EXPECT_EQ(json["frames_answered"], 1) << json;
    }
}

TEST(HighReadsExchange, AReportWithoutAnswersHasNoMargins) {
    RunReport report;
    nlohmann::json json = nlohmann::json::parse(ReportJson(report));
    EXPECT_EQ(json["frames_answered"], 0) << json;
    EXPECT_TRUE(json["margin_one_min"].is_null()) << json;
    EXPECT_TRUE(json["margin_zero_max"].is_null()) << json;
    EXPECT_EQ(json["snapshots"], 0) << json;
}

}  // namespace
