// The simulated PC under the host build: the rules that the program's own
// host tests build on. The timer interrupt falls at exact moments of the
// programmed rate and only when the processor and the interrupt controller
// let it; busy-waits see it arrive; keys, breaks, console output and the
// calendar behave as DOS's do.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/biosdata.hpp"
#include "platform/dosclock.hpp"
#include "platform/dosconsole.hpp"
#include "platform/exitproc.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/interrupts.hpp"
#include "platform/ports.hpp"
#include "platform/shared.hpp"
#include "platform/stdstream.hpp"
#include "platform/video.hpp"

namespace {

constexpr uint16_t TimerCommand = 0x43;
constexpr uint16_t TimerData0 = 0x40;
constexpr uint8_t Channel0RateGenerator = 0x34;  // channel 0, low then high byte, mode 2
constexpr uint16_t ControllerCommand = 0x20;
constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint8_t TimerVector = 0x08;
constexpr uint8_t BreakVector = 0x23;
constexpr uint64_t OneSecond = 1000000;
constexpr uint64_t StandardPeriodUs = 54926;  // 65,536 / 1,193,182 s, rounded up
constexpr uint16_t ExtendedKey = 256;

// A tick handler of the program's kind, which tests can make forget its
// end-of-interrupt.
int TickRuns;
uint64_t LastTickAt;
bool SendEndOfInterrupt;
bool FlagInsideHandler;
volatile uint16_t SharedTicks;

void ProgramTickHandler() {
    ++TickRuns;
    LastTickAt = Host::NowMicroseconds();
    SharedTicks = uint16_t(SharedTicks + 1);
    FlagInsideHandler = Host::InterruptsEnabled();
    if (SendEndOfInterrupt) PortOut(ControllerCommand, EndOfInterrupt);
}

void ChainingTickHandler() {
    ++TickRuns;
    CallAsInterrupt(Host::DefaultTickHandler());
}

// A handler that ends its interrupt and enables interrupts early, and on
// its first run takes three periods of a 1 kHz rate.
int HandlerDepth;
int DeepestHandler;
void ReenablingTickHandler() {
    ++TickRuns;
    if (++HandlerDepth > DeepestHandler) DeepestHandler = HandlerDepth;
    PortOut(ControllerCommand, EndOfInterrupt);
    if (TickRuns == 1) {
        EnableInterrupts();
        Host::Advance(3000);
    }
    --HandlerDepth;
}

int BreakRuns;
void ProgramBreakHandler() { ++BreakRuns; }

bool ExitProcedureRan;
void RecordingExitProcedure() { ExitProcedureRan = true; }

void ProgramTimer(uint32_t divisor) {
    PortOut(TimerCommand, Channel0RateGenerator);
    PortOut(TimerData0, uint8_t(divisor));
    PortOut(TimerData0, uint8_t(divisor >> 8));
}

void InstallTickHandler(void (*handler)()) {
    SetVector(TimerVector, HostInterruptAddress(handler));
}

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Host::Reset();
        TickRuns = 0;
        SendEndOfInterrupt = true;
        FlagInsideHandler = true;
        SharedTicks = 0;
        HandlerDepth = 0;
        DeepestHandler = 0;
        BreakRuns = 0;
        ExitProcedureRan = false;
    }
};

// ---- The timer interrupt -------------------------------------------------

TEST_F(MachineTest, TimerInterruptFollowsTheProgrammedDivisor) {
    struct Case {
        uint32_t Written;  // 0 stands for 65,536
        uint32_t Divisor;
        int TicksInOneSecond;
    };
    // The counts are exact: 11,932 and 5,966 give periods a little longer
    // than 10 ms and 5 ms, so the 100th and the 200th tick fall just after
    // the first second.
    const Case cases[] = {
        {0, 65536, 18},
        {11932, 11932, 99},
        {5966, 5966, 199},
        {1193, 1193, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Written);
        SetUp();
        InstallTickHandler(ProgramTickHandler);
        ProgramTimer(c.Written);
        EXPECT_EQ(Host::PitDivisor(), c.Divisor);
        Host::Advance(OneSecond);
        EXPECT_EQ(TickRuns, c.TicksInOneSecond);
        EXPECT_EQ(Host::TickInterrupts(), uint32_t(c.TicksInOneSecond));
    }
}

