/*
 * Turns the bench's command line into machine settings in stages. The raw words are adjusted and a
 * PC profile is laid under the defaults, CLI11 parses what is left, and the parsed values are then
 * moved into the settings and checked against each other. Simple options write straight into the
 * settings or the CommandLine; those with a type of their own, or whose absence means something,
 * wait in a ParsedValues until the parse is over. The later checks rely on the earlier steps
 * having filled the settings. A refusal comes back as text beside Parsed::Refused, and the
 * CommandLine may then be partly filled.
 */
#include "bench/commandline.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "bench/options.hpp"

namespace Bench {

namespace {
// A sensor's levels last 26 to 80 us: a spread of a millisecond already
// breaks every answer.
constexpr uint64_t MostJitterUs = 1000;

// Recognised only as the first argument, with the program right behind it; ParseCommandLine takes
// both out before CLI11 sees the list.
constexpr const char* RunProgramFlag = "--run-program";
// --random-faults alone is the default mix: the word after it is its rates
// only when it is some (KIND:RATE has a colon, or the word default), so
// that a bare --random-faults before the program does not take the program
// for its rates.
constexpr const char* RandomFaultsFlag = "--random-faults";
// Flag and value in one word, so that CLI11 cannot look for the value in the next argument. It is
// a constant because the argument list keeps only pointers, which must stay valid through the
// parse.
constexpr const char* DefaultRandomFaults = "--random-faults=default";

// Added to refusals about unknown, missing or repeated arguments. A value that a validator turned
// down goes without it, as the validator's text already says what is wanted.
std::string HelpHint(const CommandLine& line) {
    return line.FromRun ? " (./run --help lists the options)" : " (pcsim --help lists the options)";
}

// The value of --pc NAME or --pc=NAME, "" without one.
std::string PcNamed(const std::vector<const char*>& args) {
    // Starts at 1 to pass over the program's own name. The first --pc found decides; a --pc that
    // is the last word has no value and is left for the parse to refuse.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string arg = args[i];
        if (arg == "--pc" && i + 1 < args.size()) return args[i + 1];
        // rfind with position 0 tests for a prefix, and 5 is the length of "--pc=", so --pc=NAME
        // gives NAME.
        if (arg.rfind("--pc=", 0) == 0) return arg.substr(5);
    }
    return "";
}

// Lets a check set the text and leave in a single return statement.
Parsed Refuse(std::string& refusal, const std::string& why) {
    refusal = why;
    return Parsed::Refused;
}

// The arguments CLI11 did not take. When options are among them, those
// alone: a misspelt option moves its value and the program into the list
// (the value is taken for the program, the program is left over), and
// naming them too would hide the one mistake.
std::string NotExpected(const std::vector<std::string>& extras) {
    std::vector<std::string> named;
    for (const std::string& arg : extras) {
        // A lone "-" does not count as an option, hence the length test.
        if (arg.size() > 1 && arg[0] == '-') named.push_back(arg);
    }
    // No option among them: the stray words themselves are the mistake, so all are named.
    if (named.empty()) named = extras;
    std::string list;
    for (const std::string& arg : named) list += (list.empty() ? "" : " ") + arg;
    return std::string(named.size() > 1 ? "The following arguments were not expected: "
                                        : "The following argument was not expected: ") + list;
}

// CLI11's refusals in the words of the others, one line that says what to
// do: "--mips: At Most 1 required but received 2" is an option given twice,
// "--pc: 1 required TEXT:NAME missing" one given no value.
std::string InOwnWords(const CLI::ParseError& error) {
    std::string message = error.what();
    // A refusal is shown as one line, and CLI11's text may hold line breaks.
    std::replace(message.begin(), message.end(), '\n', ' ');
    const size_t colon = message.find(": ");
    // Without a colon the position is npos and the name is the whole message; the test for npos
    // below keeps such a message out of the rewording.
    const std::string name = message.substr(0, colon);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && colon != std::string::npos) {
        const size_t received = message.find("but received ");
        // The phrase has to begin at the first colon, directly after the option's name. From
        // "--mips: At Most 1 required but received 2" the 13 characters of "but received " are
        // skipped, which leaves "--mips: given 2 times; give it once".
        if (message.find(": At Most ") == colon && received != std::string::npos) {
            return name + ": given " + message.substr(received + 13) + " times; give it once";
        }
        // The length is tested first because size() is unsigned: a message shorter than " missing"
        // (8 characters) would make the subtraction wrap round to a huge position.
        if (message.size() > 8 && message.compare(message.size() - 8, 8, " missing") == 0) {
            return name + ": no value after it; give it one";
        }
    }
    // The program is the one option marked as required, and CLI11 puts the missing option's name
    // at the front of its message.
    if (dynamic_cast<const CLI::RequiredError*>(&error) && message.find("program") == 0) {
        return "no program given: name the .COM file to run last";
    }
    // Any other refusal keeps CLI11's wording, now on one line.
    return message;
}

