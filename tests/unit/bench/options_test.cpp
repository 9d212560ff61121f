// pcsim's option values: the texts each option takes and the typed value it
// reads from them, and the texts it refuses with a message that says what
// it wants.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <functional>
#include <map>

#include "bench/options.hpp"

using namespace Bench;
using namespace std::chrono_literals;

namespace {
const std::string Tmp = std::filesystem::temp_directory_path().string();

// The message the option's validator gives for TEXT ("" when it takes it).
std::string Checked(const std::string& option, std::string text) {
    const std::map<std::string, std::function<CLI::Validator()>> validators{
        {"--mips", [] { return Within(0.01, 1000, "wants 0.01 to 1000"); }},
        {"--ports", [] { return ReadsAs<PortTable>(""); }},
        {"--humidity", [] { return ReadsAs<HumidityCourse>(""); }},
        {"--temperature", [] { return ReadsAs<TemperatureCourse>(""); }},
        {"--frame", [] { return ReadsAs<SensorFrame>(""); }},
        {"--fault", [] { return ReadsAs<SensorFault>(""); }},
        {"--sensor-timing", [] { return ReadsAs<SensorTiming>(""); }},
        {"--key-irq", [] { return ReadsAs<OnOff>(""); }},
        {"--disk-out", [] { return ReadsAs<DiskSchedule::Window>(""); }},
        {"--fault-window", [] { return ReadsAs<Dht22Spell>(""); }},
        {"--random-faults", [] { return ReadsAs<FaultRates>(""); }},
        {"--swap-disk", [] { return ReadsAs<DiskSchedule::Swap>(""); }},
        {"--stall", [] { return ReadsAs<StallSeries>(""); }},
        {"--key-every", [] { return ReadsAs<TypistSettings>(""); }},
        {"--clock", [] { return ReadsAs<ClockStart>(""); }},
        {"--drive", [] { return Folder(); }},
        {"--jitter", [] { return WholeNumber(1000, "wants 0 to 1000"); }},
        {"--pc", [] { return PcName(); }},
    };
    return validators.at(option)()(text);
}

struct Form {
    std::string Option, Text, Message;  // Message "": the text is taken
};

const Form Forms[] = {
    {"--mips", "4.77", ""},
    {"--mips", "1000", ""},
    {"--mips", "1e-9", "wants 0.01 to 1000"},
    {"--mips", "nan", "wants 0.01 to 1000"},
    {"--mips", "fast", "wants 0.01 to 1000"},
    {"--mips", "0x10", "wants 0.01 to 1000"},  // a number is decimal
    {"--mips", "inf", "wants 0.01 to 1000"},
    {"--jitter", "0", ""},
    {"--jitter", "1000", ""},
    {"--jitter", "1001", "wants 0 to 1000"},
    {"--jitter", "-1", "wants 0 to 1000"},
    {"--jitter", "1.5", "wants 0 to 1000"},
    {"--jitter", "+3", "wants 0 to 1000"},
    {"--jitter", "", "wants 0 to 1000"},
    {"--ports", "3f8,2F8,0,0", ""},
    {"--ports", "3F8,0,0", "wants four hex I/O bases like 3F8,2F8,0,0, not '3F8,0,0'"},
    {"--ports", "3F8,0,0,0,0", "wants four hex I/O bases"},
    {"--ports", "3F8,,0,0", "wants four hex I/O bases"},
    {"--ports", "3F8,0,0,FFFF", "wants four hex I/O bases"},
    // A UART takes 8 ports from its base, none of another device's or UART's.
    {"--ports", "0,0,0,0", ""},
    {"--ports", "3F0,3F8,0,2F8", ""},
    {"--ports", "38,44,0,0", ""},
    {"--ports", "40,0,0,0", "wants UARTs of 8 ports each that overlap no other device nor each other (0 absent), not '40,0,0,0': 40 (40h-47h) takes the PIT's 40h-43h"},
    {"--ports", "3F8,3C,0,0", "3C (3Ch-43h) takes the PIT's 40h-43h"},
    {"--ports", "0,0,1A,0", "1A (1Ah-21h) takes the PIC's 20h-21h"},
    {"--ports", "60,0,0,0", "60 (60h-67h) takes the keyboard's 60h"},
    {"--ports", "5D,0,0,0", "takes the keyboard's 60h"},
    {"--ports", "3F8,0,0,64", "64 (64h-6Bh) takes the keyboard's 64h"},
    {"--ports", "3F8,3F8,0,0", "3F8 (3F8h-3FFh) overlaps the UART at 3F8"},
    {"--ports", "3F8,0,3FC,0", "3FC (3FCh-403h) overlaps the UART at 3F8"},
    {"--ports", "2FF,0,0,2F8", "2F8 (2F8h-2FFh) overlaps the UART at 2FF"},
    {"--humidity", "random", ""},
    {"--humidity", "100.04", ""},
    {"--humidity", "day:40-60", ""},
    {"--humidity", "-5", "wants 0.0 to 100.0 (%RH, what the sensor measures), random or day:MIN-MAX"},
    {"--humidity", "damp", "'damp' is neither a number nor 'random'"},
    {"--humidity", "0x20", "'0x20' is neither a number nor 'random'"},
    {"--humidity", "day:60-40", "'day:60-40' wants day:MIN-MAX with MIN below MAX, both from 0.0 to 100.0"},
    {"--humidity", "day:0-101", "both from 0.0 to 100.0"},
    {"--temperature", "day:-10.5--2", ""},
    {"--temperature", "81", "wants -40.0 to 80.0 (degrees C, what the sensor measures)"},
    {"--temperature", "day:-41-10", "both from -40.0 to 80.0"},
    {"--frame", "028c015fee", ""},
    {"--frame", "028C015FE", "wants exactly 10 hex digits (5 bytes) or many-ones, not '028C015FE'"},
    {"--frame", "Many-Ones", ""},
    {"--frame", "028C015FEX", "wants exactly 10 hex digits"},
    {"--fault", "Stuck-Low", ""},
    {"--fault", "truncate:39", ""},
    {"--fault", "truncate:40", "truncate:N wants 0 to 39 bits, not 'truncate:40'"},
    {"--fault", "truncate:", "truncate:N wants 0 to 39 bits"},
    {"--fault", "loud", "wants silent, stuck-low, truncate:N or none, not 'loud'"},
    {"--sensor-timing", "nominal", ""},
    {"--sensor-timing", "Slow", ""},
    {"--sensor-timing", "fast", "wants nominal or slow"},
    {"--sensor-timing", "", "wants nominal or slow"},
    {"--key-irq", "on", ""},
    {"--key-irq", "OFF", ""},
    {"--key-irq", "yes", "wants on or off"},
    {"--key-irq", "", "wants on or off"},
    {"--disk-out", "120-300", ""},
    {"--disk-out", "300-120", "wants FROM-TO in emulated seconds with 0 <= FROM < TO <= 1000000000, e.g. 120-300, not '300-120'"},
    {"--disk-out", "0-1e10", "with 0 <= FROM < TO <= 1000000000"},
    {"--disk-out", "-1-5", "wants FROM-TO"},
    {"--disk-out", "10", "wants FROM-TO"},
    {"--fault-window", "silent:600-900", ""},
    {"--fault-window", "Stuck-Low:0-1e3", ""},
    {"--fault-window", "checksum:5-6", ""},
    {"--fault-window", "jitter=1000:5-6", ""},
    {"--fault-window", "jitter=0:5-6", "wants KIND:FROM-TO with KIND silent, stuck-low, checksum or jitter=US (1 to 1000 whole microseconds) and FROM-TO as --disk-out takes it, e.g. silent:600-900, not 'jitter=0:5-6'"},
    {"--fault-window", "jitter=1001:5-6", "wants KIND:FROM-TO"},
    {"--fault-window", "jitter:5-6", "wants KIND:FROM-TO"},
    {"--fault-window", "loud:5-6", "wants KIND:FROM-TO"},
    {"--fault-window", "silent:6-5", "wants KIND:FROM-TO"},
    {"--fault-window", "silent", "wants KIND:FROM-TO"},
    {"--random-faults", "disk-out:1,Silent:0.5", ""},
    {"--random-faults", "swap:1000,jitter:0", ""},
    {"--random-faults", "default", ""},
    {"--random-faults", "swap:1001", "'swap:1001' wants a RATE from 0 to 1000 faults a day"},
    {"--random-faults", "swap:-1", "'swap:-1' wants a RATE"},
    {"--random-faults", "swap:often", "'swap:often' wants a RATE"},
    {"--random-faults", "swap:1,swap:2", "'swap' is given twice"},
    {"--random-faults", "flood:1", "wants KIND:RATE,... (faults a day) with KIND one of disk-out, swap, write-protected, disk-full, silent, stuck-low, checksum, jitter, e.g. disk-out:1,silent:0.5, not 'flood:1'"},
    {"--random-faults", "disk-out", "wants KIND:RATE"},
    {"--random-faults", "disk-out:1,", "wants KIND:RATE"},
    {"--swap-disk", "300:" + Tmp, ""},
    {"--swap-disk", "x:" + Tmp, "wants SECONDS:DIR, e.g. 300:disk2, not 'x:"},
    {"--swap-disk", ":" + Tmp, "wants SECONDS:DIR"},
    {"--swap-disk", "300:/no/such/folder", "'/no/such/folder' is not a folder"},
    {"--clock", "2024-02-29T23:59:59", ""},
    {"--clock", "2026-02-29T12:00:00", "2026-02-29T12:00:00 is not a date"},
    {"--clock", "2026-04-31T12:00:00", "is not a date"},
    {"--clock", "2100-01-01T00:00:00", "wants YYYY-MM-DDTHH:MM:SS with a year 1980-2099, not '2100-01-01T00:00:00'"},
    {"--clock", "1979-12-31T23:59:59", "with a year 1980-2099"},
    {"--clock", "2026-01-01T24:00:00", "with a year 1980-2099"},
    {"--stall", "1000:15", ""},
    {"--stall", "250:300:100", ""},
    {"--stall", "1:0", ""},
    {"--stall", "0.5:0", "wants PERIOD_MS:US[:JITTER_MS] with PERIOD_MS from 1 to 1000000"},
    {"--stall", "1e-20:0", "wants PERIOD_MS:US[:JITTER_MS] with PERIOD_MS from 1 to 1000000"},
    {"--stall", "1000000:999999999", ""},
    {"--stall", "0:5", "wants PERIOD_MS:US[:JITTER_MS] with PERIOD_MS from 1"},
    {"--stall", "-10:5", "wants PERIOD_MS:US[:JITTER_MS]"},
    {"--stall", "1000001:5", "wants PERIOD_MS:US[:JITTER_MS]"},
    {"--stall", "10:10000", "wants PERIOD_MS:US[:JITTER_MS]"},
    {"--stall", "10:-1", "wants PERIOD_MS:US[:JITTER_MS]"},
    {"--stall", "10:5:10", "wants PERIOD_MS:US[:JITTER_MS]"},
    {"--stall", "10:5:-1", "wants PERIOD_MS:US[:JITTER_MS]"},
    {"--stall", "10", "wants PERIOD_MS:US[:JITTER_MS]"},
    {"--stall", "10:5:1:2", "wants PERIOD_MS:US[:JITTER_MS]"},
    {"--stall", "10:5:", "wants PERIOD_MS:US[:JITTER_MS]"},
    {"--stall", "a:b", "wants PERIOD_MS:US[:JITTER_MS]"},
    {"--stall", "inf:5", "wants PERIOD_MS:US[:JITTER_MS]"},
    {"--stall", "0x10:5", "not '0x10:5'"},
    {"--key-every", "300", ""},
    {"--key-every", "300:100", ""},
    {"--key-every", "200", ""},
    {"--key-every", "199", "wants PERIOD_MS[:JITTER_MS] with PERIOD_MS from 200"},
    {"--key-every", "300:101", "JITTER_MS from 0 to PERIOD_MS - 200"},
    {"--key-every", "300:-1", "wants PERIOD_MS[:JITTER_MS]"},
    {"--key-every", "300:", "wants PERIOD_MS[:JITTER_MS]"},
    {"--key-every", "1000001", "wants PERIOD_MS[:JITTER_MS]"},
    {"--drive", Tmp, ""},
    {"--drive", "/no/such/folder", "'/no/such/folder' is not a folder"},
    {"--pc", "386dx-33", ""},
    {"--pc", "p3-800-usb", ""},
    {"--pc", "P100", ""},
    {"--pc", "pentium", "wants one of 386sx-16, 386dx-33, 486dx2-66, p100, p200, p3-800, p3-800-usb"},
    {"--pc", "", "wants one of 386sx-16"},
};
}  // namespace

