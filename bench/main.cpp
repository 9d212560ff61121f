// pcsim: runs a DOS .COM program on the emulated PC of the bench.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "bench/capture.hpp"
#include "bench/machine.hpp"
#include "bench/options.hpp"
#include "bench/recorder.hpp"
#include "bench/screenfile.hpp"
#include "bench/terminal.hpp"

using namespace Bench;

namespace {
constexpr int ExitCodeUsage = 2;
// The emulated CPU speeds the bench takes: slower than the slowest 8088,
// faster than any 486; outside them time and idle skipping lose their sense.
constexpr double SlowestMips = 0.01, FastestMips = 1000;

int Usage(const std::string& message) {
    std::cerr << "pcsim: " << message << "\n";
    return ExitCodeUsage;
}

// An empty text when the value is one the bench can run with.
std::string CheckNumbers(double mips, bool untilGiven, double until, bool diskFreeGiven, int64_t diskFree) {
    if (!std::isfinite(mips) || mips < SlowestMips || mips > FastestMips) {
        return "--mips wants " + std::to_string(SlowestMips).substr(0, 4) + " to " +
               std::to_string(int(FastestMips)) + " (millions of instructions a second)";
    }
    if (untilGiven && (!std::isfinite(until) || until < 0 || until > double(LongestRunSeconds))) {
        return "--until wants 0 to " + std::to_string(LongestRunSeconds) +
               " emulated seconds (what the emulated clock holds)";
    }
    if (diskFreeGiven && diskFree < 0) return "--disk-free wants 0 or more bytes";
    return "";
}

// The sensor measures 0-100 %RH and -40-80 degrees C; a fixed value beyond
// that it cannot send.
std::string CheckMeasurable(const Dht22Settings& model) {
    if (!model.RandomHumidity && !model.DayHumidity && (model.HumidityTenths < 0 || model.HumidityTenths > 1000))
        return "--humidity wants 0.0 to 100.0 (%RH, what the sensor measures), random or day:MIN-MAX";
    if (!model.RandomTemperature && !model.DayTemperature &&
        (model.TemperatureTenths < -400 || model.TemperatureTenths > 800))
        return "--temperature wants -40.0 to 80.0 (degrees C, what the sensor measures), random or day:MIN-MAX";
    return "";
}

// The output paths are tried before the run, so that a run never ends with
// its figures lost: the report's file is made, the snapshot folder made when
// its parent folder exists (never a whole missing path).
std::string CheckOutputs(const std::string& reportPath, const std::string& snapshots) {
    if (!reportPath.empty() && !std::ofstream(reportPath)) return "--report " + reportPath + ": cannot write it";
    if (snapshots.empty()) return "";
    std::error_code ignored;
    std::filesystem::create_directory(snapshots, ignored);
    if (!std::filesystem::is_directory(snapshots, ignored)) return "--snapshots " + snapshots + ": cannot make that folder";
    return "";
}
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"pcsim: runs a DOS .COM program on an emulated PC with a DHT22 on a serial port"};
    MachineSettings settings;
    std::string fault = "none";
    std::string program, ports = "3F8,0,0,0", humidity = "45.6", temperature = "23.4", frame, clock, keys;
    std::string sentPath, snapshots, reportPath, stdoutPath, drive = ".", captureChannel, recordPath;
    std::array<std::string, 4> captureFiles;
    std::vector<std::string> sensors, diskOut, writeProtected, swaps;
    double mips = 8, until = -1;
    int64_t diskFree = -1;
    uint32_t jitter = 0, faultEvery = 1;
    uint64_t seed = 1;
    bool keysGiven = false;

    app.add_option("--mips", mips, "emulated CPU speed, millions of instructions per second (default 8)")
        ->check(CLI::PositiveNumber);
    app.add_option("--ports", ports, "BIOS serial port table, hex I/O bases, 0 = absent (default 3F8,0,0,0)");
    app.add_option("--sensor", sensors,
                   "COMn=dht22|open|none|capture:FILE: what is wired to port n (repeatable); capture:FILE "
                   "plays the sensor answers recorded in FILE (any recording libsigrok loads)")
        ->allow_extra_args(false);
    app.add_option("--capture-channel", captureChannel,
                   "the channel of a capture that holds the answers (default: the first logic channel with one)");
    app.add_option("--record", recordPath,
                   "write the modem lines of the wired ports (COMn.RTS, COMn.DTR, COMn.DATA) to this .vcd or .sr file");
    app.add_option("--humidity", humidity, "relative humidity the sensor measures, random, or day:MIN-MAX (a daily course; default 45.6)");
    app.add_option("--temperature", temperature, "temperature the sensor measures, random, or day:MIN-MAX (a daily course; default 23.4)");
    app.add_option("--sent", sentPath, "file of the frames the sensor sent, 10 hex digits a line");
    app.add_option("--frame", frame, "the exact 5 bytes the sensor sends, e.g. 028C015FEE");
    app.add_option("--jitter", jitter, "random spread of every sensor level, in microseconds (default 0)");
    app.add_option("--fault", fault, "a misbehaving sensor: silent, stuck-low or truncate:N (bits sent)");
    app.add_option("--fault-every", faultEvery, "the fault spoils only every N-th answer (default 1: all)")
        ->check(CLI::PositiveNumber);
    app.add_option("--seed", seed, "seed of the random values and jitter (default 1)");
    app.add_option("--clock", clock, "emulated calendar start YYYY-MM-DDTHH:MM:SS (default: host local time)");
    app.add_option("--drive", drive, "host folder that is the current DOS drive and folder (default .)");
    auto* diskFreeOption = app.add_option("--disk-free", diskFree, "the drive fills up after that many more bytes");
    app.add_option("--disk-out", diskOut,
                   "FROM-TO: emulated seconds in which the drive holds no disk (INT 24h \"not ready\"), repeatable")
        ->allow_extra_args(false);
    app.add_option("--write-protected", writeProtected,
                   "FROM-TO: emulated seconds in which creates and writes raise INT 24h \"write protect\", repeatable")
        ->allow_extra_args(false);
    app.add_option("--swap-disk", swaps,
                   "SECONDS:DIR: from then on the drive holds the folder DIR as a new disk, repeatable")
        ->allow_extra_args(false);
    auto* keysOption = app.add_option("--keys", keys, "scripted keyboard; without it the keyboard is the terminal");
    app.add_option("--snapshots", snapshots, "folder for screens: NNN.txt, NNN.attr, final.*");
    auto* untilOption = app.add_option("--until", until, "emulated-time limit in seconds; the run then ends with code 124");
    app.add_option("--report", reportPath, "JSON report written at the end");
    app.add_option("--stdout", stdoutPath, "file that receives handle 1, as DOS redirection would");
    app.add_option("program", program, "the .COM program")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return ExitCodeUsage;
    }
    keysGiven = keysOption->count() > 0;

    std::string error = CheckNumbers(mips, untilOption->count() > 0, until, diskFreeOption->count() > 0, diskFree);
    if (!error.empty()) return Usage(error);
    if (!keysGiven && !isatty(STDIN_FILENO)) {
        return Usage("no terminal on standard input for the keyboard: give a key script with --keys");
    }
    settings.Mips = mips;
    if (!ParsePorts(ports, settings.Ports, error)) return Usage(error);
    for (const std::string& sensor : sensors) {
        if (!ParseSensor(sensor, settings.Wirings, captureFiles, error)) return Usage(error);
    }
    for (int i = 0; i < 4; ++i) {
        if (captureFiles[i].empty()) continue;
        auto capture = std::make_shared<Capture>();
        if (!LoadCapture(captureFiles[i], captureChannel, *capture, error)) return Usage(error);
        settings.Captures[i] = capture;
    }
    Dht22Settings& model = settings.Sensor;
    // The ranges the sensor measures: 0-100 %RH, -40-80 degrees C.
    if (!ParseDayRange(humidity, 0, 1000, model.DayHumidity, model.HumidityMin, model.HumidityMax, error))
        return Usage("--humidity: " + error);
    if (!ParseDayRange(temperature, -400, 800, model.DayTemperature, model.TemperatureMin, model.TemperatureMax, error))
        return Usage("--temperature: " + error);
    if (!model.DayHumidity && !ParseTenths(humidity, model.HumidityTenths, model.RandomHumidity, error))
        return Usage("--humidity: " + error);
    if (!model.DayTemperature && !ParseTenths(temperature, model.TemperatureTenths, model.RandomTemperature, error))
        return Usage("--temperature: " + error);
    if (!(error = CheckMeasurable(model)).empty()) return Usage(error);
    if (!frame.empty()) {
        if (!ParseFrame(frame, settings.Sensor.Frame, error)) return Usage(error);
        settings.Sensor.UseFrame = true;
    }
    if (!ParseFault(fault, settings.Sensor, error)) return Usage(error);
    settings.Sensor.FaultEvery = faultEvery;
    settings.Sensor.JitterUs = jitter;
    settings.Sensor.Seed = seed;
    settings.JunkSeed = seed ^ 0x5EED;
    if (clock.empty()) SetClockToHostTime(settings);
    else if (!ParseClock(clock, settings, error)) return Usage(error);
    if (std::error_code ignored; !std::filesystem::is_directory(drive, ignored)) {
        return Usage("--drive: '" + drive + "' is not a folder");
    }
    settings.Drive = drive;
    settings.DiskFree = diskFree;
    for (const std::string& text : diskOut) {
        DiskSchedule::Window window;
        if (!ParseWindow(text, window, error)) return Usage("--disk-out " + error);
        settings.Disk.Out.push_back(window);
    }
    for (const std::string& text : writeProtected) {
        DiskSchedule::Window window;
        if (!ParseWindow(text, window, error)) return Usage("--write-protected " + error);
        settings.Disk.WriteProtected.push_back(window);
    }
    for (const std::string& text : swaps) {
        DiskSchedule::Swap swap;
        if (!ParseSwap(text, swap, error)) return Usage("--swap-disk " + error);
        settings.Disk.Swaps.push_back(swap);
    }
    std::stable_sort(settings.Disk.Swaps.begin(), settings.Disk.Swaps.end(),
                     [](const auto& a, const auto& b) { return a.At < b.At; });
    if (keysGiven) {
        std::vector<KeyStep> steps;
        if (!ParseKeyScript(keys, steps, error)) return Usage(error);
        settings.Keys = steps;
    }
    if (untilOption->count() > 0) settings.Until = Picoseconds(until * double(PsPerSecond));
    if (!(error = CheckOutputs(reportPath, snapshots)).empty()) return Usage(error);
    settings.StdoutPath = stdoutPath;

    std::ifstream file(program, std::ios::binary);
    if (!file) {
        std::cerr << "pcsim: cannot read " << program << "\n";
        return ExitCodeBenchFault;
    }
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    Machine machine(settings);
    if (!machine.Load(image, error)) {
        std::cerr << "pcsim: " << program << ": " << error << "\n";
        return ExitCodeBenchFault;
    }

    std::FILE* sent = nullptr;
    if (!sentPath.empty()) {
        sent = std::fopen(sentPath.c_str(), "w");
        if (!sent) {
            std::cerr << "pcsim: cannot write " << sentPath << "\n";
            return ExitCodeBenchFault;
        }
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
        if (!recorder.Open(recordPath, wired, error)) return Usage(error);
        machine.Recorder = &recorder;
    }
    machine.OnSnap = [&machine, &snapshots] {
        ++machine.SnapshotCount;
        if (snapshots.empty()) return;
        char name[16];
        std::snprintf(name, sizeof name, "%03d", machine.SnapshotCount);
        if (!WriteSnapshot(machine.TheBios, snapshots, name)) std::cerr << "pcsim: cannot write snapshots in " << snapshots << "\n";
    };

    int code;
    {
        std::unique_ptr<Terminal> terminal;
        if (!keysGiven) {
            terminal = std::make_unique<Terminal>(PortsStatus(settings));
            machine.Front = terminal.get();
        }
        code = machine.Run();
    }
    if (!machine.FaultMessage().empty()) {
        std::cerr << "pcsim: " << machine.FaultMessage() << "\n";
    } else if (machine.Script && !machine.Script->UsedUp() && machine.Ending() != RunEnding::TimeLimit) {
        size_t dropped = machine.Script->FinishAfterEnd(machine.OnSnap);
        if (dropped > 0) {
            std::cerr << "pcsim: the program ended before the key script: " << dropped
                      << " key or wait step(s) not used\n";
        }
    }
    if (machine.Recorder && !recorder.Close(machine.Now(), machine.Uarts, error)) std::cerr << "pcsim: " << error << "\n";
    if (!snapshots.empty() && !WriteSnapshot(machine.TheBios, snapshots, "final")) {
        std::cerr << "pcsim: cannot write snapshots in " << snapshots << "\n";
    }
    if (!reportPath.empty()) {
        std::ofstream report(reportPath);
        report << ReportJson(machine.Report());
        if (!report) std::cerr << "pcsim: cannot write " << reportPath << "\n";
    }
    if (sent) std::fclose(sent);
    return code;
}