// The help that follows ./run's own usage: the options without a usage
// line of their own.
class OptionsOnly : public CLI::Formatter {
public:
    // An empty usage keeps a second usage line from appearing below the one ./run has printed.
    std::string make_usage(const CLI::App*, std::string) const override { return ""; }
};

// Options that would do nothing in this run: a bad use, refused rather than
// passed over in silence.
std::string CheckUseless(const MachineSettings& settings, const std::string& captureChannel,
                         const std::array<std::string, 4>& captureFiles, const std::vector<KeyStep>& steps,
                         const std::string& snapshots) {
    // One port with a capture file is enough to give --capture-channel something to act on.
    const bool captured = std::any_of(captureFiles.begin(), captureFiles.end(), [](auto& f) { return !f.empty(); });
    if (!captureChannel.empty() && !captured) {
        return "--capture-channel " + captureChannel + ": there is no --sensor COMn=capture:FILE to read it from";
    }
    // Looks at the parsed steps rather than the script's text, so the letters "snap" elsewhere in
    // a script do not matter.
    const bool snaps = std::any_of(steps.begin(), steps.end(), [](const KeyStep& s) { return s.What == KeyStep::Snap; });
    if (snaps && snapshots.empty()) return "--keys: 'snap' writes into --snapshots DIR, which is not given";
    const auto& swaps = settings.Disk.Swaps;
    // Comparing neighbours finds every clash only because TakeParsed has sorted the swaps by time.
    // With fewer than two swaps the loop does not run.
    for (size_t i = 1; i < swaps.size(); ++i) {
        if (swaps[i].At == swaps[i - 1].At) {
            // The times are compared at full precision, but the message shows whole seconds
            // rounded down: two swaps at 12.5 s are reported as 12 s.
            const std::chrono::seconds at = std::chrono::floor<std::chrono::seconds>(swaps[i].At);
            return "--swap-disk: two disks put in at " + std::to_string(at.count()) + " s";
        }
    }
    return "";
}

// The options' values as CLI11 reads them, each of its own type, until the
// parse is over and they go into the settings (TakeParsed); those not given
// are none or empty, and the settings keep their defaults or the PC's.
struct ParsedValues {
    // Kept apart from settings.Ports so that TakeParsed can tell "not given" from a table and
    // leave the default alone.
    std::optional<PortTable> Ports;
    std::vector<SensorWiring> Sensors;
    std::optional<HumidityCourse> Humidity;
    std::optional<TemperatureCourse> Temperature;
    std::optional<SensorFrame> Frame;
    std::optional<SensorTiming> Timing;
    std::optional<SensorFault> Fault;
    std::optional<ClockStart> Clock;
    // The same folder as the help names as default; TakeParsed copies it into the settings whether
    // or not --drive was given.
    std::string Drive = ".";
    std::vector<DiskSchedule::Window> DiskOut, WriteProtected, DiskFull;
    std::vector<DiskSchedule::Swap> Swaps;
    std::vector<Dht22Spell> Spells;
    std::optional<FaultRates> RandomFaults;
    std::string SpareDisks;
    std::vector<StallSeries> Stalls;
    std::optional<OnOff> KeyIrq;
    std::optional<TypistSettings> KeyEvery;
    std::string Pc, Keys;
    // The starting value is not used as a limit: UntilOption's count decides whether Until is read
    // at all.
    double Until = -1;
    // Both point to options that the CLI::App owns, so they may be used only while that object
    // lives. They are set in AddRunOptions, and TakeParsed and TakeRandomFaults ask them whether
    // the option was given.
    CLI::Option *KeysOption = nullptr, *UntilOption = nullptr;
};

