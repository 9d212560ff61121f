// The sensor link on the simulated PC: the BIOS port table, switching the
// supply with its menu label, and whole exchanges with the bench's DHT22 on
// the bench's UART at COM1, in simulated time with the tick timer running.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/menus.hpp"
#include "console/menu.hpp"
#include "platform/host/hostcontrol.hpp"
#include "sensor/link.hpp"
#include "sensor_on_uart.hpp"
#include "timing/tick.hpp"

namespace {

using SensorOnUart::WiredSensor;

constexpr const char* OnLabel = "Napajeni cidla: zapnute";
constexpr const char* OffLabel = "Napajeni cidla: vypnute";
constexpr const char* Wiring = ", , ** Chyba zapojeni - na datove lince neni napeti!";
constexpr const char* Timeout = ", , ** Chyba komunikace - neprisel ocekavany signal!";
constexpr double TickUs = 5957.0 * 1e6 / Host::PitClockHz;  // 4992.5 us, counted as 5 ms

template <unsigned N>
std::string Str(const BoundedText<N>& text) {
    return std::string(text.Chars, text.Length);
}

struct LoggedWrite {
    uint64_t Time;
    uint8_t Value;
};

// The program's writes to COM1's modem control register, from the port log.
std::vector<LoggedWrite> McrLog() {
    std::vector<LoggedWrite> writes;
    for (const Host::PortAccess& access : Host::PortLog()) {
        if (access.Write && !access.FromBios && access.Port == SensorOnUart::ModemControlPort) {
            writes.push_back(LoggedWrite{access.Time, access.Value});
        }
    }
    return writes;
}

std::vector<uint8_t> McrValues() {
    std::vector<uint8_t> values;
    for (const LoggedWrite& write : McrLog()) values.push_back(write.Value);
    return values;
}

// A transaction leaves the interrupt controller's mask alone, and the
// BIOS's tick handler goes on at every 11th tick through it: 'biosCalls'
// calls at least between the start signal and the last look at the line.
void ExpectTheTickUntouched(uint32_t biosCalls) {
    constexpr uint16_t ControllerMask = 0x21;
    constexpr uint16_t ControllerCommand = 0x20;
    const Host::PortAccess* start = nullptr;
    const Host::PortAccess* lastLineRead = nullptr;
    for (const Host::PortAccess& access : Host::PortLog()) {
        EXPECT_FALSE(!access.FromBios && access.Port == ControllerMask) << "the mask at " << access.Time;
        if (access.Write && access.Port == SensorOnUart::ModemControlPort && access.Value == 3) start = &access;
        if (!access.Write && access.Port == SensorOnUart::Com1 + 6) lastLineRead = &access;
    }
    ASSERT_TRUE(start && lastLineRead);
    uint32_t calls = 0;
    for (const Host::PortAccess* a = start; a < lastLineRead; ++a) {
        if (a->FromBios && a->Write && a->Port == ControllerCommand) ++calls;
    }
    EXPECT_GE(calls, biosCalls);
    EXPECT_TRUE(Host::InterruptsEnabled());
}

std::string PowerLabel() { return Str(MenuItemAt(MainMenu, PowerItem).Title); }

// The start-up state of the link on COM1, with the tick timer installed and
// a main menu of two items, the power item showing "off".
class SensorLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Host::Reset();
        // A wait without its time-out fails the test instead of running on.
        Host::SetTimeLimit(30 * 1000000ull);
        TimerInit();
        SensorPort = SensorOnUart::Com1;
        SensorPowered = false;
        SensorWaitMs = 0;
        MenuInit(4, MainMenu);
        MenuAddItem("Mereni", MainMenu);
        MenuAddItem(OffLabel, MainMenu);
    }
    // The devices of a test point into its own objects.
    void TearDown() override { Host::Reset(); }
};

TEST_F(SensorLinkTest, ComPortBaseReadsTheBiosTable) {
    const uint16_t words[] = {0x03F8, 0x02F8, 0, 0};
    for (uint8_t n = 1; n <= 4; ++n) Host::SetBiosWord(uint16_t(2 * (n - 1)), words[n - 1]);
    for (uint8_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(ComPortBase(n), words[n - 1]) << "COM" << int(n);
    }
}

