// pcsim: runs a DOS .COM program on the emulated PC of the bench.
#include <CLI/CLI.hpp>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "bench/capture.hpp"
#include "bench/commandline.hpp"
#include "bench/drivelock.hpp"
#include "bench/machine.hpp"
#include "bench/options.hpp"
#include "bench/outputs.hpp"
#include "bench/recorder.hpp"
#include "bench/report.hpp"
#include "bench/screenfile.hpp"
#include "bench/status.hpp"
#include "bench/terminal.hpp"

using namespace Bench;

namespace {
constexpr int ExitCodeUsage = 2;

// Set by the handler of a signal that asks the bench to stop: the run then
// ends as on F12 and its report and recording are written whole.
volatile std::sig_atomic_t StopSignal = 0;

void StopOnSignal(int signal) { StopSignal = signal; }

const char* SignalName(int signal) {
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "SIGINT";
    }
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = StopOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}
namespace fs = std::filesystem;

int Usage(const CommandLine& line, const std::string& message) {
    std::cerr << Self(line) << ": " << message << "\n";
    return ExitCodeUsage;
}

// The program's bytes, or a reason why there are none: a folder or any other
// thing that is no file is refused before it is read.
bool ReadProgram(const std::string& path, std::vector<uint8_t>& image, std::string& error) {
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored)) {
        error = path + (fs::exists(path, ignored) ? ": not a file" : ": no such file");
        return false;
    }
    // Far more than a .COM can be is read only as far as the load's own
    // check needs to refuse it.
    constexpr uintmax_t Enough = 1 << 20;
    const uintmax_t size = std::min(fs::file_size(path, ignored), Enough);
    image.resize(size);
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(image.data()), std::streamsize(size))) {
        error = path + ": cannot read it";
        return false;
    }
    return true;
}
// What refuses a run before it starts, beyond its command line: the
// terminal it would draw on, the files it would read and write.
std::string CheckBeforeRun(const CommandLine& line) {
    if (!line.KeysGiven && !isatty(STDIN_FILENO)) {
        return "no terminal on standard input for the keyboard: give a key script with --keys";
    }
    std::string error;
    if (!line.KeysGiven && !(error = TerminalProblem()).empty()) return error;
    std::vector<RunFile> inputs = {{"the program", line.Program}};
    for (int i = 0; i < 4; ++i) {
        if (line.CaptureFiles[i].empty()) continue;
        inputs.push_back({"--sensor COM" + std::to_string(i + 1) + "=capture:", line.CaptureFiles[i]});
    }
    const std::vector<RunFile> outputs = {{"--report", line.ReportPath},
                                          {"--record", line.RecordPath},
                                          {"--sent", line.SentPath},
                                          {"--stdout", line.Settings.StdoutPath}};
    return CheckRunFiles(inputs, outputs, line.Snapshots);
}

bool LoadCaptures(CommandLine& line, std::string& error) {
    for (int i = 0; i < 4; ++i) {
        if (line.CaptureFiles[i].empty()) continue;
        auto capture = std::make_shared<Capture>();
        if (!LoadCapture(line.CaptureFiles[i], line.CaptureChannel, *capture, error)) return false;
        line.Settings.Captures[i] = capture;
    }
    return true;
}

// One drive, one bench: the folders are held from here to the end, and the
// kernel lets them go however the bench ends.
std::string TakeDrives(DriveLock& lock, const MachineSettings& settings) {
    std::vector<fs::path> folders{settings.Drive};
    for (const auto& swap : settings.Disk.Swaps) folders.push_back(swap.Folder);
    for (const fs::path& folder : folders) {
        if (std::string error = lock.Take(folder); !error.empty()) return error;
    }
    return "";
}

// The files a run writes as it goes.
struct RunOutputs {
    std::FILE* Sent = nullptr;
    LineRecorder Recorder;
    bool SnapshotsFailed = false;
};

bool OpenSent(const std::string& path, Machine& machine, RunOutputs& outputs, std::string& error) {
    if (path.empty()) return true;
    std::FILE* sent = outputs.Sent = std::fopen(path.c_str(), "w");
    if (!sent) {
        error = "--sent " + path + ": cannot write it";
        return false;
    }
    for (auto& sensor : machine.Sensors) {
        if (!sensor) continue;
        sensor->FrameSent = [sent](uint64_t bits) {
            std::fprintf(sent, "%010llX\n", (unsigned long long)bits);
            std::fflush(sent);
        };
    }
    return true;
}

bool OpenRecording(const std::string& path, Machine& machine, RunOutputs& outputs, std::string& error) {
    if (path.empty()) return true;
    std::vector<int> wired;
    for (int i = 0; i < 4; ++i) {
        if (machine.Settings.Ports[i] != 0 && machine.Settings.Wirings[i] != Wiring::None) wired.push_back(i);
    }
    std::error_code ignored;
    const bool replaced = fs::exists(path, ignored) && !fs::is_character_file(path, ignored);
    if (!outputs.Recorder.Open(path, wired, error)) return false;
    if (replaced) std::cerr << "pcsim: --record " << path << ": the file there is replaced\n";
    machine.Pc.Watcher = &outputs.Recorder;
    return true;
}