TEST_F(MachineTest, NewPeriodStartsAtTheHighByte) {
    InstallTickHandler(ProgramTickHandler);
    // 1193 clocks (999.85 us) counted from the clock after the high byte:
    // written at 23 us, the edge falls 1000.3 us later, and the tick at the
    // next whole microsecond.
    ProgramTimer(1193);
    uint64_t written = Host::NowMicroseconds();
    ASSERT_EQ(written, 23u);
    Host::Advance(1000);
    EXPECT_EQ(TickRuns, 0);
    Host::Advance(1);
    EXPECT_EQ(TickRuns, 1);
    EXPECT_EQ(LastTickAt - written, 1001u);
}

TEST_F(MachineTest, CommandStopsTheCountUntilTheDivisorIsComplete) {
    InstallTickHandler(ProgramTickHandler);
    PortOut(TimerCommand, Channel0RateGenerator);
    PortOut(TimerData0, 0xA9);
    Host::Advance(3 * StandardPeriodUs);
    EXPECT_EQ(TickRuns, 0);
    PortOut(TimerData0, 0x04);  // 04A9h = 1193: at most 1001 us to the tick
    Host::Advance(1001);
    EXPECT_EQ(TickRuns, 1);
}

TEST_F(MachineTest, DisabledInterruptsHoldOneRequest) {
    InstallTickHandler(ProgramTickHandler);
    DisableInterrupts();
    Host::Advance(OneSecond);
    EXPECT_EQ(TickRuns, 0);
    EnableInterrupts();
    EXPECT_EQ(TickRuns, 1);  // the controller kept one request, not eighteen
    Host::Advance(StandardPeriodUs);
    EXPECT_EQ(TickRuns, 2);
}

TEST_F(MachineTest, NoNewTickBeforeTheEndOfInterrupt) {
    InstallTickHandler(ProgramTickHandler);
    SendEndOfInterrupt = false;
    Host::Advance(OneSecond);
    EXPECT_EQ(TickRuns, 1);
    PortOut(ControllerCommand, EndOfInterrupt);
    EXPECT_EQ(TickRuns, 2);  // the held request, at once
    Host::Advance(OneSecond);
    EXPECT_EQ(TickRuns, 2);
}

TEST_F(MachineTest, HandlerRunsWithInterruptsDisabled) {
    InstallTickHandler(ProgramTickHandler);
    Host::Advance(StandardPeriodUs);
    ASSERT_EQ(TickRuns, 1);
    EXPECT_FALSE(FlagInsideHandler);
    EXPECT_TRUE(Host::InterruptsEnabled());
}

// The 8259's rule: once the handler has ended its interrupt, the next tick
// goes as soon as the handler enables interrupts, inside it.
TEST_F(MachineTest, HandlerThatEndsItsInterruptAndEnablesThemIsEnteredAgain) {
    InstallTickHandler(ReenablingTickHandler);
    ProgramTimer(1193);
    Host::Advance(10000);
    EXPECT_EQ(DeepestHandler, 2);
    EXPECT_GE(TickRuns, 3);
}

TEST_F(MachineTest, DefaultHandlerCountsBiosTicksAndEndsItsInterrupt) {
    EXPECT_EQ(GetVector(TimerVector), Host::DefaultTickHandler());
    Host::ClearPortLog();
    Host::Advance(OneSecond);
    EXPECT_EQ(Host::BiosTicks(), 18u);
    EXPECT_EQ(BiosDataDword(BiosTickCount), 18u);
    int endsOfInterrupt = 0;
    for (const Host::PortAccess& access : Host::PortLog()) {
        bool isEnd = access.Write && access.Port == ControllerCommand &&
                     access.Value == EndOfInterrupt && access.FromBios;
        endsOfInterrupt += isEnd;
    }
    EXPECT_EQ(endsOfInterrupt, 18);
}

TEST_F(MachineTest, DefaultHandlerWrapsTheCountAtMidnightAndSetsTheFlag) {
    constexpr uint32_t MidnightFlag = 0x470;  // 0040:0070
    Host::SetBiosWord(BiosTickCount, 0x00AF);  // 1800AFh: the day's last tick
    Host::SetBiosWord(BiosTickCount + 2, 0x0018);
    Host::Advance(StandardPeriodUs);
    EXPECT_EQ(Host::BiosTicks(), 0u);
    EXPECT_EQ(Host::PeekByte(MidnightFlag), 1);
    Host::Advance(StandardPeriodUs);
    EXPECT_EQ(Host::BiosTicks(), 1u);
    EXPECT_EQ(Host::PeekByte(MidnightFlag), 1);
}

