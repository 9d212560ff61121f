// pcsim's command line read into a run's settings, or refused with one line
// that says what is wrong and what to do. The options and their help are
// here; each value's type, and what its text means, are options.hpp's.
//
// ./run starts the bench as "pcsim --run-program PROGRAM OPTION...": the
// program is then ./run's own, so the usage and the refusals speak of
// ./run, its --help lists the options alone (./run prints its own usage
// before them), and an argument that is no option's is a bad use.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "bench/faults.hpp"
#include "bench/machine.hpp"

namespace Bench {

struct CommandLine {
    bool FromRun = false;  // started by ./run
    std::string Program;
    MachineSettings Settings;  // the recordings of captures not loaded yet
    std::array<std::string, 4> CaptureFiles;  // --sensor COMn=capture:FILE, "" for the others
    std::string CaptureChannel, SentPath, Snapshots, ReportPath, RecordPath;
    bool KeysGiven = false;  // --keys: a scripted keyboard, not the terminal
    // --random-faults: the faults drawn, in the settings already; its spare
    // disks are made before the run.
    std::optional<FaultSchedule> Faults;
};

enum class Parsed {
    Run,      // the settings are whole
    Helped,   // --help was printed: the bench ends with 0
    Refused,  // a bad use: the refusal says why
};

// Reads ARGV into LINE; a refusal comes without the "pcsim: " or "run: "
// that goes before it (Self).
Parsed ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& refusal);

// "pcsim", or "run" when ./run started the bench.
const char* Self(const CommandLine& line);

}  // namespace Bench
