// pcsim's command line as a whole: a PC's profile under the options given,
// wherever they stand; the refusals in the bench's own words; ./run's form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bench/commandline.hpp"
#include "bench/pcs.hpp"
#include "temp_folder.hpp"

using namespace Bench;
using namespace std::chrono_literals;

namespace {

// Puts "pcsim" in front as argv[0], so a case lists just what follows the program's name. The
// vector is a copy, but its pointers are borrowed: a string whose c_str() goes in must live until
// the call returns.
Parsed Parse(std::vector<const char*> args, CommandLine& line, std::string& refusal) {
    args.insert(args.begin(), "pcsim");
    return ParseCommandLine(int(args.size()), args.data(), line, refusal);
}

// The loop runs over PcProfiles() itself, so a profile added there is tested here without a
// change.
TEST(CommandLine, EachPcSetsTheSettingsOfItsProfile) {
    for (const PcProfile& profile : PcProfiles()) {
        CommandLine line;
        std::string refusal;
        // ASSERT leaves the test at the first refused line, since the settings compared below mean
        // something only after Parsed::Run.
        ASSERT_EQ(Parse({"--keys", "", "--pc", profile.Name.c_str(), "x.com"}, line, refusal), Parsed::Run) << refusal;
        const MachineSettings& settings = line.Settings;
        EXPECT_EQ(settings.Pc, profile.Name);
        EXPECT_EQ(settings.Mips, profile.Mips) << profile.Name;
        EXPECT_EQ(settings.IoNs, profile.IoNs) << profile.Name;
        EXPECT_EQ(settings.BiosTick, profile.BiosTick) << profile.Name;
        // Expected true for each profile, not compared with a field of it: a profile that turned
        // the key interrupt off would fail here.
        EXPECT_TRUE(settings.KeyIrq) << profile.Name;
        // Compares how many stalls there are, not their periods or lengths.
        EXPECT_EQ(settings.Stalls.size(), profile.Stalls.size()) << profile.Name;
    }
}

// Runs the same options with --pc before them and after them and expects equal settings. The
// --pc=NAME form and the capitals are tested on the way: P3-800-USB must come out as p3-800-usb.
TEST(CommandLine, AnOptionGivenWinsOverThePcWhereverItStands) {
    for (bool pcFirst : {true, false}) {
        std::vector<const char*> args = {"--mips", "5", "--io-ns", "450", "--bios-tick", "0",
                                         "--stall", "250:300", "--key-irq", "off", "--keys", ""};
        // Inserted before x.com is appended, so the program's name stays last in both orders.
        args.insert(pcFirst ? args.begin() : args.end(), {"--pc=P3-800-USB"});
        args.push_back("x.com");
        CommandLine line;
        std::string refusal;
        ASSERT_EQ(Parse(args, line, refusal), Parsed::Run) << refusal;
        const MachineSettings& settings = line.Settings;
        EXPECT_EQ(settings.Pc, "p3-800-usb");
        EXPECT_EQ(settings.Mips, 5);
        EXPECT_EQ(settings.IoNs, 450u);
        // Zero is a value given like the others; it must not be taken for "not given" and filled
        // in from the profile.
        EXPECT_EQ(settings.BiosTick, 0u);
        EXPECT_FALSE(settings.KeyIrq);
        // ASSERT on the size, because the next line reads element 0. In 250:300 the first number
        // is the period in milliseconds.
        ASSERT_EQ(settings.Stalls.size(), 1u);  // the one given, in place of the profile's two
        EXPECT_EQ(settings.Stalls[0].Period, 250ms);
    }
    CommandLine line;
    std::string refusal;
    // With --mips alone given, the rest must still come from the profile, though --pc stands after
    // it: 5 from the line, but 800 ns, a tick of 150 and the key interrupt from 386dx-33.
    ASSERT_EQ(Parse({"--mips", "5", "--pc", "386dx-33", "--keys", "", "x.com"}, line, refusal), Parsed::Run);
    EXPECT_EQ(line.Settings.Mips, 5);
    EXPECT_EQ(line.Settings.IoNs, 800u);
    EXPECT_EQ(line.Settings.BiosTick, 150u);
    EXPECT_TRUE(line.Settings.KeyIrq);
}

// The refusals are compared whole, so a changed word or closing hint in the parser has to be
// changed here too.
TEST(CommandLine, RefusesInOneLineThatSaysWhatToDo) {
    const struct {
        std::vector<const char*> Args;
        const char* Refusal;
    } cases[] = {
        {{"--mips", "1", "--mips", "2", "x.com"}, "--mips: given 2 times; give it once (pcsim --help lists the options)"},
        {{"x.com", "--until"}, "--until: no value after it; give it one (pcsim --help lists the options)"},
        {{"--keys", ""}, "no program given: name the .COM file to run last (pcsim --help lists the options)"},
        {{"--humidty", "50", "x.com"},
         "The following argument was not expected: --humidty (pcsim --help lists the options)"},
        {{"--pc", "486", "x.com"}, "--pc: wants one of 386sx-16, 386dx-33, 486dx2-66, p100, p200, p3-800, p3-800-usb"},
        {{"--sensor", "COM2=dht22", "x.com"}, "--sensor COM2=dht22: the BIOS table has no COM2 (--ports gives 0 for it)"},
        {{"--sensor", "COM5=open", "x.com"}, "--sensor wants COMn=dht22|open|none|capture:FILE, not 'COM5=open'"},
        // A --sensor is refused once the rest of the line is read.
        {{"--sensor", "COM1=loud", "--humidity", "damp", "x.com"}, "--humidity: 'damp' is neither a number nor 'random'"},
        {{"--keys", "snap", "x.com"}, "--keys: 'snap' writes into --snapshots DIR, which is not given"},
    };
    // Each case gets a fresh CommandLine and refusal, so nothing read in one can leak into the
    // next; EXPECT lets the later cases run after a mismatch.
    for (const auto& c : cases) {
        CommandLine line;
        std::string refusal;
        EXPECT_EQ(Parse(c.Args, line, refusal), Parsed::Refused);
        EXPECT_EQ(refusal, c.Refusal);
    }
}

TEST(CommandLine, TheValuesReadGoIntoTheSettings) {
    // The system's temporary folder serves as the disk of both swaps, so the test needs to make
    // none of its own.
    const std::string folder = std::filesystem::temp_directory_path().string();
    // Named strings, because the argument list holds pointers into them. The later swap goes first
    // on the line, so that the settings show 3 s in front only if the parser sorts them.
    const std::string late = "9:" + folder, early = "3:" + folder;
    CommandLine line;
    std::string refusal;
    ASSERT_EQ(Parse({"--ports", "3F8,2F8,0,0", "--sensor", "COM2=capture:Rec.vcd", "--sensor", "COM1=open",
                     "--humidity", "random", "--temperature", "day:10-20", "--frame", "028C015FEE",
                     "--sensor-timing", "slow", "--fault", "truncate:12", "--clock", "2024-02-29T23:59:58",
                     "--disk-out", "120-300", "--write-protected", "5-6", "--swap-disk", late.c_str(),
                     "--swap-disk", early.c_str(), "--key-irq", "on", "--key-every", "300:100", "--keys", "",
                     "x.com"},
                    line, refusal),
              Parsed::Run)
        << refusal;
    const MachineSettings& settings = line.Settings;
    // The ports are read as hexadecimal without a prefix: 3F8 becomes 0x3F8.
    EXPECT_EQ(settings.Ports, (std::array<uint16_t, 4>{0x3F8, 0x2F8, 0, 0}));
    // Index 0 is COM1. COM2=capture:Rec.vcd counts as a Dht22 wiring, and its file name goes to
    // CaptureFiles[1], outside the machine's settings; COM3 and COM4, with port 0, have no wiring.
    EXPECT_EQ(settings.Wirings, (std::array<Wiring, 4>{Wiring::Open, Wiring::Dht22, Wiring::None, Wiring::None}));
    EXPECT_EQ(line.CaptureFiles, (std::array<std::string, 4>{"", "Rec.vcd", "", ""}));
    const Dht22Settings& sensor = settings.Sensor;
    EXPECT_TRUE(sensor.RandomHumidity);
    EXPECT_TRUE(sensor.DayTemperature);
    // Temperatures are kept in tenths of a degree, so day:10-20 becomes 100 to 200.
    EXPECT_EQ(sensor.TemperatureMin, 100);
    EXPECT_EQ(sensor.TemperatureMax, 200);
    EXPECT_TRUE(sensor.UseFrame);
    // Ten hexadecimal digits are 40 bits, more than a 32-bit integer holds.
    EXPECT_EQ(sensor.Frame, 0x028C015FEEu);
    EXPECT_EQ(sensor.Timing, Dht22Timing::Slow);
    // truncate:12 fills two fields, the kind of fault here and the count of bits in TruncatedBits.
    EXPECT_EQ(sensor.Fault, Dht22Fault::Truncated);
    EXPECT_EQ(sensor.TruncatedBits, 12u);
    // The 29th of February exists in 2024, a leap year, so the parser has to accept it.
    EXPECT_TRUE(settings.Date == std::chrono::year{2024} / 2 / 29);
    EXPECT_EQ(settings.Second, 58);
    // The size is asserted before element 0 is read, here and for the two lists below. Windows are
    // FROM-TO in seconds: 120-300 ends at 300 s.
    ASSERT_EQ(settings.Disk.Out.size(), 1u);
    EXPECT_EQ(settings.Disk.Out[0].To, 300s);
    ASSERT_EQ(settings.Disk.WriteProtected.size(), 1u);
    EXPECT_EQ(settings.Disk.WriteProtected[0].From, 5s);
    ASSERT_EQ(settings.Disk.Swaps.size(), 2u);
    EXPECT_EQ(settings.Disk.Swaps[0].At, 3s);  // in the order of their moments
    EXPECT_TRUE(settings.KeyIrq);
    // 300:100 is the period and then the jitter, both in milliseconds.
    EXPECT_EQ(settings.Typing.Period, 300ms);
    EXPECT_EQ(settings.Typing.Jitter, 100ms);
}

// Random faults where they cannot act, or need what is not given.
TEST(CommandLine, RefusesRandomFaultsThatCannotBe) {
    const std::filesystem::path spare = BenchTest::MakeTempFolder("benchspare");
    const std::filesystem::path full = BenchTest::MakeTempFolder("benchfull");
    // The unnamed stream closes at the end of this statement, so the file is on the disk before a
    // case looks into the folder.
    std::ofstream(full / "OLD.CSV") << "x";
    // The cases hold c_str() pointers into these strings, which therefore have to outlive the
    // table.
    const std::string s = spare.string(), f = full.string(), swapAt = "5:" + s;
    const struct {
        std::vector<const char*> Args;
        // A std::string rather than a pointer, since some refusals are put together with a
        // folder's path.
        std::string Refusal;
    } cases[] = {
        {{"--random-faults", "x.com"}, "--random-faults: needs --until SECONDS, the length of the run to draw the faults over"},
        {{"--random-faults", "swap:1", "--until", "99", "x.com"},
         "--random-faults: swap puts other disks in the drive: give --spare-disks DIR, an empty folder for them"},
        {{"--random-faults", "silent:1", "--spare-disks", s.c_str(), "--until", "99", "x.com"},
         "--spare-disks " + s + ": no swap of --random-faults puts disks in it"},
        {{"--spare-disks", s.c_str(), "x.com"},
         "--spare-disks " + s + ": only the swaps of --random-faults put disks in, and it is not given"},
        {{"--random-faults", "--spare-disks", f.c_str(), "--until", "99", "x.com"},
         "--spare-disks " + f + ": not empty; the disks are made afresh in an empty folder"},
        {{"--random-faults", "swap:1", "--spare-disks", s.c_str(), "--swap-disk", swapAt.c_str(), "--until", "99", "x.com"},
         "--random-faults: swap cannot combine with --swap-disk: which disk a swap puts back would be unclear"},
        {{"--random-faults", "disk-out:1,stuck-low:1", "--sensor", "COM1=none", "--until", "99", "x.com"},
         "--random-faults: stuck-low needs a modelled DHT22 on a port (--sensor COMn=dht22), and there is none"},
        {{"--fault-window", "silent:1-2", "--sensor", "COM1=capture:rec.vcd", "x.com"},
         "--fault-window: no port has a modelled DHT22 (--sensor COMn=dht22) to fail so"},
        {{"--random-faults", "swap:2000", "x.com"}, "--random-faults: 'swap:2000' wants a RATE from 0 to 1000 faults a day"},
    };
    for (const auto& c : cases) {
        CommandLine line;
        std::string refusal;
        // The table is const, so the common option goes into a copy; Parse then puts the program's
        // name in front of that.
        std::vector<const char*> args = c.Args;
        args.insert(args.begin(), {"--keys", ""});
        EXPECT_EQ(Parse(args, line, refusal), Parsed::Refused) << c.Refusal;
        EXPECT_EQ(refusal, c.Refusal);
    }
    std::filesystem::remove_all(spare);
    std::filesystem::remove_all(full);
}

// The faults drawn go into the settings with the windows given by hand;
// alone, --random-faults is the default mix, the spare disks' swaps in it
// when there are spare disks.
TEST(CommandLine, RandomFaultsGoIntoTheSettingsBesideTheOnesGiven) {
    const std::filesystem::path spare = BenchTest::MakeTempFolder("benchspare");
    for (bool withSpare : {false, true}) {
        SCOPED_TRACE(withSpare);
        std::vector<const char*> args{"--disk-full", "10-20", "--fault-window", "checksum:30-40", "--until",
                                      "864000", "--random-faults"};
        // Declared outside the if below, because args keeps a pointer into it until Parse has run.
        const std::string folder = spare.string();
        if (withSpare) args.insert(args.end(), {"--spare-disks", folder.c_str()});
        args.insert(args.end(), {"--keys", "", "x.com"});
        CommandLine line;
        std::string refusal;
        ASSERT_EQ(Parse(args, line, refusal), Parsed::Run) << refusal;
        // Faults is dereferenced next, so a line that drew none has to end the test here.
        ASSERT_TRUE(line.Faults);
        const FaultSchedule& schedule = *line.Faults;
        EXPECT_EQ(RatesText(schedule.Rates), RatesText(DefaultFaultRates(withSpare)));
        EXPECT_EQ(schedule.SpanSeconds, 864000u);
        // No seed is given on the line, so this is the default one.
        EXPECT_EQ(schedule.Seed, 1u);
        const MachineSettings& settings = line.Settings;
        // The counts start with what was given by hand: one --disk-full window, one checksum
        // window for the sensor and no swap. The loop adds what was drawn, and the sums must match
        // the lists in the settings.
        size_t windows = 1, spells = 1, swaps = 0;
        for (const DrawnFault& f : schedule.Faults) {
            windows += f.Kind == FaultKind::DiskFull;
            spells += !OnTheDisk(f.Kind);
            // A drawn swap makes two entries, the other disk put in and the first one put back:
            // three swaps give six.
            swaps += f.Kind == FaultKind::Swap ? 2 : 0;
        }
        // Ten days (864000 s) have to yield more than 20 faults, so that the counts below are not
        // equal merely because nothing was drawn.
        EXPECT_GT(schedule.Faults.size(), 20u);
        EXPECT_EQ(settings.Disk.Full.size(), windows);
        // The window given by hand stands first, before the drawn ones; the same holds for the
        // sensor's spells below.
        EXPECT_EQ(settings.Disk.Full[0].From, 10s);
        EXPECT_EQ(settings.Sensor.Spells.size(), spells);
        EXPECT_EQ(settings.Sensor.Spells[0].What, Dht22Spell::Checksum);
        EXPECT_EQ(settings.Disk.Swaps.size(), swaps);
        // Ties swaps to the spare disks both ways: none without the folder, at least one with it.
        EXPECT_EQ(swaps > 0, withSpare);
    }
    std::filesystem::remove_all(spare);
}

// In this form the program follows --run-program instead of standing last, and the line is
// accepted without --keys.
TEST(CommandLine, TakesRunsFormWithItsOwnProgram) {
    CommandLine line;
    std::string refusal;
    EXPECT_EQ(Parse({"--run-program", "build/dos/VLHKOMER.COM", "--until", "5"}, line, refusal), Parsed::Run);
    EXPECT_TRUE(line.FromRun);
    EXPECT_STREQ(Self(line), "run");
    EXPECT_EQ(line.Program, "build/dos/VLHKOMER.COM");
    EXPECT_FALSE(line.KeysGiven);
    // A second program is refused as an unexpected argument, and the hint then names ./run instead
    // of pcsim.
    CommandLine extra;
    EXPECT_EQ(Parse({"--run-program", "P.COM", "other.com"}, extra, refusal), Parsed::Refused);
    EXPECT_EQ(refusal, "The following argument was not expected: other.com (./run --help lists the options)");
}

}  // namespace
