// The tick timer and the stopwatch on the simulated PC: the timer bytes, the
// handler's chaining and end-of-interrupt on every tick, the stopwatch's
// count and wrap in simulated time, and the standard tick given back on the
// ways out of the program.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>

#include <utility>
#include <vector>

#include "platform/dosconsole.hpp"
#include "platform/exitproc.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/interrupts.hpp"
#include "platform/ports.hpp"
#include "timing/tick.hpp"

namespace {

constexpr uint16_t TimerCommand = 0x43;
constexpr uint16_t TimerData0 = 0x40;
constexpr uint16_t ControllerCommand = 0x20;
constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint8_t TimerVector = 0x08;
constexpr uint64_t OneSecond = 1000000;
// A tick after TimerInit comes every 5957 / 1,193,182 s = 4992.5 us. Right
// after a tick, this much time certainly passes before the next one.
constexpr uint64_t SafelyBeforeNextTick = 4980;

using PortWrite = std::pair<uint16_t, uint8_t>;

// The program's own writes in the port log, from entry 'from' on.
std::vector<PortWrite> ProgramWrites(size_t from = 0) {
    std::vector<PortWrite> writes;
    const std::vector<Host::PortAccess>& log = Host::PortLog();
    for (size_t i = from; i < log.size(); ++i) {
        if (log[i].Write && !log[i].FromBios) writes.emplace_back(log[i].Port, log[i].Value);
    }
    return writes;
}

// Advances simulated time until the next IRQ 0 has been handled. False when
// none comes within two standard periods.
bool NextTick() {
    const uint32_t before = Host::TickInterrupts();
    for (uint64_t waited = 0; Host::TickInterrupts() == before; ++waited) {
        if (waited > 2 * 54926) return false;
        Host::Advance(1);
    }
    return true;
}

// Runs n ticks; the stopwatch must be installed (the tick at its fast rate).
bool RunTicks(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (i > 0) Host::Advance(SafelyBeforeNextTick);
        if (!NextTick()) return false;
    }
    return true;
}

class TickTimerTest : public ::testing::Test {
protected:
    void SetUp() override { Host::Reset(); }
};

TEST_F(TickTimerTest, DivisorBytesGoToTheTimerInOrder) {
    struct Case {
        uint16_t Factor;
        uint8_t Low, High;
        uint32_t Divisor;
    };
    const Case cases[] = {
        {11, 0x45, 0x17, 5957},  // 65,536 div 11, truncated
        {1, 0x00, 0x00, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Factor);
        SetUp();
        SetTickDivisor(c.Factor);
        const std::vector<PortWrite> expected = {
            {TimerCommand, 0x34}, {TimerData0, c.Low}, {TimerData0, c.High}};
        EXPECT_EQ(ProgramWrites(), expected);
        EXPECT_EQ(Host::PitDivisor(), c.Divisor);
    }
}

TEST_F(TickTimerTest, InitInstallsTheHandlerAtTheFastRate) {
    TimerInit();
    EXPECT_EQ(GetVector(TimerVector), HostInterruptAddress(TickHandler));
    EXPECT_EQ(Host::PitDivisor(), 5957u);
    EXPECT_TRUE(Host::InterruptsEnabled());
    Host::Advance(OneSecond);
    EXPECT_EQ(Host::TickInterrupts(), 200u);
}

TEST_F(TickTimerTest, PreviousHandlerRunsOnEveryEleventhTickAndEachTickEndsOnce) {
    TimerInit();
    for (uint32_t tick = 1; tick <= 45; ++tick) {
        SCOPED_TRACE(tick);
        const uint32_t biosTicks = Host::BiosTicks();
        const size_t logStart = Host::PortLog().size();
        ASSERT_TRUE(RunTicks(1));
        const bool chained = tick % 11 == 0;
        int ownEnds = 0, biosEnds = 0;
        const std::vector<Host::PortAccess>& log = Host::PortLog();
        for (size_t i = logStart; i < log.size(); ++i) {
            if (log[i].Write && log[i].Port == ControllerCommand && log[i].Value == EndOfInterrupt) {
                ++(log[i].FromBios ? biosEnds : ownEnds);
            }
        }
        EXPECT_EQ(Host::BiosTicks() - biosTicks, chained ? 1u : 0u);
        EXPECT_EQ(biosEnds, chained ? 1 : 0);
        EXPECT_EQ(ownEnds + biosEnds, 1);
    }
}

TEST_F(TickTimerTest, StoppedStopwatchCountsAsElapsedForEveryArgument) {
    TimerInit();
    ASSERT_TRUE(RunTicks(30));
    for (uint16_t ms : {0, 1, 5, 2000, 40000, 65535}) {
        EXPECT_TRUE(StopwatchElapsed(ms)) << ms;
    }
}

