#include "sensor/link.hpp"

#include "app/menus.hpp"
#include "platform/biosdata.hpp"
#include "platform/ports.hpp"
#include "timing/tick.hpp"

const char* const PowerOnLabel = "Napajeni cidla: zapnute";
const char* const PowerOffLabel = "Napajeni cidla: vypnute";

uint16_t SensorPort;
bool SensorPowered;
uint16_t SensorWaitMs;
bool SensorFoundNoVoltage;

namespace {
void WriteModemControl(uint8_t value) { PortOut(uint16_t(SensorPort + ModemControl), value); }

// The time-out test: the stopwatch was restarted with the start signal.
bool TimedOut() { return StopwatchMs() > AnswerTimeoutMs; }

// Waits for the line to read level; every pass tests the time-out first,
// then reads the line, also when the line has the level already. False on
// a time-out.
bool WaitForLevel(uint8_t level) {
    for (;;) {
        if (TimedOut()) return false;
        if (DataLineHigh() == level) return true;
    }
}

// The exchange after the start signal: the answer's low and high, then
// each bit's low and its high level counted, then the final rise. The
// counting pass does exactly three things (count, time-out test, line read),
// so that the counts are proportional to the lengths of the high levels.
bool Exchange(uint16_t (&counts)[SensorBits]) {
    if (!WaitForLevel(0) || !WaitForLevel(1) || !WaitForLevel(0)) return false;
    for (uint8_t i = 0; i < SensorBits; ++i) {
        if (!WaitForLevel(1)) return false;
        do {
            ++counts[i];
            if (TimedOut()) return false;
        } while (DataLineHigh() != 0);
    }
    return WaitForLevel(1);
}
}  // namespace

uint16_t ComPortBase(uint8_t n) {
    return BiosDataWord(uint16_t(BiosComPortTable + 2 * (n - 1)));
}

void SensorPowerOn() {
    WriteModemControl(McrRts);
    SensorPowered = true;
    SensorWaitMs = PowerUpMs;
    StopwatchRestart();
    MenuSetTitle(PowerItem, PowerOnLabel, MainMenu);
}

void SensorPowerOff() {
    WriteModemControl(McrOff);
    SensorPowered = false;
    MenuSetTitle(PowerItem, PowerOffLabel, MainMenu);
}

uint8_t DataLineHigh() {
    return (PortIn(uint16_t(SensorPort + ModemStatus)) & MsrCts) != 0 ? 1 : 0;
}

ReadingText ReadSensor() {
    if (!SensorPowered) SensorPowerOn();
    uint16_t counts[SensorBits] = {};
    while (!StopwatchElapsed(SensorWaitMs)) {
    }
    // No voltage on the line: nothing is sent, and neither the wait nor the
    // stopwatch moves, so the next call tests the line again at once.
    SensorFoundNoVoltage = DataLineHigh() == 0;
    if (SensorFoundNoVoltage) return ReadingText(WiringError);

    SensorWaitMs = RequestGapMs;
    StopwatchRestart();
    WriteModemControl(McrRts | McrDtr);
    // No time-out test here: the count reaches 10 on the second tick.
    while (StopwatchMs() < StartSignalMs) {
    }
    WriteModemControl(McrRts);
    if (!Exchange(counts)) return ReadingText(TimeoutError);
    return DecodeReading(counts);
}