TEST_F(MachineTest, ChainedDefaultHandlerKeepsTheBiosCount) {
    InstallTickHandler(ChainingTickHandler);
    Host::Advance(OneSecond);
    EXPECT_EQ(TickRuns, 18);
    EXPECT_EQ(Host::BiosTicks(), 18u);
}

TEST_F(MachineTest, BusyWaitOnASharedVariableSeesTheTicks) {
    InstallTickHandler(ProgramTickHandler);
    while (ReadShared(SharedTicks) < 3) {
    }
    EXPECT_GE(Host::NowMicroseconds(), 3 * StandardPeriodUs - 3);
    EXPECT_LT(Host::NowMicroseconds(), 4 * StandardPeriodUs);
}

TEST_F(MachineTest, ServicesTakeTheirTime) {
    struct Case {
        const char* What;
        void (*Run)();
        uint64_t Microseconds;
    };
    static volatile uint8_t shared = 0;
    const Case cases[] = {
        {"port read", [] { PortIn(0x3FE); }, 1},
        {"port write", [] { PortOut(0x3FC, 0); }, 1},
        {"shared read", [] { ReadShared(shared); }, 1},
        {"DOS call", [] { DosInputStatus(); }, Host::DosCallMicroseconds},
        {"BIOS call", [] { BiosSetCursorPosition(0, 1, 1); }, Host::DosCallMicroseconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        uint64_t before = Host::NowMicroseconds();
        c.Run();
        EXPECT_EQ(Host::NowMicroseconds() - before, c.Microseconds);
    }
}

TEST_F(MachineTest, TimeLimitStopsTheRun) {
    Host::SetTimeLimit(5000);
    Host::Advance(4999);
    EXPECT_THROW(Host::Advance(2), Host::HostStop);
}

// ---- Interrupt handlers and vectors --------------------------------------

TEST_F(MachineTest, CallAsInterruptClearsTheFlagForTheHandler) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        enabled ? EnableInterrupts() : DisableInterrupts();
        FlagInsideHandler = true;
        TickRuns = 0;
        CallAsInterrupt(HostInterruptAddress(ProgramTickHandler));
        EXPECT_EQ(TickRuns, 1);
        EXPECT_FALSE(FlagInsideHandler);
        EXPECT_EQ(Host::InterruptsEnabled(), enabled);
    }
}

TEST_F(MachineTest, CallAsInterruptToNoHandlerStops) {
    EXPECT_THROW(CallAsInterrupt(FarAddress{0x1234, 0x5678}), Host::HostStop);
}

TEST_F(MachineTest, InterruptAddressesAreStableAndDistinct) {
    FarAddress tick = HostInterruptAddress(ProgramTickHandler);
    FarAddress breakHandler = HostInterruptAddress(ProgramBreakHandler);
    EXPECT_EQ(HostInterruptAddress(ProgramTickHandler), tick);
    EXPECT_NE(tick, breakHandler);
    EXPECT_NE(tick, Host::DefaultTickHandler());
    Host::Reset();
    EXPECT_EQ(HostInterruptAddress(ProgramTickHandler), tick);
}

TEST_F(MachineTest, VectorsAreTheWordsInLowMemory) {
    SetVector(0x1C, FarAddress{0x1234, 0x5678});
    EXPECT_EQ(Host::PeekWord(0x1C * 4), 0x1234);
    EXPECT_EQ(Host::PeekWord(0x1C * 4 + 2), 0x5678);
    Host::PokeWord(0x1C * 4, 0xABCD);
    EXPECT_EQ(GetVector(0x1C), (FarAddress{0xABCD, 0x5678}));
}

// ---- Devices -------------------------------------------------------------

