// The values of pcsim's command line, parsed from their text forms. Each
// parser gives false with a message that names what is wrong.
#pragma once

#include <stdint.h>

#include <array>
#include <string>

#include "bench/machine.hpp"

namespace Bench {

bool ParsePorts(const std::string& text, std::array<uint16_t, 4>& ports, std::string& error);
// "COM2=open": sets the wiring of that port; "COM1=capture:FILE" wires a
// DHT22 that plays the answers recorded in FILE (its name is kept in
// captureFiles, empty for the other kinds).
bool ParseSensor(const std::string& text, std::array<Wiring, 4>& wirings, std::array<std::string, 4>& captureFiles,
                 std::string& error);
// A value in tenths ("45.6" -> 456) or "random".
bool ParseTenths(const std::string& text, int& tenths, bool& random, std::string& error);
// "day:MIN-MAX" (tenths kept, MIN < MAX, both within [lowest, highest]):
// false with a message, and day false, when text is something else.
bool ParseDayRange(const std::string& text, int lowest, int highest, bool& day, int& min, int& max, std::string& error);
// Ten hex digits: the 40 bits the sensor sends.
bool ParseFrame(const std::string& text, uint64_t& frame, std::string& error);
// silent | stuck-low | truncate:N (N bits sent, 0-39) | none
bool ParseFault(const std::string& text, Dht22Settings& sensor, std::string& error);
// FROM-TO: a window of emulated seconds, FROM < TO.
bool ParseWindow(const std::string& text, DiskSchedule::Window& window, std::string& error);
// SECONDS:DIR, DIR an existing folder.
bool ParseSwap(const std::string& text, DiskSchedule::Swap& swap, std::string& error);
// YYYY-MM-DDTHH:MM:SS, years 1980-2099.
bool ParseClock(const std::string& text, MachineSettings& settings, std::string& error);
void SetClockToHostTime(MachineSettings& settings);

}  // namespace Bench