TEST_F(TickTimerTest, RestartCountsFiveMillisecondsPerTick) {
    TimerInit();
    ASSERT_TRUE(RunTicks(3));
    Host::Advance(2000);  // restarted between two ticks
    StopwatchRestart();
    EXPECT_EQ(StopwatchMs(), 0);
    Host::Advance(2000);
    EXPECT_EQ(StopwatchMs(), 0);
    EXPECT_TRUE(StopwatchElapsed(0));
    EXPECT_FALSE(StopwatchElapsed(1));
    for (uint16_t expected : {5, 10, 15, 20}) {
        ASSERT_TRUE(RunTicks(1));
        EXPECT_EQ(StopwatchMs(), expected);
        EXPECT_TRUE(StopwatchElapsed(expected));
        EXPECT_FALSE(StopwatchElapsed(uint16_t(expected + 1)));
    }
    StopwatchRestart();  // a second restart while running starts from 0 again
    EXPECT_EQ(StopwatchMs(), 0);
    ASSERT_TRUE(RunTicks(1));
    EXPECT_EQ(StopwatchMs(), 5);
}

TEST_F(TickTimerTest, CountWrapsAtSixtyFiveThousandFiveHundredThirtySix) {
    TimerInit();
    ASSERT_TRUE(RunTicks(1));
    StopwatchRestart();
    struct Step {
        uint32_t Ticks;  // since the restart
        uint16_t Count;
        bool Elapsed2000;
    };
    const Step steps[] = {
        {399, 1995, false}, {400, 2000, true},    {8000, 40000, true},
        {13106, 65530, true}, {13107, 65535, true}, {13108, 4, false},
        {13109, 9, false},  {13507, 1999, false}, {13508, 2004, true},
    };
    uint32_t ran = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Ticks);
        ASSERT_TRUE(RunTicks(s.Ticks - ran));
        ran = s.Ticks;
        EXPECT_EQ(StopwatchMs(), s.Count);
        EXPECT_EQ(StopwatchElapsed(2000), s.Elapsed2000);
        EXPECT_TRUE(StopwatchElapsed(0));
    }
}

// ---- The ways out of the program -----------------------------------------

// The state that the exit procedure registered before TimerInit finds.
bool EarlierProcedureRan;
FarAddress VectorSeenByEarlierProcedure;
uint32_t DivisorSeenByEarlierProcedure;

void EarlierExitProcedure() {
    EarlierProcedureRan = true;
    VectorSeenByEarlierProcedure = GetVector(TimerVector);
    DivisorSeenByEarlierProcedure = Host::PitDivisor();
}

TEST_F(TickTimerTest, ExitGivesBackTheStandardTickBeforeEarlierExitProcedures) {
    struct Case {
        const char* What;
        bool CtrlBreak;
        void (*Program)();
        int Code;
    };
    const Case cases[] = {
        {"normal end", false,
         [] {
             RegisterExitProcedure(EarlierExitProcedure);
             TimerInit();
             Host::Advance(100000);
             Terminate(0);
         },
         0},
        {"Ctrl-Break while polling the keyboard", true,
         [] {
             RegisterExitProcedure(EarlierExitProcedure);
             TimerInit();
             Host::Advance(100000);
             for (;;) DosInputStatus();
         },
         ExitCodeBreak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        EarlierProcedureRan = false;
        VectorSeenByEarlierProcedure = FarAddress{0, 0};
        DivisorSeenByEarlierProcedure = 0;
        if (c.CtrlBreak) Host::PushCtrlBreak();

        const int code = Host::RunProgram(c.Program);
        EXPECT_EQ(code, c.Code);
        EXPECT_TRUE(EarlierProcedureRan);
        EXPECT_EQ(VectorSeenByEarlierProcedure, Host::DefaultTickHandler());
        EXPECT_EQ(DivisorSeenByEarlierProcedure, 65536u);
        EXPECT_EQ(RegisteredExitProcedure(), nullptr);

        const std::vector<PortWrite> writes = ProgramWrites();
        ASSERT_GE(writes.size(), 3u);
        const std::vector<PortWrite> last(writes.end() - 3, writes.end());
        const std::vector<PortWrite> standardRate = {
            {TimerCommand, 0x34}, {TimerData0, 0x00}, {TimerData0, 0x00}};
        EXPECT_EQ(last, standardRate);
        EXPECT_EQ(GetVector(TimerVector), Host::DefaultTickHandler());
        EXPECT_TRUE(Host::InterruptsEnabled());

        const uint32_t biosTicks = Host::BiosTicks();
        const uint32_t interrupts = Host::TickInterrupts();
        Host::Advance(OneSecond);
        EXPECT_EQ(Host::TickInterrupts() - interrupts, 18u);
        EXPECT_EQ(Host::BiosTicks() - biosTicks, 18u);
    }
}

}  // namespace
