// The timer and the interrupt controller: IRQ 0 at the rate the divisor
// gives, and delivered only as the 8259 and the interrupt flag allow.
#include <gtest/gtest.h>

#include "bench/pic.hpp"
#include "bench/pit.hpp"
#include "bench_programs.hpp"

using namespace Bench;
using namespace std::chrono_literals;
using BenchTest::Program;

namespace {

// Programs the channel as a program does: command, then low and high byte.
void Program16(Pit& pit, uint8_t command, uint16_t divisor, Picoseconds at) {
    ASSERT_TRUE(pit.WriteCommand(command, at));
    pit.WriteData(uint8_t(divisor), at);
    pit.WriteData(uint8_t(divisor >> 8), at);
}

// A moment as a plain count of picoseconds, for comparisons within a margin.
double Ps(Picoseconds t) { return double(t.count()); }

uint32_t EdgesIn(Pit& pit, Picoseconds from, Picoseconds to) {
    uint32_t edges = 0;
    for (Picoseconds t = from; t <= to; t += 100us) edges += pit.TakeEdges(t);
    return edges;
}

struct RateCase {
    uint8_t Command;
    uint16_t Written;
    uint32_t EdgesPerTenSeconds;
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << "command " << int(c.Command) << ", count " << c.Written;
}

class PitRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(PitRate, RaisesOneIrqPerDivisorClocks) {
    const RateCase& c = GetParam();
    Pit pit;
    pit.Reset();
    Program16(pit, c.Command, c.Written, 0s);
    EXPECT_EQ(EdgesIn(pit, 0s, 10000ms), c.EdgesPerTenSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Divisors, PitRate,
    ::testing::Values(RateCase{0x36, 0, 182},          // 0 means 65,536: 18.2065 Hz
                      RateCase{0x36, 65535, 182},      // 18.2068 Hz
                      RateCase{0x34, 5957, 2002},      // 200.30 Hz
                      RateCase{0x34, 1193, 10001},     // 1000.15 Hz
                      RateCase{0x36, 11932, 999},      // 99.999 Hz
                      RateCase{0x34, 2, 5965909}),     // near the fastest
    [](const auto& param) { return "Count" + std::to_string(param.param.Written); });

TEST(Pit, ResetStateIsTheBiosRate) {
    Pit pit;
    pit.Reset();
    EXPECT_EQ(pit.Divisor(), 65536u);
    EXPECT_EQ(EdgesIn(pit, 0s, 1000ms), 18u);
}

TEST(Pit, ControlWordStopsTheChannelUntilTheCountIsComplete) {
    Pit pit;
    pit.Reset();
    ASSERT_TRUE(pit.WriteCommand(0x34, 0s));
    EXPECT_EQ(pit.NextEdge(), Never);
    pit.WriteData(0x45, 0s);  // low byte only
    EXPECT_EQ(pit.NextEdge(), Never);
    pit.WriteData(0x17, 3ms);  // 5957 complete at 3 ms
    Picoseconds period = Pit::TimeOfClock(5957);
    EXPECT_NEAR(Ps(pit.NextEdge()), Ps(3ms + period), Ps(2us));
}

TEST(Pit, CountWithoutControlWordTakesEffectAtTheNextReload) {
    Pit pit;
    pit.Reset();
    Program16(pit, 0x34, 5957, 0s);
    Picoseconds first = pit.NextEdge();
    pit.WriteData(0xA9, 1ms);  // 1193: 1 ms
    pit.WriteData(0x04, 1ms);
    EXPECT_EQ(pit.NextEdge(), first);  // the running period ends as it was
    pit.TakeEdges(first);
    EXPECT_EQ(pit.Divisor(), 1193u);
    EXPECT_NEAR(Ps(pit.NextEdge() - first), Ps(Pit::TimeOfClock(1193)), Ps(1us));
}

TEST(Pit, LatchedCountReadsLowThenHighAndCountsDown) {
    Pit pit;
    pit.Reset();
    Program16(pit, 0x34, 5957, 0s);
    Picoseconds start = Pit::TimeOfClock(1);
    auto read = [&](Picoseconds at) {
        EXPECT_TRUE(pit.WriteCommand(0x00, at));  // latch channel 0
        uint16_t low = pit.ReadData(at);
        return uint16_t(low | pit.ReadData(at + 50us) << 8);
    };
    uint16_t early = read(start + 100us);
    uint16_t later = read(start + 2000us);
    EXPECT_LE(early, 5957);
    EXPECT_GT(early, later);
    EXPECT_NEAR(double(early - later), 1900 * 1.193182, 3);
}

TEST(Pit, RefusesWhatItDoesNotModel) {
    struct Case {
        uint8_t Command;
        const char* What;
    };
    const Case cases[] = {{0x74, "channel 1"}, {0xB6, "channel 2"}, {0x35, "BCD"},
                          {0x32, "mode 1"},    {0x38, "mode 4"},    {0xC2, "read-back"}};
    for (const Case& c : cases) {
        Pit pit;
        pit.Reset();
        EXPECT_FALSE(pit.WriteCommand(c.Command, 0s)) << c.What;
    }
}

TEST(Pic, DeliversOnlyWhenRequestedUnmaskedAndNotInService) {
    struct Case {
        uint8_t Irr, Isr, Imr;
        bool Deliverable;
    };
    const Case cases[] = {
        {0x01, 0x00, 0x00, true},   // requested
        {0x00, 0x00, 0x00, false},  // nothing requested
        {0x01, 0x01, 0x00, false},  // the previous IRQ 0 had no end-of-interrupt
        {0x01, 0x00, 0x01, false},  // masked
        {0x01, 0x02, 0x00, true},   // IRQ 1 in service has lower priority
    };
    for (const Case& c : cases) {
        Pic pic;
        pic.Irr = c.Irr;
        pic.Isr = c.Isr;
        pic.Imr = c.Imr;
        EXPECT_EQ(pic.CanDeliver(0), c.Deliverable) << int(c.Irr) << " " << int(c.Isr) << " " << int(c.Imr);
    }
}

TEST(Pic, EndOfInterruptClearsTheHighestInService) {
    Pic pic;
    pic.Raise(0);
    pic.Acknowledge(0);
    EXPECT_EQ(pic.Isr, 0x01);
    EXPECT_FALSE(pic.CanDeliver(0));
    pic.Raise(0);
    EXPECT_FALSE(pic.CanDeliver(0));
    EXPECT_TRUE(pic.WriteCommand(Pic::NonSpecificEoi));
    EXPECT_EQ(pic.Isr, 0x00);
    EXPECT_TRUE(pic.CanDeliver(0));
    EXPECT_FALSE(pic.WriteCommand(0x11)) << "re-initialisation is not modelled";
}

// ---- IRQ 0 in the machine -------------------------------------------------

// A program that hooks vector 8 with a handler that counts in a byte, then
// runs a 200 ms spin (1.6 M single-instruction passes at 8 MIPS) and ends
// with the count as its exit code.
struct DeliveryCase {
    const char* Name;
    bool HandlerSendsEoi;
    bool SpinWithInterruptsOff;  // cli before the spin, sti; nop; cli after it
    int ExpectedCount;
};

Program CountingProgram(const DeliveryCase& c) {
    Program p;
    p.SetVector(0x08, "handler");
    if (c.SpinWithInterruptsOff) p.Cli();
    else p.Sti();
    p.SpinEcx(1'600'000);
    if (c.SpinWithInterruptsOff) p.Sti().Nop().Cli();
    p.ExitWithByte("count");
    p.Label("handler").Emit({0xFE, 0x06}).AddressOf("count");  // inc byte [count]
    if (c.HandlerSendsEoi) p.Emit({0x50, 0xB0, 0x20, 0xE6, 0x20, 0x58});  // push ax, EOI, pop ax
    p.Emit({0xCF});  // iret
    p.Label("count").Emit({0});
    return p;
}

void PrintTo(const DeliveryCase& c, std::ostream* out) { *out << c.Name; }

class IrqDelivery : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(IrqDelivery, FollowsTheInterruptFlagAndTheEndOfInterrupt) {
    const DeliveryCase& c = GetParam();
    Machine machine(BenchTest::TestSettings());
    std::string error;
    ASSERT_TRUE(machine.Load(CountingProgram(c).Image(), error)) << error;
    EXPECT_EQ(machine.Run(), c.ExpectedCount) << machine.FaultMessage();
}

INSTANTIATE_TEST_SUITE_P(
    Rules, IrqDelivery,
    ::testing::Values(
        // 200 ms at 18.2 Hz holds three rising edges (54.9, 109.8, 164.8 ms).
        DeliveryCase{"WithEoi", true, false, 3},
        // Without an end-of-interrupt the first IRQ 0 stays in service.
        DeliveryCase{"WithoutEoi", false, false, 1},
        // With interrupts off the requests wait; the 8259 holds one.
        DeliveryCase{"InterruptsOff", true, true, 1}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST(BiosTimer, DefaultHandlerCountsTheBiosTickAndRunsInt1C) {
    // Hooks INT 1Ch (which the BIOS handler calls) and spins 1 s with
    // interrupts on: the count is the BIOS's tick count.
    Program p;
    p.SetVector(0x1C, "handler").Sti().SpinEcx(8'000'000).Cli().ExitWithByte("count");
    // The BIOS calls INT 1Ch with DS = 40h: the handler counts through CS.
    p.Label("handler").Emit({0x2E, 0xFE, 0x06}).AddressOf("count").Emit({0xCF});
    p.Label("count").Emit({0});
    Machine machine(BenchTest::TestSettings());
    std::string error;
    ASSERT_TRUE(machine.Load(p.Image(), error)) << error;
    EXPECT_EQ(machine.Run(), 18) << machine.FaultMessage();
    RunReport report = machine.Report();
    EXPECT_EQ(report.BiosTicks, 18u);
    EXPECT_EQ(report.Ticks, 18u);
    EXPECT_TRUE(report.Int8Restored);
}

}  // namespace