TEST_F(SensorLinkTest, PowerSwitchesWriteTheLinesLabelAndWait) {
    struct Case {
        const char* What;
        void (*Switch)();
        uint8_t Mcr;
        bool Powered;
        uint16_t WaitMs;  // from 2000 before
        bool Restarts;
        const char* Label;
    };
    const Case cases[] = {
        {"on", SensorPowerOn, 2, true, 1000, true, OnLabel},
        {"off", SensorPowerOff, 0, false, 2000, false, OffLabel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        SensorPowered = !c.Powered;
        SensorWaitMs = 2000;
        MenuSetTitle(PowerItem, "old", MainMenu);
        StopwatchRestart();
        Host::Advance(100000);
        const uint16_t countBefore = StopwatchMs();
        ASSERT_GE(countBefore, 95);
        Host::ClearPortLog();

        c.Switch();
        EXPECT_EQ(McrValues(), std::vector<uint8_t>{c.Mcr});
        EXPECT_EQ(SensorPowered, c.Powered);
        EXPECT_EQ(SensorWaitMs, c.WaitMs);
        if (c.Restarts) {
            EXPECT_EQ(StopwatchMs(), 0);
        } else {
            EXPECT_GE(StopwatchMs(), countBefore);
        }
        EXPECT_EQ(PowerLabel(), c.Label);
        EXPECT_EQ(Str(MenuItemAt(MainMenu, 1).Title), "Mereni");
        EXPECT_EQ(MainMenu.ItemCount, 2);
    }
}

TEST_F(SensorLinkTest, PowerSwitchesLeaveAMainMenuWithoutThePowerItemAlone) {
    for (uint8_t items : {0, 1}) {
        SCOPED_TRACE(int(items));
        SetUp();
        MenuInit(4, MainMenu);
        if (items > 0) MenuAddItem("Mereni", MainMenu);
        const Menu before = MainMenu;
        SensorPowerOn();
        EXPECT_EQ(memcmp(&MainMenu, &before, sizeof(Menu)), 0);
        SensorPowerOff();
        EXPECT_EQ(memcmp(&MainMenu, &before, sizeof(Menu)), 0);
    }
}

TEST_F(SensorLinkTest, ReadingWithTheSupplyOffPowersOnWaitsAndReads) {
    WiredSensor line;
    line.Attach();
    EXPECT_EQ(Str(ReadSensor()), "45.6, 23.4");

    const std::vector<SensorOnUart::McrWrite>& writes = line.McrWrites;
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].Value, 2);
    EXPECT_EQ(writes[1].Value, 3);
    EXPECT_EQ(writes[2].Value, 2);
    // 1000 counted ms between the power-on and the start signal, no more
    // than a tick beyond.
    const uint32_t powerUpTicks = writes[1].Interrupts - writes[0].Interrupts;
    EXPECT_GE(powerUpTicks, 200u);
    EXPECT_LE(powerUpTicks, 201u);
    // The line is first looked at when the wait is over, just before the
    // start signal.
    EXPECT_GE(line.FirstStatusReadTime, writes[1].Time - 5);
    EXPECT_LT(line.FirstStatusReadTime, writes[1].Time);
    // The start signal: until the second tick after its restart.
    const uint64_t startUs = writes[2].Time - writes[1].Time;
    EXPECT_GE(startUs, uint64_t(TickUs));
    EXPECT_LE(startUs, uint64_t(2 * TickUs) + 5);

    EXPECT_TRUE(SensorPowered);
    EXPECT_EQ(PowerLabel(), OnLabel);
    EXPECT_EQ(SensorWaitMs, 2000);
    EXPECT_EQ(line.Sensor->Requests, 1u);
    EXPECT_EQ(line.Sensor->UnpoweredRequests, 0u);
    EXPECT_EQ(line.Sensor->ShortStarts, 0u);
    ExpectTheTickUntouched(0);
}

TEST_F(SensorLinkTest, SecondReadingStartsTwoThousandCountedMillisecondsAfterTheFirst) {
    WiredSensor line;
    line.Attach();
    EXPECT_EQ(Str(ReadSensor()), "45.6, 23.4");
    EXPECT_EQ(Str(ReadSensor()), "45.6, 23.4");

    const std::vector<SensorOnUart::McrWrite>& writes = line.McrWrites;
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(writes[3].Value, 3);
    EXPECT_EQ(writes[4].Value, 2);
    const uint32_t gapTicks = writes[3].Interrupts - writes[1].Interrupts;
    EXPECT_GE(gapTicks, 400u);
    EXPECT_LE(gapTicks, 401u);
    EXPECT_GE(writes[3].Time - writes[1].Time, uint64_t(399 * TickUs));
    EXPECT_EQ(line.Sensor->Requests, 2u);
    EXPECT_EQ(line.Sensor->EarlyRequests, 0u);
}