TEST(Options, EachValidatorTakesItsFormAndSaysWhatItWants) {
    for (const Form& c : Forms) {
        const std::string message = Checked(c.Option, c.Text);
        if (c.Message.empty()) EXPECT_EQ(message, "") << c.Option << " " << c.Text;
        else EXPECT_NE(message.find(c.Message), std::string::npos) << c.Option << " " << c.Text << ": " << message;
    }
}

// As CLI11 converts an option's text: through the type's operator>>.
template <class T>
T Converted(const std::string& text) {
    T value;
    EXPECT_TRUE(CLI::detail::lexical_cast(text, value)) << text;
    return value;
}

TEST(Options, EachTextIsReadIntoItsTypedValue) {
    EXPECT_EQ(Converted<PortTable>("3f8,2F8,0,0").Bases, (std::array<uint16_t, 4>{0x3F8, 0x2F8, 0, 0}));
    const SensorCourse day = Converted<HumidityCourse>("day:40-60.06");
    EXPECT_EQ(day.What, SensorCourse::Day);
    EXPECT_EQ(day.Min, 400);
    EXPECT_EQ(day.Max, 601);
    const SensorCourse fixed = Converted<TemperatureCourse>("-12.34");
    EXPECT_EQ(fixed.What, SensorCourse::Fixed);
    EXPECT_EQ(fixed.Tenths, -123);
    EXPECT_EQ(Converted<TemperatureCourse>("Random").What, SensorCourse::Random);
    const SensorFrame frame = Converted<SensorFrame>("028C015FEE");
    EXPECT_FALSE(frame.ManyOnes);
    EXPECT_EQ(frame.Bits, 0x028C015FEEu);
    EXPECT_TRUE(Converted<SensorFrame>("many-ones").ManyOnes);
    const SensorFault fault = Converted<SensorFault>("truncate:12");
    EXPECT_EQ(fault.Kind, Dht22Fault::Truncated);
    EXPECT_EQ(fault.TruncatedBits, 12u);
    EXPECT_EQ(Converted<SensorFault>("Stuck-Low").Kind, Dht22Fault::StuckLow);
    EXPECT_EQ(Converted<SensorTiming>("slow").Levels, Dht22Timing::Slow);
    EXPECT_TRUE(Converted<OnOff>("ON").On);
    EXPECT_FALSE(Converted<OnOff>("off").On);
    const DiskSchedule::Window window = Converted<DiskSchedule::Window>("120-300.5");
    EXPECT_EQ(window.From, 120s);
    EXPECT_EQ(window.To, 300s + 500ms);
    EXPECT_EQ(Converted<DiskSchedule::Window>("1e3-2e3").From, 1000s);
    const DiskSchedule::Swap swap = Converted<DiskSchedule::Swap>("1.5:" + Tmp);
    EXPECT_EQ(swap.At, 1500ms);
    EXPECT_EQ(swap.Folder, Tmp);
    const TypistSettings typing = Converted<TypistSettings>("350.5:20");
    EXPECT_EQ(typing.Period, 350ms + 500us);
    EXPECT_EQ(typing.Jitter, 20ms);
    const StallSeries stall = Converted<StallSeries>("1000:12.5:100");
    EXPECT_EQ(stall.Period, 1000ms);
    EXPECT_EQ(stall.Length, 12us + 500ns);
    EXPECT_EQ(stall.Jitter, 100ms);
    EXPECT_EQ(Converted<StallSeries>("250:300").Jitter, 0s);
    const Dht22Spell spell = Converted<Dht22Spell>("jitter=20:10-20.5");
    EXPECT_EQ(spell.What, Dht22Spell::Jitter);
    EXPECT_EQ(spell.JitterUs, 20u);
    EXPECT_EQ(spell.From, 10s);
    EXPECT_EQ(spell.To, 20s + 500ms);
    EXPECT_EQ(Converted<Dht22Spell>("stuck-low:1-2").What, Dht22Spell::StuckLow);
    const FaultRates rates = Converted<FaultRates>("checksum:2.5,disk-full:1");
    EXPECT_FALSE(rates.Default);
    EXPECT_EQ(RatesText(rates), "disk-full:1,checksum:2.5");
    EXPECT_TRUE(Converted<FaultRates>("Default").Default);
    const ClockStart clock = Converted<ClockStart>("2024-02-29T23:59:58");
    EXPECT_TRUE(clock.Date == std::chrono::year{2024} / 2 / 29);
    EXPECT_EQ(clock.Hour * 3600 + clock.Minute * 60 + clock.Second, 86398);
}

