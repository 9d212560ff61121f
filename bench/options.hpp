// The values of pcsim's command line as CLI11 checks them. Each value with
// a text form of its own has a CLI::Validator here: it refuses a text with
// a message that says what the option wants, and reads a text it passes
// into the settings it was made for (a repeatable option adds each value).
// CLI11 puts the option's name before the message.
#pragma once

#include <stdint.h>

#include <array>
#include <string>

#include <CLI/CLI.hpp>

#include "bench/machine.hpp"
#include "bench/pcs.hpp"

namespace Bench {

// A number from lowest to highest, never NaN; the option's own text says
// the range in the help.
CLI::Validator Within(double lowest, double highest, const std::string& wants);
// A whole number from 0 to highest in decimal digits: no sign, no point.
CLI::Validator WholeNumber(uint64_t highest, const std::string& wants);
// Four hex I/O bases, 0 = absent: 3F8,2F8,0,0.
CLI::Validator PortTable(std::array<uint16_t, 4>& ports);
// What the sensor measures, in tenths (45.6 -> 456), "random" or
// "day:MIN-MAX" (MIN < MAX): the humidity (0.0-100.0 %RH) or the
// temperature (-40.0-80.0 degrees C) of the sensor's settings.
enum class Quantity { Humidity, Temperature };
CLI::Validator SensorValue(Dht22Settings& sensor, Quantity quantity);
// Ten hex digits: the 40 bits the sensor sends.
CLI::Validator FrameBits(Dht22Settings& sensor);
// silent | stuck-low | truncate:N (N bits sent, 0-39) | none
CLI::Validator FaultKind(Dht22Settings& sensor);
// nominal | slow: the level lengths of the modelled sensor's answers.
CLI::Validator SensorTiming(Dht22Settings& sensor);
// FROM-TO: a window of emulated seconds, FROM < TO.
CLI::Validator SecondsWindow(std::vector<DiskSchedule::Window>& windows);
// SECONDS:DIR, DIR an existing folder.
CLI::Validator DiskSwap(std::vector<DiskSchedule::Swap>& swaps);
// PERIOD_MS:US[:JITTER_MS]: a series of CPU stalls of US microseconds
// every PERIOD_MS milliseconds (LeastStallPeriodMs <= PERIOD_MS <=
// MostStallPeriodMs, 0 <= US < the period, 0 <= JITTER_MS < PERIOD_MS).
// A real PC's system management interrupts come at most every millisecond
// or so; a shorter period would stop the run in stalls alone.
constexpr double LeastStallPeriodMs = 1;
constexpr double MostStallPeriodMs = 1e6;
CLI::Validator StallSchedule(std::vector<StallSeries>& series);
// PERIOD_MS[:JITTER_MS]: the typist's Space bar every PERIOD_MS
// milliseconds (200 <= PERIOD_MS <= MostStallPeriodMs, 0 <= JITTER_MS <=
// PERIOD_MS - 200, so that each press is let go before the next).
CLI::Validator KeyEvery(TypistSettings& typing);
// on | off.
CLI::Validator OnOff(bool& value);
// --pc NAME: one of the names of PcProfiles() (bench/pcs.hpp), in any case;
// each profile also sets --key-irq on.
CLI::Validator PcName();
// The profile of NAME (a name PcName() takes, in any case); none for
// another.
const PcProfile* FindPc(const std::string& name);
// Sets a profile's settings and settings.Pc: the defaults of the options
// that a command line gives (those given win wherever they stand).
void UsePc(const PcProfile& profile, MachineSettings& settings);
// YYYY-MM-DDTHH:MM:SS, a date of the years 1980-2099.
CLI::Validator ClockStart(MachineSettings& settings);
// An existing folder.
CLI::Validator Folder();

// "COM2=open": sets the wiring of that port; "COM1=capture:FILE" wires a
// DHT22 that plays the answers recorded in FILE (its name is kept in
// captureFiles, empty for the other kinds).
bool ParseSensor(const std::string& text, std::array<Wiring, 4>& wirings, std::array<std::string, 4>& captureFiles,
                 std::string& error);
void SetClockToHostTime(MachineSettings& settings);

}  // namespace Bench