TEST_F(SensorLinkTest, ReadingAfterPowerOffWaitsTheFullPowerUpAgain) {
    WiredSensor line;
    line.Attach();
    EXPECT_EQ(Str(ReadSensor()), "45.6, 23.4");
    SensorPowerOff();
    EXPECT_EQ(SensorWaitMs, 2000);
    EXPECT_EQ(Str(ReadSensor()), "45.6, 23.4");

    const std::vector<SensorOnUart::McrWrite>& writes = line.McrWrites;
    ASSERT_EQ(writes.size(), 7u);
    const uint8_t values[] = {2, 3, 2, 0, 2, 3, 2};
    for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i].Value, values[i]) << i;
    const uint32_t powerUpTicks = writes[5].Interrupts - writes[4].Interrupts;
    EXPECT_GE(powerUpTicks, 200u);
    EXPECT_LE(powerUpTicks, 201u);
    EXPECT_EQ(PowerLabel(), OnLabel);
    EXPECT_EQ(line.Sensor->Requests, 2u);
    EXPECT_EQ(line.Sensor->UnpoweredRequests, 0u);
}

TEST_F(SensorLinkTest, LineWithoutVoltageGivesTheWiringErrorAndNoWaitAfterIt) {
    struct Case {
        const char* What;
        uint8_t Status;
    };
    const Case cases[] = {
        {"status register reads 0", 0x00},
        {"every status bit but CTS", 0xEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        WiredSensor line;
        line.FixedStatus = true;
        line.StatusValue = c.Status;
        line.Attach();

        EXPECT_EQ(Str(ReadSensor()), Wiring);
        ASSERT_EQ(line.McrWrites.size(), 1u);
        EXPECT_EQ(line.McrWrites[0].Value, 2);
        EXPECT_EQ(line.StatusReads, 1u);
        EXPECT_GE(line.FirstStatusReadTime - line.McrWrites[0].Time, uint64_t(199 * TickUs));
        EXPECT_TRUE(SensorPowered);
        EXPECT_EQ(PowerLabel(), OnLabel);
        EXPECT_EQ(SensorWaitMs, 1000);

        const uint32_t interrupts = Host::TickInterrupts();
        const uint64_t before = Host::NowMicroseconds();
        EXPECT_EQ(Str(ReadSensor()), Wiring);
        EXPECT_EQ(Host::TickInterrupts(), interrupts);
        EXPECT_LT(Host::NowMicroseconds() - before, 50u);
        EXPECT_EQ(line.McrWrites.size(), 1u);
        EXPECT_EQ(line.StatusReads, 2u);
        EXPECT_EQ(SensorWaitMs, 1000);
    }
}

TEST_F(SensorLinkTest, EveryWaitOfTheExchangeTimesOutAfterFiveHundredCountedMilliseconds) {
    struct Case {
        const char* What;
        bool Attached;
        Bench::Dht22Fault Fault;
        uint32_t TruncatedBits;
        int FreezeEdge;
    };
    using Bench::Dht22Fault;
    constexpr int None = SensorOnUart::NoFreeze;
    const Case cases[] = {
        {"no UART at the port: the bus reads high", false, Dht22Fault::None, 0, None},
        {"no answer: the line stays high", true, Dht22Fault::Silent, 0, None},
        {"the answer's low never ends", true, Dht22Fault::None, 0, 0},
        {"the answer's high never ends", true, Dht22Fault::None, 0, 1},
        {"the first bit's high never comes", true, Dht22Fault::StuckLow, 0, None},
        {"bit 20's high never comes", true, Dht22Fault::None, 0, 2 + 2 * 19},
        {"the first bit's high never ends", true, Dht22Fault::Truncated, 0, None},
        {"bit 11's high never ends", true, Dht22Fault::Truncated, 10, None},
        {"the last bit's high never ends", true, Dht22Fault::Truncated, 39, None},
        {"the line never rises after the last bit", true, Dht22Fault::None, 0, 2 + 2 * 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        Bench::Dht22Settings settings;
        settings.Fault = c.Fault;
        settings.TruncatedBits = c.TruncatedBits;
        WiredSensor line(settings);
        line.FreezeEdge = c.FreezeEdge;
        if (c.Attached) line.Attach();

        EXPECT_EQ(Str(ReadSensor()), Timeout);
        const uint64_t end = Host::NowMicroseconds();
        EXPECT_EQ(StopwatchMs(), 505);
        const std::vector<LoggedWrite> writes = McrLog();
        ASSERT_EQ(McrValues(), (std::vector<uint8_t>{2, 3, 2}));
        // 101 ticks after the restart with the start signal.
        EXPECT_GE(end - writes[1].Time, uint64_t(100 * TickUs));
        EXPECT_LE(end - writes[1].Time, uint64_t(101 * TickUs) + 10);
        EXPECT_EQ(SensorWaitMs, 2000);
        EXPECT_TRUE(SensorPowered);
        // 101 ticks: 9 of them chained.
        ExpectTheTickUntouched(9);
    }
}

}  // namespace