TEST(Options, ATextItsValidatorRefusesIsNoValueEither) {
    HumidityCourse humidity;
    EXPECT_FALSE(CLI::detail::lexical_cast("damp", humidity));
    StallSeries stall;
    EXPECT_FALSE(CLI::detail::lexical_cast("10:5:", stall));
}

TEST(Options, ASensorIsAPortAndWhatIsWiredToItOrWhyNot) {
    const struct {
        std::string Text;
        int Port;
        Wiring Kind;
        std::string CaptureFile, Refusal;
    } cases[] = {
        {"COM1=dht22", 0, Wiring::Dht22, "", ""},
        {"com4=OPEN", 3, Wiring::Open, "", ""},
        {"Com2=None", 1, Wiring::None, "", ""},
        {"COM3=Capture:Rec/Answers.SR", 2, Wiring::Dht22, "Rec/Answers.SR", ""},
        {"COM1=capture:", 0, Wiring::None, "", "--sensor: unknown kind 'capture:' (dht22, open, none or capture:FILE)"},
        {"COM2=loud", 1, Wiring::None, "", "--sensor: unknown kind 'loud' (dht22, open, none or capture:FILE)"},
        {"COM5=dht22", 0, Wiring::None, "", "--sensor wants COMn=dht22|open|none|capture:FILE, not 'COM5=dht22'"},
        {"COM1:open", 0, Wiring::None, "", "--sensor wants COMn=dht22|open|none|capture:FILE, not 'COM1:open'"},
        {"", 0, Wiring::None, "", "--sensor wants COMn=dht22|open|none|capture:FILE, not ''"},
    };
    for (const auto& c : cases) {
        const SensorWiring wiring(c.Text);
        EXPECT_EQ(wiring.Refusal, c.Refusal) << c.Text;
        if (!c.Refusal.empty()) continue;
        EXPECT_EQ(wiring.Port, c.Port) << c.Text;
        EXPECT_EQ(wiring.Kind, c.Kind) << c.Text;
        EXPECT_EQ(wiring.CaptureFile, c.CaptureFile) << c.Text;
        EXPECT_EQ(wiring.Given, c.Text);
    }
}