TEST_F(MachineTest, DevicesAnswerTheirPortsOnly) {
    std::vector<std::pair<uint16_t, uint8_t>> written;
    Host::AttachDevice(
        0x3F8, 8, [](uint16_t port) { return uint8_t(port - 0x3F8 + 0x10); },
        [&written](uint16_t port, uint8_t value) { written.emplace_back(port, value); });
    Host::ClearPortLog();
    EXPECT_EQ(PortIn(0x3FE), 0x16);
    EXPECT_EQ(PortIn(0x2FE), 0xFF);
    PortOut(0x3FC, 3);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], (std::pair<uint16_t, uint8_t>{0x3FC, 3}));
    ASSERT_EQ(Host::PortLog().size(), 3u);
    EXPECT_EQ(Host::PortLog()[1].Port, 0x2FE);
    EXPECT_FALSE(Host::PortLog()[1].Write);
    EXPECT_TRUE(Host::PortLog()[2].Write);
    EXPECT_FALSE(Host::PortLog()[2].FromBios);
}

// ---- Keys and breaks -----------------------------------------------------

TEST_F(MachineTest, KeysArriveAsDosGivesThem) {
    Host::PushKey('a');
    Host::PushKey(ExtendedKey + 0x48);  // Up
    Host::PushChar(3);                  // Ctrl-C: function 07h does not act on it
    Host::PushKey(ExtendedKey + 0x03);  // a scan code of 3 is no Ctrl-C
    EXPECT_EQ(Host::KeysWaiting(), 6u);
    struct Expected {
        uint8_t Char;
        bool AskStatus;  // not ahead of the Ctrl-C, which the status call acts on
    };
    const Expected expected[] = {{'a', true}, {0, true},    {0x48, true},
                                 {3, false},  {0, true},    {0x03, true}};
    for (const Expected& e : expected) {
        if (e.AskStatus) {
            EXPECT_EQ(DosInputStatus(), 0xFF);
        }
        EXPECT_EQ(DosReadCharacter(), e.Char);
    }
    EXPECT_EQ(DosInputStatus(), 0x00);
    EXPECT_EQ(BreakRuns, 0);
}

TEST_F(MachineTest, ScheduledKeyWaitsForItsMoment) {
    Host::ScheduleKey(200000, 'y');
    Host::ScheduleKey(100000, 'x');
    EXPECT_EQ(DosInputStatus(), 0x00);
    EXPECT_EQ(DosReadCharacter(), 'x');
    EXPECT_GE(Host::NowMicroseconds(), 100000u);
    EXPECT_EQ(Host::BiosTicks(), 1u);  // the timer ran during the wait
    EXPECT_EQ(DosReadCharacter(), 'y');
    EXPECT_GE(Host::NowMicroseconds(), 200000u);
    EXPECT_THROW(DosReadCharacter(), Host::HostStop);
}

TEST_F(MachineTest, FlushDropsWaitingKeysOnly) {
    Host::PushKey('a');
    Host::PushKey(ExtendedKey + 0x3B);
    Host::ScheduleKey(OneSecond, 'z');
    DosFlushInput();
    EXPECT_EQ(Host::KeysWaiting(), 0u);
    EXPECT_EQ(DosReadCharacter(), 'z');
}