// The emulated PC: its speed, port and BIOS times, serial ports.
void AddPcOptions(CLI::App& app, MachineSettings& settings, ParsedValues& v) {
    // The emulated CPU speeds the bench takes: slower than the slowest 8088,
    // faster than any 486; outside them time and idle skipping lose their sense.
    app.add_option("--mips", settings.Mips,
                   "emulated CPU speed, millions of instructions per second, 0.01 to 1000 (default 8)")
        ->check(Within(0.01, 1000, "wants 0.01 to 1000 (millions of instructions a second)"));
    // A port access on a real PC: 0.45 us (a 16-bit ISA card) to 1.6 us (LPC).
    const std::string ioNsWants = "wants " + std::to_string(Machine::FewestIoNs) + " to " +
                                  std::to_string(Machine::MostIoNs) + " whole nanoseconds";
    // Bound straight to the setting: CLI11 leaves the variable untouched when the option is
    // absent, so a value from the PC's profile or the default stays. Both validators carry the
    // same text, so 20 and 100.5 are refused in the same words.
    app.add_option("--io-ns", settings.IoNs,
                   "the time of one I/O port access in nanoseconds, 50 to 10000 (default 1000)")
        ->check(Within(Machine::FewestIoNs, Machine::MostIoNs, ioNsWants))
        ->check(WholeNumber(Machine::MostIoNs, ioNsWants));
    // A real BIOS's INT 8 takes 60 to 400 instructions before its end-of-interrupt.
    app.add_option("--bios-tick", settings.BiosTick,
                   "instructions the BIOS's timer interrupt runs more before its end-of-interrupt, 0 to 100000 "
                   "(default 0)")
        ->check(WholeNumber(Bios::MostTickWork, "wants 0 to 100000 whole instructions"));
    // The validator refuses a bad table during the parse; TakeParsed must apply a good one before
    // it looks at the sensors, which are checked against it.
    app.add_option("--ports", v.Ports, "BIOS serial port table, hex I/O bases, 0 = absent (default 3F8,0,0,0)")
        ->check(ReadsAs<PortTable>("HEX,HEX,HEX,HEX"));
}

// What hangs on the serial ports, and what the modelled sensor does.
void AddSensorOptions(CLI::App& app, CommandLine& line, ParsedValues& v) {
    MachineSettings& settings = line.Settings;
    // No validator: a --sensor is refused after the parse (see SensorWiring).
    app.add_option("--sensor", v.Sensors,
                   "COMn=dht22|open|none|capture:FILE: what is wired to port n (repeatable); capture:FILE "
                   "plays the sensor answers recorded in FILE (any recording libsigrok loads)")
        ->allow_extra_args(false);
    // Goes straight into the CommandLine. CheckUseless refuses it when no port ends up with a
    // capture file.
    app.add_option("--capture-channel", line.CaptureChannel,
                   "the channel of a capture that holds the answers (default: the first logic channel with one)");
    app.add_option("--record", line.RecordPath,
                   "write the modem lines of the wired ports (COMn.RTS, COMn.DTR, COMn.DATA) to this .vcd or .sr file");
    app.add_option("--humidity", v.Humidity,
                   "relative humidity the sensor measures, random, or day:MIN-MAX (a daily course; default 45.6)")
        ->check(ReadsAs<HumidityCourse>("NUMBER|random|day:MIN-MAX"));
    app.add_option("--temperature", v.Temperature,
                   "temperature the sensor measures, random, or day:MIN-MAX (a daily course; default 23.4)")
        ->check(ReadsAs<TemperatureCourse>("NUMBER|random|day:MIN-MAX"));
    app.add_option("--sent", line.SentPath, "file of the frames the sensor sent, 10 hex digits a line");
    app.add_option("--frame", v.Frame,
                   "the exact 5 bytes the sensor sends, e.g. 028C015FEE, or many-ones: random frames of mostly 1 "
                   "bits (each data bit 1 with a chance of 15 in 16) with their checksum, the longest a sensor sends")
        ->check(ReadsAs<SensorFrame>("HEX|many-ones"));
    app.add_option("--jitter", settings.Sensor.JitterUs,
                   "random spread of every sensor level, 0 to 1000 whole microseconds (default 0)")
        ->check(WholeNumber(MostJitterUs, "wants 0 to 1000 whole microseconds"));
    app.add_option("--sensor-timing", v.Timing,
                   "level lengths of the modelled DHT22s (not the captures): nominal (the datasheet's, default) "
                   "or slow (a slow real sensor)")
        ->check(ReadsAs<SensorTiming>("nominal|slow"));
    app.add_option("--fault", v.Fault, "a misbehaving sensor: silent, stuck-low or truncate:N (bits sent)")
        ->check(ReadsAs<SensorFault>("silent|stuck-low|truncate:N|none"));
    // The lower bound of 1 keeps out 0, for which "every N-th answer" has no meaning.
    app.add_option("--fault-every", settings.Sensor.FaultEvery,
                   "the fault spoils only every N-th answer (default 1: all)")
        ->check(Within(1, UINT32_MAX, "wants 1 or more (every N-th answer)"))
        ->check(WholeNumber(UINT32_MAX, "wants 1 or more (every N-th answer)"));
    // A repeatable option is a vector, and CLI11 would let one take several words in a row. With
    // extra arguments off, each use takes one value, and the program that follows is not swallowed
    // as another spell.
    app.add_option("--fault-window", v.Spells,
                   "KIND:FROM-TO: from FROM to TO emulated seconds the sensor's answers fail so: silent, stuck-low "
                   "(it hangs, and stays hung until its supply is cycled), checksum (a bit of each frame flipped) or "
                   "jitter=US (every level spread by US microseconds, 1 to 1000), repeatable")
        ->allow_extra_args(false)
        ->check(ReadsAs<Dht22Spell>("KIND:FROM-TO"));
    // More hangs on this than the sensor: TakeParsed derives the junk and stall seeds from it, and
    // TakeRandomFaults draws its faults with it. Repeating a run therefore needs the same seed.
    app.add_option("--seed", settings.Sensor.Seed, "seed of the random values and jitter, a whole number (default 1)")
        ->check(WholeNumber(UINT64_MAX, "wants a whole number from 0 on"));
}

