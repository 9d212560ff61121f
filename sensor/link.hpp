// The sensor link: an AM2302/DHT22 on a serial port's modem lines.
//
// Wiring: RTS supplies the sensor; DTR on pulls the data line low (the start
// signal); CTS reads the line (1 = high). The modem control register is
// written whole with McrOff, McrRts or McrRts | McrDtr and never read.
//
// ReadSensor performs one exchange: it waits until SensorWaitMs counted
// milliseconds have passed since the stopwatch's last restart (1000 after
// the supply came on, 2000 after the previous start signal), checks that the
// line carries voltage, holds it low for 5 to 10 ms, follows the answer,
// counts the 40 high levels in a tight loop and decodes them. Every outcome
// is the returned text. Interrupts stay enabled throughout: the gap, the
// start signal and the time-out all run on the stopwatch.
//
// Not handled: retries, plausibility of the values, a port of 0 (the
// application ends before that when the computer has no serial port).
#pragma once

#include <stdint.h>

#include "sensor/decode.hpp"

// Registers relative to the UART's I/O base, and their bits.
constexpr uint16_t ModemControl = 4;
constexpr uint16_t ModemStatus = 6;
constexpr uint8_t McrOff = 0x00;
constexpr uint8_t McrDtr = 0x01;
constexpr uint8_t McrRts = 0x02;
constexpr uint8_t MsrCts = 0x10;

constexpr uint16_t PowerUpMs = 1000;       // after power-on, before the first request
constexpr uint16_t RequestGapMs = 2000;    // between the starts of two requests
constexpr uint16_t StartSignalMs = 10;     // the count that ends the start signal: 5 to 10 ms
constexpr uint16_t AnswerTimeoutMs = 500;  // from the start signal to the line's last rise

extern const char* const PowerOnLabel;
extern const char* const PowerOffLabel;

// Start values are the application's to set: COM1's base, false, 0.
extern uint16_t SensorPort;
extern bool SensorPowered;
extern uint16_t SensorWaitMs;
// Whether the last ReadSensor found no voltage on the line (its WiringError):
// a sensor that hangs holding the line low looks so until its supply goes.
extern bool SensorFoundNoVoltage;

uint16_t ComPortBase(uint8_t n);  // n = 1 to 4; 0 when the port is absent
void SensorPowerOn();
void SensorPowerOff();
uint8_t DataLineHigh();
ReadingText ReadSensor();