TEST_F(MachineTest, BreakRunsTheProgramsInt23) {
    struct Case {
        const char* What;
        void (*Press)();
        uint8_t StatusAfter;
    };
    const Case cases[] = {
        {"Ctrl-Break empties the buffer", [] { Host::PushChar('a'); Host::PushCtrlBreak(); }, 0x00},
        {"Ctrl-Break ahead of a key", [] { Host::PushCtrlBreak(); Host::PushChar('a'); }, 0xFF},
        {"Ctrl-C at the head", [] { Host::PushChar(3); }, 0x00},
        {"Ctrl-C ahead of a key", [] { Host::PushChar(3); Host::PushChar('a'); }, 0xFF},
        {"Ctrl-Break scheduled", [] { Host::ScheduleCtrlBreak(0); }, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        SetVector(BreakVector, HostInterruptAddress(ProgramBreakHandler));
        c.Press();
        EXPECT_EQ(DosInputStatus(), c.StatusAfter);
        EXPECT_EQ(BreakRuns, 1);
        EXPECT_EQ(DosInputStatus(), c.StatusAfter);
        EXPECT_EQ(BreakRuns, 1);
    }
}

TEST_F(MachineTest, CtrlCBehindAKeyWaitsItsTurn) {
    SetVector(BreakVector, HostInterruptAddress(ProgramBreakHandler));
    Host::PushChar('a');
    Host::PushChar(3);
    EXPECT_EQ(DosInputStatus(), 0xFF);
    EXPECT_EQ(BreakRuns, 0);
    EXPECT_EQ(DosReadCharacter(), 'a');
    EXPECT_EQ(DosInputStatus(), 0x00);
    EXPECT_EQ(BreakRuns, 1);
}

TEST_F(MachineTest, BreakWithoutAHandlerEndsTheProgramThroughTheChain) {
    Host::PushCtrlBreak();
    int code = Host::RunProgram([] {
        RegisterExitProcedure(RecordingExitProcedure);
        for (;;) DosInputStatus();
    });
    EXPECT_EQ(code, ExitCodeBreak);
    EXPECT_TRUE(ExitProcedureRan);
}

// A Ctrl-Break leaves the word 0000h in the buffer, which function 07h takes
// as an extended key with scan code 0.
TEST_F(MachineTest, ReadCharacterLeavesTheBreakForTheNextCheck) {
    SetVector(BreakVector, HostInterruptAddress(ProgramBreakHandler));
    Host::PushCtrlBreak();
    Host::PushChar('a');
    EXPECT_EQ(DosReadCharacter(), 0);
    EXPECT_EQ(DosReadCharacter(), 0);
    EXPECT_EQ(DosReadCharacter(), 'a');
    EXPECT_EQ(BreakRuns, 0);
    DosInputStatus();
    EXPECT_EQ(BreakRuns, 1);
}

// ---- Console output and input --------------------------------------------
// The teletype's and the console's rules are the bench's
// (tests/unit/bench/console_test.cpp): here, that console output reaches
// them, and the capture.

TEST_F(MachineTest, ConsoleOutputWrapsAfterColumn80) {
    std::string text(85, 'x');
    StdWrite(text.data(), uint16_t(text.size()));
    EXPECT_EQ(Host::ScreenRow(1), std::string(80, 'x'));
    EXPECT_EQ(Host::ScreenRow(2), std::string(5, 'x') + std::string(75, ' '));
    EXPECT_EQ(Host::CursorRow(), 1);
    EXPECT_EQ(Host::CursorColumn(), 5);
    EXPECT_EQ(Host::StdOut(), text);
}

TEST_F(MachineTest, ConsoleOutputActsOnAWaitingBreakAndExpandsTabs) {
    SetVector(BreakVector, HostInterruptAddress(ProgramBreakHandler));
    Host::PushCtrlBreak();
    StdWrite("a\tb", 3);
    EXPECT_EQ(BreakRuns, 1);
    EXPECT_EQ(Host::ScreenRow(1).substr(0, 10), "a       b ");
    EXPECT_EQ(Host::CursorColumn(), 9);
}

TEST_F(MachineTest, VideoStoreOutsideTheScreenStops) {
    EXPECT_NO_THROW(VideoFill(FarAddress{3998, ColourTextSegment}, 1, 0x0741));
    EXPECT_THROW(VideoFill(FarAddress{3998, ColourTextSegment}, 2, 0x0741), Host::HostStop);
    EXPECT_THROW(VideoStore(FarAddress{0xFFFE, 0xB700}, "ab", 2, 7), Host::HostStop);
}

TEST_F(MachineTest, ModeSetClearsTheScreen) {
    VideoFill(FarAddress{0, ColourTextSegment}, 2000, 0x4F00 | '#');
    BiosSetCursorPosition(0, 5, 5);
    BiosSetCursorShape(0x20, 0x00);
    BiosSetVideoMode(VideoModeColourText);
    EXPECT_EQ(Host::VideoMode(), VideoModeColourText);
    EXPECT_EQ(Host::ScreenRow(13), std::string(80, ' '));
    EXPECT_EQ(Host::ScreenAttr(80, 25), 0x07);
    EXPECT_EQ(Host::CursorRow(), 0);
    BiosSetCursorShape(0x20, 0x00);
    EXPECT_EQ(Host::CursorShape(), 0x2000);
}

// Line input is DOS's function 0Ah with room for 254 characters, as the DOS
// build calls it: the whole line is echoed (up to 254 characters), and the
// caller gets what fits in its room.
TEST_F(MachineTest, LineInputEchoesTheWholeLineAndKeepsWhatFits) {
    const std::string longLine(300, 'x');
    const struct {
        std::string Line;
        uint8_t Room;
        std::string Kept, Echo;
    } cases[] = {
        {"hello world", 5, "hello", "hello world\r\n"},
        {"", 5, "", "\r\n"},
        {"abc", 255, "abc", "abc\r\n"},
        {"ab\x1b" "cd", 255, "cd", "ab\\\r\ncd\r\n"},
        {longLine, 255, std::string(254, 'x'), std::string(254, 'x') + "\r\n"},
        {longLine, 10, std::string(10, 'x'), std::string(254, 'x') + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line.substr(0, 20));
        Host::Reset();
        Host::PushInputLine(c.Line);
        std::string chars(256, '#');
        const uint8_t kept = StdReadLine(chars.data(), c.Room);
        EXPECT_EQ(chars.substr(0, kept), c.Kept);
        EXPECT_EQ(chars[kept], '#');
        EXPECT_EQ(Host::StdOut(), c.Echo);
    }
}

TEST_F(MachineTest, LineInputMovesToTheNextRowAndNeedsAPushedLine) {
    Host::PushInputLine("hello world");
    Host::PushInputLine("");
    char chars[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(StdReadLine(chars, 5), 5);
    EXPECT_EQ(StdReadLine(chars, 5), 0);
    EXPECT_EQ(Host::CursorRow(), 2);
    EXPECT_EQ(Host::CursorColumn(), 0);
    EXPECT_THROW(StdReadLine(chars, 5), Host::HostStop);
}

// Keys typed ahead for other reads are not taken by a line input, and are
// still there after it.
TEST_F(MachineTest, LineInputLeavesWaitingKeysWaiting) {
    for (char ch : std::string("0123456789abcdefghij")) Host::PushChar(uint8_t(ch));  // more than the buffer holds
    Host::PushInputLine("a line longer than the sixteen keys of the buffer");
    char chars[64];
    EXPECT_EQ(StdReadLine(chars, 64), 49);
    std::string keys;
    while (Host::KeysWaiting() > 0) keys += char(DosReadCharacter());
    EXPECT_EQ(keys, "0123456789abcdefghij");
}

// ---- Calendar clock ------------------------------------------------------

TEST_F(MachineTest, ClockRunsOnAcrossDayMonthAndYearEnds) {
    struct Case {
        int Year, Month, Day;  // set at 23:59:59
        uint64_t AdvanceUs;
        DosDate Date;
        DosTime Time;
    };
    const Case cases[] = {
        // DOS's time is the BIOS tick count's, in steps of 5.5 hundredths; the
        // BIOS's day of 1800B0h ticks ends 0.14 s before 24 hours, so a
        // second after 23:59:59 is 0.16 s into the next day.
        {2024, 2, 28, OneSecond, {2024, 2, 29, 4}, {0, 0, 0, 16}},
        {2023, 2, 28, OneSecond, {2023, 3, 1, 3}, {0, 0, 0, 16}},
        {2000, 2, 28, OneSecond, {2000, 2, 29, 2}, {0, 0, 0, 16}},
        {2024, 4, 30, OneSecond, {2024, 5, 1, 3}, {0, 0, 0, 16}},
        {1999, 12, 31, OneSecond + 500000, {2000, 1, 1, 6}, {0, 0, 0, 71}},
        {2024, 2, 29, 0, {2024, 2, 29, 4}, {23, 59, 59, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day);
        Host::Advance(12345);  // the moment set belongs to 'now', whatever now is
        Host::SetDateTime(c.Year, c.Month, c.Day, 23, 59, 59);
        Host::Advance(c.AdvanceUs);
        DosDate date = DosGetDate();
        DosTime time = DosGetTime();
        EXPECT_EQ(date.Year, c.Date.Year);
        EXPECT_EQ(date.Month, c.Date.Month);
        EXPECT_EQ(date.Day, c.Date.Day);
        EXPECT_EQ(date.Weekday, c.Date.Weekday);
        EXPECT_EQ(time.Hour, c.Time.Hour);
        EXPECT_EQ(time.Minute, c.Time.Minute);
        EXPECT_EQ(time.Second, c.Time.Second);
        EXPECT_EQ(time.Hundredths, c.Time.Hundredths);
    }
}

}  // namespace