// The clock and the drive: its folder, space and disks.
void AddDriveOptions(CLI::App& app, MachineSettings& settings, ParsedValues& v) {
    app.add_option("--clock", v.Clock, "emulated calendar start YYYY-MM-DDTHH:MM:SS (default: host local time)")
        ->check(ReadsAs<ClockStart>("YYYY-MM-DDTHH:MM:SS"));
    app.add_option("--drive", v.Drive, "host folder that is the current DOS drive and folder (default .)")
        ->check(Folder());
    app.add_option("--disk-free", settings.DiskFree, "the drive fills up after that many more bytes (0 or more)")
        ->check(WholeNumber(INT64_MAX, "wants a whole number of bytes from 0 on"));
    app.add_option("--disk-out", v.DiskOut,
                   "FROM-TO: emulated seconds in which the drive holds no disk (INT 24h \"not ready\"), repeatable")
        ->allow_extra_args(false)
        ->check(ReadsAs<DiskSchedule::Window>("FROM-TO"));
    app.add_option("--write-protected", v.WriteProtected,
                   "FROM-TO: emulated seconds in which creates and writes raise INT 24h \"write protect\", repeatable")
        ->allow_extra_args(false)
        ->check(ReadsAs<DiskSchedule::Window>("FROM-TO"));
    // May be given in any order of time, since TakeParsed sorts the swaps. Two at the same moment
    // are refused, as are swaps combined with a swap rate in --random-faults.
    app.add_option("--swap-disk", v.Swaps,
                   "SECONDS:DIR: from then on the drive holds the folder DIR as a new disk, repeatable")
        ->allow_extra_args(false)
        ->check(ReadsAs<DiskSchedule::Swap>("SECONDS:DIR"));
    app.add_option("--disk-full", v.DiskFull,
                   "FROM-TO: emulated seconds in which the drive has no free space (a write that would grow a file "
                   "writes nothing); afterwards the space is as before, repeatable")
        ->allow_extra_args(false)
        ->check(ReadsAs<DiskSchedule::Window>("FROM-TO"));
    // The help takes its list from the table of names, so a kind added there shows up here without
    // an edit.
    std::string kinds;
    for (std::string_view kind : FaultKindNames) kinds += (kinds.empty() ? "" : ", ") + std::string(kind);
    // Has a value each time it reaches the parse: ParseCommandLine has already rewritten a bare
    // --random-faults to the form with =default.
    app.add_option("--random-faults", v.RandomFaults,
                   "[=RATES] faults drawn from --seed over the run's --until: RATES is KIND:RATE,... (faults a day, 0 "
                   "to 1000) of " + kinds + "; alone, about four a day (0.5 a day of each kind); printed on "
                   "stderr as the options that give them, and in the report")
        ->check(ReadsAs<FaultRates>("RATES"));
    app.add_option("--spare-disks", v.SpareDisks,
                   "an empty folder in which --random-faults makes the disks that its swaps put in (DISK1, DISK2, "
                   "...: empty, or holding another run's NAMERENO.CSV)")
        ->check(Folder());
}