// The rows of bench/README.md's "Named PCs" table: | `NAME` | MIPS | IO_NS |
// BIOS_TICK | stalls | why |, the stalls "none" or "US µs every PERIOD ms"
// joined by " and ", each with ", jitter J ms" where it has one.
std::vector<PcProfile> ReadmeProfiles() {
    std::ifstream readme(std::filesystem::path(BENCH_SOURCE_ROOT) / "bench" / "README.md");
    const std::regex row(R"(^\| `([a-z0-9-]+)` \| ([0-9.]+) \| ([0-9]+) \| ([0-9]+) \| ([^|]+) \|)");
    const std::regex stall(R"(([0-9]+) µs every ([0-9]+) ms(, jitter ([0-9]+) ms)?)");
    std::vector<PcProfile> profiles;
    for (std::string line; std::getline(readme, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        PcProfile profile{m[1], std::stod(m[2]), uint32_t(std::stoul(m[3])), uint32_t(std::stoul(m[4])), {}};
        const std::string stalls = m[5];
        for (std::sregex_iterator s(stalls.begin(), stalls.end(), stall), end; s != end; ++s) {
            const uint64_t jitter = (*s)[4].matched ? std::stoull((*s)[4]) : 0;
            profile.Stalls.push_back(Smi(std::stoull((*s)[2]), std::stoull((*s)[1]), jitter));
        }
        profiles.push_back(profile);
    }
    return profiles;
}

TEST(Options, TheReadmesTableOfPcsIsTheOneTheBenchRuns) {
    const std::vector<PcProfile> readme = ReadmeProfiles();
    ASSERT_EQ(readme.size(), PcProfiles().size());
    for (size_t i = 0; i < readme.size(); ++i) {
        const PcProfile& want = readme[i];
        const PcProfile& have = PcProfiles()[i];
        EXPECT_EQ(have.Name, want.Name);
        EXPECT_EQ(have.Mips, want.Mips) << want.Name;
        EXPECT_EQ(have.IoNs, want.IoNs) << want.Name;
        EXPECT_EQ(have.BiosTick, want.BiosTick) << want.Name;
        ASSERT_EQ(have.Stalls.size(), want.Stalls.size()) << want.Name;
        for (size_t k = 0; k < want.Stalls.size(); ++k) {
            EXPECT_EQ(have.Stalls[k].Period, want.Stalls[k].Period) << want.Name;
            EXPECT_EQ(have.Stalls[k].Length, want.Stalls[k].Length) << want.Name;
            EXPECT_EQ(have.Stalls[k].Jitter, want.Stalls[k].Jitter) << want.Name;
        }
    }
}

