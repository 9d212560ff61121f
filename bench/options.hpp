// The values of pcsim's command line as CLI11 reads them. Each value with a
// text form of its own has a type here and a FromText that gives the value
// of a text, or the message that says what the option wants ("" when the
// text is one): CLI11 converts the option's text into its type with it (the
// operator>> below), and the option's validator (ReadsAs) refuses a text
// with its message, which CLI11 puts the option's name before. Reading a
// text sets nothing else: the command line moves the values into the
// settings once the whole line is read.
#pragma once

#include <stdint.h>

#include <array>
#include <concepts>
#include <istream>
#include <iterator>
#include <string>

#include <CLI/CLI.hpp>

#include "bench/faults.hpp"
#include "bench/machine.hpp"
#include "bench/pcs.hpp"

namespace Bench {

// A number from lowest to highest, never NaN; the option's own text says
// the range in the help.
CLI::Validator Within(double lowest, double highest, const std::string& wants);
// A whole number from 0 to highest in decimal digits: no sign, no point.
CLI::Validator WholeNumber(uint64_t highest, const std::string& wants);

// --ports: four hex I/O bases, 0 = absent: 3F8,2F8,0,0.
struct PortTable {
    std::array<uint16_t, 4> Bases{};
};
std::string FromText(const std::string& text, PortTable& table);

// --humidity, --temperature: what the sensor measures, in tenths (45.6 ->
// 456), "random" or "day:MIN-MAX" (MIN < MAX, a daily course): the
// humidity from 0.0 to 100.0 %RH, the temperature from -40.0 to 80.0
// degrees C.
struct SensorCourse {
    enum Kind { Fixed, Random, Day } What = Fixed;
    int Tenths = 0;        // Fixed
    int Min = 0, Max = 0;  // Day
};
struct HumidityCourse : SensorCourse {};
struct TemperatureCourse : SensorCourse {};
std::string FromText(const std::string& text, HumidityCourse& course);
std::string FromText(const std::string& text, TemperatureCourse& course);

// --frame: ten hex digits, the 40 bits the sensor sends, or many-ones.
struct SensorFrame {
    bool ManyOnes = false;
    uint64_t Bits = 0;  // without ManyOnes
};
std::string FromText(const std::string& text, SensorFrame& frame);

// --fault: silent | stuck-low | truncate:N (N bits sent, 0-39) | none
struct SensorFault {
    Dht22Fault Kind = Dht22Fault::None;
    uint32_t TruncatedBits = 0;  // with Truncated
};
std::string FromText(const std::string& text, SensorFault& fault);

// --sensor-timing: nominal | slow, the level lengths of the modelled
// sensor's answers.
struct SensorTiming {
    Dht22Timing Levels = Dht22Timing::Nominal;
};
std::string FromText(const std::string& text, SensorTiming& timing);

// --key-irq: on | off.
struct OnOff {
    bool On = false;
};
std::string FromText(const std::string& text, OnOff& value);

// --clock: YYYY-MM-DDTHH:MM:SS, a date of the years 1980-2099.
struct ClockStart {
    CalendarDate Date;
    int Hour = 0, Minute = 0, Second = 0;
};
std::string FromText(const std::string& text, ClockStart& clock);

// --disk-out, --write-protected: FROM-TO, a window of emulated seconds,
// 0 <= FROM < TO <= 1000000000.
std::string FromText(const std::string& text, DiskSchedule::Window& window);
// --swap-disk: SECONDS:DIR, DIR an existing folder.
std::string FromText(const std::string& text, DiskSchedule::Swap& swap);
constexpr uint64_t MostFaultJitterUs = 1000;  // as --jitter
// --fault-window: KIND:FROM-TO, a spell of a sensor fault in emulated
// seconds as --disk-out takes them; KIND silent, stuck-low, checksum or
// jitter=US (1 to 1000 whole microseconds).
std::string FromText(const std::string& text, Dht22Spell& spell);
// --random-faults: KIND:RATE,KIND:RATE,... (each kind once, each RATE from
// 0 to MostFaultsADay faults a day), or "default": the default mix.
std::string FromText(const std::string& text, FaultRates& rates);

// --stall: PERIOD_MS:US[:JITTER_MS], a series of CPU stalls of US
// microseconds every PERIOD_MS milliseconds (LeastStallPeriodMs <=
// PERIOD_MS <= MostStallPeriodMs, 0 <= US < the period, 0 <= JITTER_MS <
// PERIOD_MS). A real PC's system management interrupts come at most every
// millisecond or so; a shorter period would stop the run in stalls alone.
constexpr double LeastStallPeriodMs = 1;
constexpr double MostStallPeriodMs = 1e6;
std::string FromText(const std::string& text, StallSeries& series);
// --key-every: PERIOD_MS[:JITTER_MS], the typist's Space bar every
// PERIOD_MS milliseconds (200 <= PERIOD_MS <= MostStallPeriodMs, 0 <=
// JITTER_MS <= PERIOD_MS - 200, so that each press is let go before the
// next).
std::string FromText(const std::string& text, TypistSettings& typing);

// A type with a FromText of its own.
template <class T>
concept HasTextForm = requires(const std::string& text, T& value) {
    { FromText(text, value) } -> std::same_as<std::string>;
};

// How CLI11 converts an option's text into its type: the whole text, as
// FromText takes it. The option's validator has refused any text that
// FromText would not take, with the message that says why.
template <HasTextForm T>
std::istream& operator>>(std::istream& in, T& value) {
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!FromText(text, value).empty()) in.setstate(std::ios::failbit);
    return in;
}

// The validator of an option of type T: FromText's message for a text it
// does not take. FORM is the help's word for the text ("HEX,HEX,HEX,HEX").
template <HasTextForm T>
CLI::Validator ReadsAs(const std::string& form) {
    return {[](std::string& text) {
                T ignored;
                return FromText(text, ignored);
            },
            form};
}

// --sensor COMn=dht22|open|none|capture:FILE: what is wired to a port. The
// command line refuses a --sensor only once the whole line is read, as it
// does one whose port the BIOS table leaves out: CLI11 makes a SensorWiring
// of any text, and Refusal says why the text is no wiring ("" for one;
// the message names --sensor itself).
struct SensorWiring {
    SensorWiring() = default;
    explicit SensorWiring(const std::string& text);
    Wiring Kind = Wiring::None;
    int Port = 0;             // 0 for COM1
    std::string CaptureFile;  // capture:FILE: the name as given; "" for the other kinds
    std::string Given;        // the text as given
    std::string Refusal;
};

// --pc NAME: one of the names of PcProfiles() (bench/pcs.hpp), in any case;
// each profile also sets --key-irq on.
CLI::Validator PcName();
// The profile of NAME (a name PcName() takes, in any case); none for
// another.
const PcProfile* FindPc(const std::string& name);
// Sets a profile's settings and settings.Pc: the defaults of the options
// that a command line gives (those given win wherever they stand).
void UsePc(const PcProfile& profile, MachineSettings& settings);
// An existing folder.
CLI::Validator Folder();

void SetClockToHostTime(MachineSettings& settings);

}  // namespace Bench