void TakeSnapshots(const std::string& folder, Machine& machine, RunOutputs& outputs) {
    machine.OnSnap = [&machine, &folder, &outputs] {
        ++machine.SnapshotCount;
        if (folder.empty()) return;
        char name[16];
        std::snprintf(name, sizeof name, "%03d", machine.SnapshotCount);
        if (!WriteSnapshot(machine.Pc.TheBios, folder, name)) outputs.SnapshotsFailed = true;
    };
}

// The run, in the terminal when no key script stands for the keyboard.
int RunMachine(Machine& machine, const CommandLine& line) {
    machine.StopSignal = &StopSignal;
    CatchStopSignals();
    std::unique_ptr<Terminal> terminal;
    if (!line.KeysGiven) {
        terminal = std::make_unique<Terminal>(PortsStatus(line.Settings), ShownFolder(line.Settings.Drive));
        machine.Front = terminal.get();
    }
    const int code = machine.Run();
    machine.Front = nullptr;
    return code;
}

// Why the run ended, where the program did not say it itself.
void SayHowItEnded(Machine& machine) {
    if (!machine.FaultMessage().empty()) {
        std::cerr << "pcsim: " << machine.FaultMessage() << "\n";
        return;
    }
    if (!machine.Script || machine.Script->UsedUp() || machine.Ending() == RunEnding::TimeLimit) return;
    const size_t dropped = machine.Script->FinishAfterEnd(machine.OnSnap);
    if (dropped > 0 && machine.Ending() == RunEnding::Signal) {
        std::cerr << "pcsim: stopped by " << SignalName(StopSignal) << " with " << dropped
                  << " key or wait step(s) of the key script not used\n";
    } else if (dropped > 0) {
        std::cerr << "pcsim: the program ended before the key script: " << dropped
                  << " key or wait step(s) not used\n";
    }
}

// Every output that could not be written whole is told once, and makes the
// run's exit code that of a bad use: a run whose figures are lost must not
// pass for one that went well. Gives the bench's exit code.
int CloseOutputs(const CommandLine& line, Machine& machine, RunOutputs& outputs, int code) {
    std::vector<std::string> unwritten;
    std::string error;
    if (!(error = machine.StdoutProblem()).empty()) unwritten.push_back(error);
    std::FILE* sent = outputs.Sent;
    if (sent && (std::fflush(sent) != 0 || std::ferror(sent) || std::fclose(sent) != 0)) {
        unwritten.push_back("--sent " + line.SentPath + ": could not write it whole");
    }
    if (machine.Pc.Watcher && !outputs.Recorder.Close(machine.Now(), machine.Pc.Uarts, error)) unwritten.push_back(error);
    if (!line.Snapshots.empty() && !WriteSnapshot(machine.Pc.TheBios, line.Snapshots, SnapshotFile::Final)) {
        outputs.SnapshotsFailed = true;
    }
    if (outputs.SnapshotsFailed) {
        unwritten.push_back("--snapshots " + line.Snapshots + ": could not write every snapshot whole");
    }
    for (const std::string& what : unwritten) std::cerr << "pcsim: " << what << "\n";
    if (!line.ReportPath.empty()) {
        RunReport report = machine.Report();
        report.Unwritten = unwritten;
        std::ofstream file(line.ReportPath);
        file << ReportJson(report, line.Faults ? &*line.Faults : nullptr);
        file.close();
        if (!file) {
            std::cerr << "pcsim: --report " << line.ReportPath << ": could not write it whole\n";
            return ExitCodeUsage;
        }
    }
    return unwritten.empty() ? code : ExitCodeUsage;
}
}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    const Parsed parsed = ParseCommandLine(argc, argv, line, error);
    if (parsed == Parsed::Helped) return 0;
    if (parsed == Parsed::Refused) return Usage(line, error);
    if (!(error = CheckBeforeRun(line)).empty()) return Usage(line, error);
    if (!LoadCaptures(line, error)) return Usage(line, error);
    std::vector<uint8_t> image;
    if (!ReadProgram(line.Program, image, error)) return Usage(line, error);
    if (line.Faults) {
        const MachineSettings& settings = line.Settings;
        const uint32_t second = uint32_t(settings.Hour * 3600 + settings.Minute * 60 + settings.Second);
        for (const std::string& text : ScheduleLines(*line.Faults, settings.Date, second)) {
            std::cerr << Self(line) << ": " << text << "\n";
        }
        if (!(error = MakeSpareDisks(*line.Faults, settings.Date)).empty()) return Usage(line, error);
    }
    DriveLock driveLock;
    if (!(error = TakeDrives(driveLock, line.Settings)).empty()) return Usage(line, error);

    Machine machine(line.Settings);
    if (!machine.Load(image, error)) {
        std::cerr << "pcsim: " << line.Program << ": " << error << "\n";
        return ExitCodeBenchFault;
    }
    RunOutputs outputs;
    if (!OpenSent(line.SentPath, machine, outputs, error) || !OpenRecording(line.RecordPath, machine, outputs, error)) {
        return Usage(line, error);
    }
    TakeSnapshots(line.Snapshots, machine, outputs);
    const int code = RunMachine(machine, line);
    SayHowItEnded(machine);
    return CloseOutputs(line, machine, outputs, code);
}