// Stalls, keys and the PC profile; how long the run is, what it writes.
void AddRunOptions(CLI::App& app, CommandLine& line, ParsedValues& v) {
    MachineSettings& settings = line.Settings;
    // Given at least once, these take the place of the profile's stalls as a whole; they are not
    // added to them.
    app.add_option("--stall", v.Stalls,
                   "PERIOD_MS:US[:JITTER_MS]: the CPU stops for US microseconds every PERIOD_MS milliseconds, "
                   "the clock and the devices go on (an SMI: 10-15 us with a good BIOS, 100-300 us with USB "
                   "legacy keyboard emulation or thermal handling, sometimes milliseconds; once or a few times "
                   "a second); the first stall at a moment from --seed within the first period, each later one "
                   "moved by up to JITTER_MS/2 either way; PERIOD_MS from 1 to 1000000, US below the period, "
                   "JITTER_MS below PERIOD_MS; repeatable")
        ->allow_extra_args(false)
        ->check(ReadsAs<StallSeries>("PERIOD_MS:US[:JITTER_MS]"));
    app.add_option("--key-irq", v.KeyIrq,
                   "on: every key reaches the BIOS as a keyboard's scan codes (a press and a release, Shift or Ctrl "
                   "around them where the key needs one, Alt and the keypad for a character no key has), an IRQ 1 "
                   "each, taken by the bench's BIOS INT 9 handler, which translates them with its tables (60 "
                   "instructions for a press, 35 for a release, 2 INs, 1 OUT; a real BIOS's: about 500 "
                   "instructions with 3 INs and 2 OUTs, 50-100 us on a 386, under 10 us on a Pentium); "
                   "off: keys go straight into the buffer (default off)")
        ->check(ReadsAs<OnOff>("on|off"));
    app.add_option("--key-every", v.KeyEvery,
                   "PERIOD_MS[:JITTER_MS]: a typist presses the Space bar every PERIOD_MS milliseconds and lets "
                   "it go 100 ms later, whatever the program does (with --key-irq on two IRQ 1s a key); the first "
                   "press at a moment from --seed within the first period, each later one moved by up to "
                   "JITTER_MS/2 either way; PERIOD_MS from 200 to 1000000, JITTER_MS from 0 to PERIOD_MS - 200")
        ->check(ReadsAs<TypistSettings>("PERIOD_MS[:JITTER_MS]"));
    std::string pcNames;
    for (const PcProfile& profile : PcProfiles()) pcNames += (pcNames.empty() ? "" : ", ") + profile.Name;
    // The profile itself is applied before the parse, by ParseCommandLine. Here the name is only
    // checked and described, and TakeParsed does not read v.Pc.
    app.add_option("--pc", v.Pc,
                   "a real PC: " + pcNames + " (bench/README.md); sets --mips, --io-ns, --bios-tick, --stall "
                   "and --key-irq on together, each of them given on the command line wins wherever it stands")
        ->check(PcName());
    // The option is kept because its count tells "not given" from a script, a difference that
    // decides where the keyboard comes from.
    v.KeysOption = app.add_option("--keys", v.Keys, "scripted keyboard; without it the keyboard is the terminal");
    app.add_option("--snapshots", line.Snapshots,
                   "folder for screens: NNN.txt, NNN.attr and NNN.cursor of each snap, final.* of the last screen "
                   "(made when its parent folder is there)");
    const std::string longestRun = std::to_string(LongestRunSeconds);
    v.UntilOption = app.add_option("--until", v.Until,
                                       "emulated-time limit in seconds, 0 to " + longestRun +
                                           "; the run then ends with code 124")
        ->check(Within(0, double(LongestRunSeconds),
                       "wants 0 to " + longestRun + " emulated seconds (what the emulated clock holds)"));
    app.add_option("--report", line.ReportPath, "JSON report written at the end");
    app.add_option("--stdout", settings.StdoutPath, "file that receives handle 1, as DOS redirection would");
    // Under ./run the program is already known from argv[2]. Without a positional to receive it, a
    // stray word ends up among the extras and is refused as not expected.
    if (!line.FromRun) app.add_option("program", line.Program, "the .COM program")->required();

}

