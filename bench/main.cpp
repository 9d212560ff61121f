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

bool FromRun = false;

const char* SelfName() { return FromRun ? "run" : "pcsim"; }

int Usage(const std::string& message) {
    std::cerr << SelfName() << ": " << message << "\n";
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
}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    const Parsed parsed = ParseCommandLine(argc, argv, line, error);
    FromRun = line.FromRun;
    if (parsed == Parsed::Helped) return 0;
    if (parsed == Parsed::Refused) return Usage(error);
    MachineSettings& settings = line.Settings;
    const std::string& program = line.Program;
    const std::string &sentPath = line.SentPath, &snapshots = line.Snapshots, &reportPath = line.ReportPath,
                      &recordPath = line.RecordPath, &stdoutPath = settings.StdoutPath;
    const auto& captureFiles = line.CaptureFiles;
    const bool keysGiven = line.KeysGiven;
    if (!keysGiven && !isatty(STDIN_FILENO)) {
        return Usage("no terminal on standard input for the keyboard: give a key script with --keys");
    }
    if (!keysGiven && !(error = TerminalProblem()).empty()) return Usage(error);
    std::vector<RunFile> inputs = {{"the program", program}};
    for (int i = 0; i < 4; ++i) {
        if (!captureFiles[i].empty()) inputs.push_back({"--sensor COM" + std::to_string(i + 1) + "=capture:", captureFiles[i]});
    }
    const std::vector<RunFile> outputs = {
        {"--report", reportPath}, {"--record", recordPath}, {"--sent", sentPath}, {"--stdout", stdoutPath}};
    if (!(error = CheckRunFiles(inputs, outputs, snapshots)).empty()) return Usage(error);
    for (int i = 0; i < 4; ++i) {
        if (captureFiles[i].empty()) continue;
        auto capture = std::make_shared<Capture>();
        if (!LoadCapture(captureFiles[i], line.CaptureChannel, *capture, error)) return Usage(error);
        settings.Captures[i] = capture;
    }

    std::vector<uint8_t> image;
    if (!ReadProgram(program, image, error)) return Usage(error);

    // One drive, one bench: the folders are held from here to the end, and
    // the kernel lets them go however the bench ends.
    DriveLock driveLock;
    std::vector<fs::path> driveFolders{settings.Drive};
    for (const auto& swap : settings.Disk.Swaps) driveFolders.push_back(swap.Folder);
    for (const fs::path& folder : driveFolders) {
        if (!(error = driveLock.Take(folder)).empty()) return Usage(error);
    }

    Machine machine(settings);
    if (!machine.Load(image, error)) {
        std::cerr << "pcsim: " << program << ": " << error << "\n";
        return ExitCodeBenchFault;
    }

    std::FILE* sent = nullptr;
    if (!sentPath.empty()) {
        sent = std::fopen(sentPath.c_str(), "w");
        if (!sent) return Usage("--sent " + sentPath + ": cannot write it");
        for (auto& sensor : machine.Sensors) {
            if (!sensor) continue;
            sensor->FrameSent = [sent](uint64_t bits) {
                std::fprintf(sent, "%010llX\n", (unsigned long long)bits);
                std::fflush(sent);
            };
        }
    }
    LineRecorder recorder;
    if (!recordPath.empty()) {
        std::vector<int> wired;
        for (int i = 0; i < 4; ++i) {
            if (settings.Ports[i] != 0 && settings.Wirings[i] != Wiring::None) wired.push_back(i);
        }
        std::error_code ignored;
        const bool replaced = fs::exists(recordPath, ignored) && !fs::is_character_file(recordPath, ignored);
        if (!recorder.Open(recordPath, wired, error)) return Usage(error);
        if (replaced) std::cerr << "pcsim: --record " << recordPath << ": the file there is replaced\n";
        machine.Recorder = &recorder;
    }
    bool snapshotsFailed = false;
    machine.OnSnap = [&machine, &snapshots, &snapshotsFailed] {
        ++machine.SnapshotCount;
        if (snapshots.empty()) return;
        char name[16];
        std::snprintf(name, sizeof name, "%03d", machine.SnapshotCount);
        if (!WriteSnapshot(machine.TheBios, snapshots, name)) snapshotsFailed = true;
    };

    machine.StopSignal = &StopSignal;
    CatchStopSignals();
    int code;
    {
        std::unique_ptr<Terminal> terminal;
        if (!keysGiven) {
            terminal = std::make_unique<Terminal>(PortsStatus(settings), ShownFolder(settings.Drive));
            machine.Front = terminal.get();
        }
        code = machine.Run();
    }
    if (!machine.FaultMessage().empty()) {
        std::cerr << "pcsim: " << machine.FaultMessage() << "\n";
    } else if (machine.Script && !machine.Script->UsedUp() && machine.Ending() != RunEnding::TimeLimit) {
        size_t dropped = machine.Script->FinishAfterEnd(machine.OnSnap);
        if (dropped > 0 && machine.Ending() == RunEnding::Signal) {
            std::cerr << "pcsim: stopped by " << SignalName(StopSignal) << " with " << dropped
                      << " key or wait step(s) of the key script not used\n";
        } else if (dropped > 0) {
            std::cerr << "pcsim: the program ended before the key script: " << dropped
                      << " key or wait step(s) not used\n";
        }
    }
    // Every output that could not be written whole is told once, and makes
    // the run's exit code that of a bad use: a run whose figures are lost
    // must not pass for one that went well.
    std::vector<std::string> unwritten;
    if (!(error = machine.StdoutProblem()).empty()) unwritten.push_back(error);
    if (sent && (std::fflush(sent) != 0 || std::ferror(sent) || std::fclose(sent) != 0)) {
        unwritten.push_back("--sent " + sentPath + ": could not write it whole");
    }
    if (machine.Recorder && !recorder.Close(machine.Now(), machine.Uarts, error)) unwritten.push_back(error);
    if (!snapshots.empty() && !WriteSnapshot(machine.TheBios, snapshots, "final")) snapshotsFailed = true;
    if (snapshotsFailed) unwritten.push_back("--snapshots " + snapshots + ": could not write every snapshot whole");
    for (const std::string& what : unwritten) std::cerr << "pcsim: " << what << "\n";
    if (!reportPath.empty()) {
        RunReport report = machine.Report();
        report.Unwritten = unwritten;
        std::ofstream file(reportPath);
        file << ReportJson(report);
        file.close();
        if (!file) {
            std::cerr << "pcsim: --report " << reportPath << ": could not write it whole\n";
            unwritten.push_back(reportPath);
        }
    }
    return unwritten.empty() ? code : ExitCodeUsage;
}