// One quantity the sensor measures as --humidity or --temperature gives it.
void Measure(const SensorCourse& course, bool& random, bool& day, int& tenths, int& min, int& max) {
    // Sets only what belongs to the chosen kind. A fixed value leaves both flags as they were, so
    // the caller must pass settings in which neither has been set.
    switch (course.What) {
    case SensorCourse::Fixed: tenths = course.Tenths; break;
    case SensorCourse::Random: random = true; break;
    case SensorCourse::Day:
        day = true;
        min = course.Min;
        max = course.Max;
        break;
    }
}

// Whether a port has a DHT22 of the model (not a played capture) for the
// sensor's faults to act on.
bool AModelledSensor(const MachineSettings& settings, const std::array<std::string, 4>& captureFiles) {
    // All three conditions count: the port is in the BIOS table, a DHT22 is wired to it, and no
    // capture file supplies its answers. The wirings and the files must have been taken over
    // before this is asked.
    for (size_t i = 0; i < 4; ++i) {
        if (settings.Ports[i] != 0 && settings.Wirings[i] == Wiring::Dht22 && captureFiles[i].empty()) return true;
    }
    return false;
}

// The faults of --random-faults drawn into the settings, or why they cannot
// be: "" when they are (or when there are none to draw).
std::string TakeRandomFaults(CommandLine& line, ParsedValues& v) {
    // Reads the spells, swaps, drive, seed and time limit from the settings, so TakeParsed must
    // have stored them all before the call.
    MachineSettings& settings = line.Settings;
    const bool modelled = AModelledSensor(settings, line.CaptureFiles);
    // Stands before the return for a run without --random-faults, because --fault-window needs a
    // modelled sensor in either case.
    if (!settings.Sensor.Spells.empty() && !modelled)
        return "--fault-window: no port has a modelled DHT22 (--sensor COMn=dht22) to fail so";
    const bool spare = !v.SpareDisks.empty();
    if (!v.RandomFaults && spare)
        return "--spare-disks " + v.SpareDisks + ": only the swaps of --random-faults put disks in, and it is not given";
    if (!v.RandomFaults) return "";
    // The default mix depends on whether spare disks were given; rates that were written out are
    // taken as they are and must pass the checks below.
    const FaultRates rates = v.RandomFaults->Default ? DefaultFaultRates(spare) : *v.RandomFaults;
    // Rates are faults a day, so without a length of run there is no span to spread them over.
    if (v.UntilOption->count() == 0)
        return "--random-faults: needs --until SECONDS, the length of the run to draw the faults over";
    const bool swaps = rates[FaultKind::Swap] > 0;
    if (swaps && !spare)
        return "--random-faults: swap puts other disks in the drive: give --spare-disks DIR, an empty folder for them";
    // The reverse of the check above: a folder for disks that nothing would put in is refused as
    // useless.
    if (spare && !swaps) return "--spare-disks " + v.SpareDisks + ": no swap of --random-faults puts disks in it";
    if (swaps && !settings.Disk.Swaps.empty())
        return "--random-faults: swap cannot combine with --swap-disk: which disk a swap puts back would be unclear";
    // On an error is_empty answers false, so a folder that cannot be read is refused as well.
    std::error_code ignored;
    if (spare && !std::filesystem::is_empty(v.SpareDisks, ignored))
        return "--spare-disks " + v.SpareDisks + ": not empty; the disks are made afresh in an empty folder";
    // Kinds that act on the disk need no sensor. Any other kind with a rate above 0 does, and the
    // first such kind is named in the refusal.
    for (size_t k = 0; k < FaultKindCount; ++k) {
        if (!OnTheDisk(FaultKind(k)) && rates.PerDay[k] > 0 && !modelled)
            return "--random-faults: " + std::string(FaultKindNames[k]) +
                   " needs a modelled DHT22 on a port (--sensor COMn=dht22), and there is none";
    }
    FaultSchedule schedule;
    schedule.Rates = rates;
    schedule.Seed = settings.Sensor.Seed;
    // Whole seconds, rounded down: a limit of 90.7 s gives a span of 90, so the span does not
    // reach past the end of the run.
    schedule.SpanSeconds = uint64_t(std::chrono::floor<std::chrono::seconds>(settings.Until).count());
    schedule.Places = {v.SpareDisks, settings.Drive};
    schedule.Faults = DrawFaults(rates, schedule.SpanSeconds, schedule.Seed);
    // Puts the drawn faults into the same disk and sensor settings that the options fill. The
    // schedule is then kept in the CommandLine, with its rates, seed and span.
    AddFaults(schedule, settings.Disk, settings.Sensor);
    line.Faults = std::move(schedule);
    return "";
}

// The settings that follow from the options as parsed.
Parsed TakeParsed(CommandLine& line, ParsedValues& v, std::string& refusal) {
    MachineSettings& settings = line.Settings;
    Dht22Settings& sensor = settings.Sensor;
    line.KeysGiven = v.KeysOption->count() > 0;
    // Comes before the sensors, since each of them is checked against this table.
    if (v.Ports) settings.Ports = v.Ports->Bases;
    for (const SensorWiring& wiring : v.Sensors) {
        if (!wiring.Refusal.empty()) return Refuse(refusal, wiring.Refusal);
        // Ports count from 0 here and from 1 for the user. With the table 3F8,0,0,0, COM2 is entry
        // 1, whose base is 0, so --sensor COM2=dht22 is refused.
        if (settings.Ports[wiring.Port] == 0) {
            return Refuse(refusal, "--sensor " + wiring.Given + ": the BIOS table has no COM" +
                                       std::to_string(wiring.Port + 1) + " (--ports gives 0 for it)");
        }
        // Kind and file are written together, so a later --sensor for the same port replaces both
        // and no capture file of an earlier one is left behind.
        settings.Wirings[wiring.Port] = wiring.Kind;
        line.CaptureFiles[wiring.Port] = wiring.CaptureFile;
    }
    if (v.Humidity) {
        Measure(*v.Humidity, sensor.RandomHumidity, sensor.DayHumidity, sensor.HumidityTenths, sensor.HumidityMin,
                sensor.HumidityMax);
    }
    if (v.Temperature) {
        Measure(*v.Temperature, sensor.RandomTemperature, sensor.DayTemperature, sensor.TemperatureTenths,
                sensor.TemperatureMin, sensor.TemperatureMax);
    }
    // The two forms of --frame exclude each other: many-ones leaves UseFrame alone, and exact
    // bytes set it together with the frame.
    if (v.Frame && v.Frame->ManyOnes) {
        sensor.ManyOnes = true;
    } else if (v.Frame) {
        sensor.UseFrame = true;
        sensor.Frame = v.Frame->Bits;
    }
    if (v.Timing) sensor.Timing = v.Timing->Levels;
    if (v.Fault) {
        sensor.Fault = v.Fault->Kind;
        sensor.TruncatedBits = v.Fault->TruncatedBits;
    }
    // Derived from --seed so that one number repeats the run, yet different from it for every
    // seed: seed 1 gives 0x5EEC.
    settings.JunkSeed = sensor.Seed ^ 0x5EED;
    settings.StallSeed = sensor.Seed;
    if (v.Clock) {
        settings.Date = v.Clock->Date;
        settings.Hour = v.Clock->Hour;
        settings.Minute = v.Clock->Minute;
        settings.Second = v.Clock->Second;
    } else {
        // Without --clock the calendar start differs from run to run, even with the same seed.
        SetClockToHostTime(settings);
    }
    settings.Drive = v.Drive;
    // The lists are moved, not copied: from here on they must be read from the settings, not from
    // v.
    settings.Disk.Out = std::move(v.DiskOut);
    settings.Disk.WriteProtected = std::move(v.WriteProtected);
    settings.Disk.Swaps = std::move(v.Swaps);
    // Brings equal times next to each other, which is what CheckUseless relies on. Being stable,
    // it keeps swaps of the same moment in the order given.
    std::stable_sort(settings.Disk.Swaps.begin(), settings.Disk.Swaps.end(),
                     [](const auto& a, const auto& b) { return a.At < b.At; });
    settings.Disk.Full = std::move(v.DiskFull);
    sensor.Spells = std::move(v.Spells);
    if (!v.Stalls.empty()) settings.Stalls = std::move(v.Stalls);  // they replace the profile's
    if (v.KeyIrq) settings.KeyIrq = v.KeyIrq->On;
    if (v.KeyEvery) settings.Typing = *v.KeyEvery;
    std::string error;
    // Without --keys, settings.Keys stays without a value, which is different from a script with
    // no steps.
    if (line.KeysGiven) {
        std::vector<KeyStep> steps;
        if (!ParseKeyScript(v.Keys, steps, error)) return Refuse(refusal, error);
        settings.Keys = steps;
    }
    // Must precede TakeRandomFaults, which takes the span of its faults from settings.Until.
    if (v.UntilOption->count() > 0) settings.Until = WholePicoseconds(DoubleSeconds(v.Until));
    // An empty string means success. The assignment inside the condition keeps the reason at hand
    // for the refusal.
    if (!(error = TakeRandomFaults(line, v)).empty()) return Refuse(refusal, error);
    // Comes last because it compares settings that the steps above fill in. Absent keys are passed
    // as an empty list, which holds no snap.
    if (!(error = CheckUseless(settings, line.CaptureChannel, line.CaptureFiles, settings.Keys.value_or(std::vector<KeyStep>{}), line.Snapshots)).empty()) {
        return Refuse(refusal, error);
    }
    return Parsed::Run;
}
}  // namespace


const char* Self(const CommandLine& line) { return line.FromRun ? "run" : "pcsim"; }

Parsed ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& refusal) {
    // A copy of the pointers, since words are removed and replaced below while argv stays as it
    // was.
    std::vector<const char*> args(argv, argv + argc);
    if (argc > 2 && std::string(argv[1]) == RunProgramFlag) {
        line.FromRun = true;
        line.Program = argv[2];
        // Removes the flag and the program and keeps args[0]: "pcsim --run-program A.COM --mips 4"
        // becomes "pcsim --mips 4".
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    // Runs before the parse because CLI11 would take the next word as the value, whatever it is. A
    // --random-faults=RATES in one word does not equal the flag and is passed over.
    for (size_t i = 1; i < args.size(); ++i) {
        if (std::string(args[i]) != RandomFaultsFlag) continue;
        const std::string next = i + 1 < args.size() ? args[i + 1] : "";
        // "swap:1" is taken for rates; "A.COM" has no colon, and "--swap-disk=9:B" has one but
        // begins with a dash, so neither is. Finding the colon first also ensures that next[0] is
        // not read from an empty word.
        const bool given =
            (next.find(':') != std::string::npos && next[0] != '-') || CLI::detail::to_lower(next) == "default";
        if (!given) args[i] = DefaultRandomFaults;
    }
    CLI::App app{line.FromRun ? "" : "pcsim: runs a DOS .COM program on an emulated PC with a DHT22 on a serial port",
                 line.FromRun ? "./run" : "pcsim"};
    if (line.FromRun) app.formatter(std::make_shared<OptionsOnly>());
    // A PC's profile gives the defaults of the options it sets, so that
    // each of them given on the command line wins wherever it stands: the
    // name is looked for before the parse (which refuses one it does not
    // know).
    if (const PcProfile* profile = FindPc(PcNamed(args))) UsePc(*profile, line.Settings);
    // CLI11 writes into this object during the parse, so it must outlive that call. TakeParsed
    // then empties parts of it.
    ParsedValues values;
    AddPcOptions(app, line.Settings, values);
    AddSensorOptions(app, line, values);
    AddDriveOptions(app, line.Settings, values);
    AddRunOptions(app, line, values);
    try {
        // The handlers below go from the special to the general: all these exceptions derive from
        // ParseError, and its handler would catch the others if it stood first.
        app.parse(int(args.size()), args.data());
    } catch (const CLI::CallForHelp& e) {
        // For a call for help, exit prints the help text; its return value is not needed, as
        // Helped tells the caller.
        app.exit(e);
        return Parsed::Helped;
    } catch (const CLI::ValidationError& e) {
        return Refuse(refusal, e.what());
    } catch (const CLI::ExtrasError&) {
        return Refuse(refusal, NotExpected(app.remaining()) + HelpHint(line));
    } catch (const CLI::ParseError& e) {
        return Refuse(refusal, InOwnWords(e) + HelpHint(line));
    }
    // Called while app still exists, because the options it asks for their counts belong to app.
    return TakeParsed(line, values, refusal);
}

}  // namespace Bench
