// The machine's strictness and its DOS behaviour as a program meets it:
// junk where DOS leaves junk, stops with a message naming the address, and
// Ctrl-C acted on where DOS acts on it.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <nlohmann/json.hpp>

#include "bench/report.hpp"
#include "bench_programs.hpp"

using namespace Bench;
using namespace std::chrono_literals;
using BenchTest::Loaded;
using BenchTest::Program;

namespace {

struct Outcome {
    int Exit;
    std::string Fault;
};

// A machine with the program loaded, and the key script when one is given.

Outcome RunProgram(const Program& program, const std::string& script = "") {
    auto machine = Loaded(program, script.c_str());
    int exit = machine->Run();
    return {exit, machine->FaultMessage()};
}

TEST(MachineEnding, IsWrittenInTheReportInItsWords) {
    const struct {
        RunEnding Ending;
        const char* Words;
    } cases[] = {
        {RunEnding::NotEnded, ""},
        {RunEnding::ProgramExit, "program exit"},
        {RunEnding::CriticalAbort, "critical error abort"},
        {RunEnding::TimeLimit, "time limit"},
        {RunEnding::EndOfKeyScript, "end of key script"},
        {RunEnding::Quit, "quit"},
        {RunEnding::Signal, "signal"},
        {RunEnding::Fault, "fault"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EndingWords(c.Ending), c.Words);
        RunReport report;
        report.Ending = c.Ending;
        EXPECT_EQ(nlohmann::json::parse(ReportJson(report))["ending"], c.Words);
    }
}

// The run's settings come behind every older field of the report, so that
// readers of the report find those where they were.
TEST(MachineReport, WritesFractionsInPlainDecimals) {
    RunReport report;
    report.StalledSeconds = 0.00001;
    report.EmulatedSeconds = 120;
    report.SkippedSeconds = 1234567.5;
    report.Unwritten = {"--stdout /dev/full: could not write it whole"};
    const std::string text = ReportJson(report);
    for (const char* line : {"\"stalled_seconds\": 0.00001,", "\"emulated_seconds\": 120.0,",
                             "\"skipped_seconds\": 1234567.5,", "\"margin_one_min\": null,",
                             "\"critical_answers\": {\n    \"ignore\": 0,"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    const auto json = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(json["unwritten_outputs"][0], report.Unwritten[0]);
    // Otherwise laid out as JSON's own two-space form.
    const std::string plain = ReportJson(RunReport{});
    EXPECT_EQ(plain, nlohmann::ordered_json::parse(plain).dump(2) + "\n");
}

TEST(MachineReport, GivesTheSensorTimingBehindTheOlderFields) {
    const struct {
        Dht22Timing Timing;
        const char* Words;
    } cases[] = {{Dht22Timing::Nominal, "nominal"}, {Dht22Timing::Slow, "slow"}};
    for (const auto& c : cases) {
        MachineSettings settings;
        settings.Sensor.Timing = c.Timing;
        Machine machine(settings);
        const auto json = nlohmann::ordered_json::parse(ReportJson(machine.Report()));
        EXPECT_EQ(json["sensor_timing"], c.Words);
        EXPECT_EQ(json.begin().key(), "exit_code");
        std::vector<std::string> keys;
        for (const auto& item : json.items()) keys.push_back(item.key());
        const auto at = [&keys](const char* key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
        EXPECT_LT(at("files_open_at_exit"), at("io_ns"));
        EXPECT_LT(at("bios_tick"), at("sensor_timing"));
        EXPECT_LT(at("sensor_timing"), at("stalls"));
        EXPECT_LT(at("stalls"), at("stalled_seconds"));
        EXPECT_LT(at("stalled_seconds"), at("key_irqs"));
        EXPECT_LT(at("key_irqs"), at("pc"));
        EXPECT_LT(at("pc"), at("typed_keys"));
        EXPECT_EQ(keys.back(), "unwritten_outputs");
        EXPECT_EQ(json["unwritten_outputs"], nlohmann::ordered_json::array());
        EXPECT_EQ(json["key_irqs"], 0);
        EXPECT_EQ(json["typed_keys"], 0);
        EXPECT_EQ(json["pc"], "");
    }
    MachineSettings settings;
    settings.Pc = "p200";
    Machine machine(settings);
    EXPECT_EQ(nlohmann::json::parse(ReportJson(machine.Report()))["pc"], "p200");
}

TEST(MachineEnding, NamesHowTheRunEnded) {
    Program exits;
    exits.Exit(3);
    Program spins;
    spins.Emit({0xEB, 0xFE});  // jmp $
    Program waits;
    waits.Int21(0x0700).Exit(0);  // a key, with the script used up
    Program faults;
    faults.Emit({0xE4, 0x99});  // in al,99h: no such port
    const struct {
        const char* What;
        const Program& Code;
        RunEnding Ending;
    } cases[] = {
        {"exit", exits, RunEnding::ProgramExit},
        {"a loop at the time limit", spins, RunEnding::TimeLimit},
        {"a key read after the script", waits, RunEnding::EndOfKeyScript},
        {"an unsupported port", faults, RunEnding::Fault},
    };
    for (const auto& c : cases) {
        auto machine = Loaded(c.Code, "");
        machine->Run();
        EXPECT_EQ(machine->Ending(), c.Ending) << c.What;
        EXPECT_EQ(machine->Report().Ending, c.Ending) << c.What;
    }
}

TEST(MachineStart, HighWordsOfTheRegistersHoldJunk) {
    struct Case {
        const char* Register;
        std::initializer_list<int> MoveToEax;  // 32-bit move of the register into EAX
    };
    const Case cases[] = {
        {"EAX", {0x90, 0x90, 0x90}},  {"EBX", {0x66, 0x89, 0xD8}}, {"ECX", {0x66, 0x89, 0xC8}},
        {"EDX", {0x66, 0x89, 0xD0}},  {"ESI", {0x66, 0x89, 0xF0}}, {"EDI", {0x66, 0x89, 0xF8}},
        {"EBP", {0x66, 0x89, 0xE8}},  {"ESP", {0x66, 0x89, 0xE0}},
    };
    for (const Case& c : cases) {
        Program p;
        p.Emit(c.MoveToEax).Emit({0x66, 0xC1, 0xE8, 0x10});  // shr eax, 16
        p.Emit({0x08, 0xE0});                                // or al, ah
        p.Emit({0xB4, 0x4C}).Int(0x21);
        EXPECT_NE(RunProgram(p).Exit, 0) << c.Register;
    }
}

TEST(MachineStart, MemoryBehindTheImageHoldsJunkAndTheStackAZeroWord) {
    Program p;
    // Exit code 1 when any of the 16 bytes behind the image is not 0.
    p.Emit({0xBE}).AddressOf("end").MovCx(16).Emit({0x30, 0xC0});  // mov si, end / xor al, al
    p.Label("or").Emit({0x0A, 0x04, 0x46, 0xE2, 0xFB});            // or al,[si] / inc si / loop
    p.Emit({0x84, 0xC0, 0x74, 0x02, 0xB0, 0x01});                  // test / jz / mov al,1
    p.Emit({0x8B, 0x1E, 0xFE, 0xFF, 0x08, 0xD8, 0x08, 0xF8});      // mov bx,[FFFE] / or al,bl / or al,bh
    p.Emit({0xB4, 0x4C}).Int(0x21);
    p.Label("end");
    EXPECT_EQ(RunProgram(p).Exit, 1);
}

TEST(MachineStops, WithAMessageNamingWhatAndWhere) {
    struct Case {
        const char* What;
        Program Code;
        const char* Named;
    };
    Program unsupportedDos;
    unsupportedDos.Int21(0x3000);  // get DOS version: not provided
    Program unsupportedInt;
    unsupportedInt.MovAx(0x0000).Int(0x16);
    Program outside;
    outside.MovAx(0xFFFF).Emit({0x8E, 0xD8});            // mov ds, ax
    outside.Emit({0x67, 0x66, 0x8B, 0x05}).Dword(0x100); // mov eax, [dword 100h]: FFFF:0100 is past 1 MiB
    Program port;
    port.Emit({0xE4, 0x61});  // in al, 61h
    Program pitChannel2;
    pitChannel2.Emit({0xB0, 0xB6, 0xE6, 0x43});  // mov al, B6h / out 43h, al
    Program invalid;
    invalid.Emit({0x0F, 0x0B});  // ud2
    Program hangs;
    hangs.Cli().Emit({0xEB, 0xFE});  // jmp $ with interrupts off
    Program halts;
    halts.Cli().Emit({0xF4});  // hlt with interrupts off
    Program haltsWithTickWaiting;
    haltsWithTickWaiting.Cli().SpinEcx(500'000).Emit({0xF4});  // 62 ms: IRQ 0 waits at the PIC
    const Case cases[] = {
        {"DOS function", unsupportedDos, "INT 21h function 30h, called from 0800:0103"},
        {"BIOS keyboard", unsupportedInt, "INT 16h function 00h, called from 0800:0103"},
        {"outside the megabyte", outside, "outside the emulated megabyte: read of linear address 1000F0h (4 bytes) in the block at 0800:0100"},
        {"unknown port", port, "read of port 0061h at 0800:0100"},
        {"PIT channel 2", pitChannel2, "command B6h to port 0043h at 0800:0102"},
        {"invalid opcode", invalid, "invalid instruction at 0800:0100"},
        {"hlt, interrupts off", halts, "the program halted with interrupts disabled at 0800:0101: a PC would hang here"},
        {"hlt, interrupts off, IRQ 0 waiting", haltsWithTickWaiting,
         "the program halted with interrupts disabled at 0800:010A: a PC would hang here"},
    };
    for (const Case& c : cases) {
        Outcome outcome = RunProgram(c.Code);
        EXPECT_EQ(outcome.Exit, ExitCodeBenchFault) << c.What;
        EXPECT_NE(outcome.Fault.find(c.Named), std::string::npos) << c.What << ": " << outcome.Fault;
    }
    // An endless loop with interrupts off runs to the time limit.
    EXPECT_EQ(RunProgram(hangs).Exit, ExitCodeTimeLimit);
    // A hlt with interrupts on waits for the next tick.
    Program waits;
    waits.Sti().Emit({0xF4}).Exit(7);
    const Outcome woken = RunProgram(waits);
    EXPECT_EQ(woken.Exit, 7) << woken.Fault;
}

// bios_ticks counts the calls of the BIOS's timer handler, past 65,536 and
// past midnight, whatever the program writes to 0040:006C.
TEST(MachineReport, CountsEveryCallOfTheBiosTimerHandler) {
    Program p;
    p.MovAx(0x40).Emit({0x8E, 0xC0});                           // mov es, ax
    p.Emit({0x26, 0xC7, 0x06, 0x6C, 0x00}).Word(0x00A0);        // the tick count 16 ticks before midnight
    p.Emit({0x26, 0xC7, 0x06, 0x6E, 0x00}).Word(0x0018);
    p.Emit({0xB0, 0x36, 0xE6, 0x43, 0xB0, 0x10, 0xE6, 0x40, 0xB0, 0x00, 0xE6, 0x40});  // divisor 16: 74.6 kHz
    p.Sti().SpinEcx(8'000'000).Cli().Exit(0);
    auto machine = BenchTest::Loaded(p, nullptr);
    ASSERT_EQ(machine->Run(), 0) << machine->FaultMessage();
    const RunReport report = machine->Report();
    EXPECT_GT(report.BiosTicks, 65'536u);
    EXPECT_EQ(report.BiosTicks, report.Ticks);
}

TEST(MachineLoad, RefusesWhatIsNotACom) {
    struct Case {
        std::vector<uint8_t> Image;
        const char* Named;
    };
    const Case cases[] = {
        {{'M', 'Z', 0x90, 0x00}, "MZ header"},
        {{'Z', 'M', 0x90, 0x00}, "MZ header"},
        {std::vector<uint8_t>(0xFF01, 0x90), "65281 bytes"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Machine::CheckComImage(c.Image, error));
        EXPECT_NE(error.find(c.Named), std::string::npos) << error;
    }
    std::string error;
    EXPECT_TRUE(Machine::CheckComImage(std::vector<uint8_t>(0xFF00, 0x90), error));
}

// Installs an INT 23h handler that ends the program with code 23, then calls
// the given input function in a loop.
Program BreakProgram(uint16_t ax) {
    Program p;
    p.SetVector(0x23, "break");
    p.Label("again").MovDx(0x00FF).MovAx(ax).Int(0x21);
    p.Emit({0x3C, 0x03, 0x75, 0x05}).Exit(3);  // cmp al,3 / jne over the 5-byte exit: 3 read as a character
    p.Emit({0xEB}).Emit({0});
    p.Bytes.back() = uint8_t(int(p.Labels["again"]) - int(p.Here()));
    p.Label("break").Exit(23);
    return p;
}

TEST(MachineBreak, CtrlCIsActedOnByTheFunctionsThatCheck) {
    struct Case {
        uint16_t Function;
        const char* Script;
        int Exit;
    };
    const Case cases[] = {
        {0x0B00, "Ctrl-C", 23},      // key status checks: INT 23h
        {0x0B00, "Ctrl-Break", 23},
        {0x0800, "Ctrl-C", 23},      // read without echo, checking
        {0x0700, "Ctrl-C", 3},       // 07h gives it as character 3
        {0x0600, "Ctrl-C", 3},       // so does 06h
        {0x0B00, "'x'", ExitCodeTimeLimit},
    };
    for (const Case& c : cases) {
        Outcome outcome = RunProgram(BreakProgram(c.Function), c.Script);
        EXPECT_EQ(outcome.Exit, c.Exit) << std::hex << c.Function << " " << c.Script << " " << outcome.Fault;
    }
}

// Ctrl-Break as a PC's keyboard and DOS give it: the buffer emptied, the
// word 0000h left in it, which function 07h reads as an extended key with
// scan code 0; the break stays pending through reads that do not check and
// ends the program at the first function that does (0Bh here).
TEST(MachineBreak, CtrlBreakReachesAReadThatDoesNotCheckAsAZeroKeyAndStaysPending) {
    Program p;
    p.SetVector(0x23, "break");
    for (int i = 0; i < 3; ++i) p.Int21(0x0700).Emit({0xA2}).AddressOf("read" + std::to_string(i));  // mov [readN],al
    p.Int21(0x0B00).Exit(0);
    p.Label("break").Emit({0xA0}).AddressOf("read2");  // the third key as the exit code
    p.Emit({0xB4, 0x4C}).Int(0x21);
    for (int i = 0; i < 3; ++i) p.Label("read" + std::to_string(i)).Emit({0xEE});
    auto loaded = Loaded(p, "Ctrl-Break 'x'");
    Machine& machine = *loaded;
    EXPECT_EQ(machine.Run(), 'x') << "0, 0, then x; the 0Bh after them acts on the break: " << machine.FaultMessage();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(machine.Pc.Mem.Read8(Linear(Machine::PspSegment, p.Labels.at("read" + std::to_string(i)))), 0) << i;
    }
}

TEST(MachineDivide, DivideErrorsGoThroughTheProgramsVectorEachTime) {
    // The handler counts and skips the 2-byte div; two divisions by zero,
    // then the count is the exit code. A second fault must not become a
    // double fault.
    Program p;
    p.SetVector(0x00, "handler").Emit({0x31, 0xDB});  // xor bx, bx
    p.Emit({0xF7, 0xF3, 0xF7, 0xF3});                 // div bx / div bx
    p.ExitWithByte("count");
    p.Label("handler").Emit({0x2E, 0xFE, 0x06}).AddressOf("count");  // inc byte cs:[count]
    p.Emit({0x55, 0x89, 0xE5, 0x83, 0x46, 0x02, 0x02, 0x5D, 0xCF});    // push bp / mov bp,sp / add [bp+2],2 / pop bp / iret
    p.Label("count").Emit({0});
    Outcome outcome = RunProgram(p);
    EXPECT_EQ(outcome.Exit, 2) << outcome.Fault;
}

TEST(MachineClock, DosDateAndTimeRunFromTheCalendarStart) {
    // Spins, then ends with one byte of function 2Ah's or 2Ch's answer.
    struct Case {
        int Hour, Minute, Second;
        uint32_t SpinMs;
        uint16_t Function;
        uint8_t TakeDl;  // 1: DL, 0: DH
        int Expected;
    };
    const Case cases[] = {
        {12, 0, 0, 0, 0x2C00, 0, 0},       // seconds at the start
        {12, 0, 0, 0, 0x2C00, 1, 3},       // hundredths: the first tick of that second
        {12, 0, 7, 2100, 0x2C00, 0, 9},    // seconds after 2.1 s
        {23, 59, 59, 0, 0x2A00, 1, 22},    // the day
        {23, 59, 59, 1500, 0x2A00, 1, 23}, // past midnight: the BIOS flag moves DOS's date
        {23, 59, 59, 1500, 0x2C00, 0, 0},  // 00:00:00.xx
        {12, 0, 0, 0, 0x2A00, 0, 12},      // the month in DH
    };
    for (const Case& c : cases) {
        Program p;
        p.Sti();
        if (c.SpinMs) p.SpinEcx(c.SpinMs * 8000);
        p.Int21(c.Function).Emit({0x88, uint8_t(c.TakeDl ? 0xD0 : 0xF0)});  // mov al, dl / mov al, dh
        p.Emit({0xB4, 0x4C}).Int(0x21);
        MachineSettings settings = BenchTest::TestSettings(10);
        settings.Hour = c.Hour;
        settings.Minute = c.Minute;
        settings.Second = c.Second;
        EXPECT_EQ(Loaded(p, nullptr, settings)->Run(), c.Expected) << c.Hour << ":" << c.Minute << ":" << c.Second << " +" << c.SpinMs
                                             << " ms, function " << std::hex << c.Function;
    }
}

// A loop that asks DOS for a key and the time, as a pause that any key may
// end does, and waits for the seconds to change three times. Within a tick
// every pass looks the same, and some pass is caught inside a DOS call with
// interrupts off; a jump over idle time must still stop at the next timer
// edge, not run on to the key script's next step 30 s later.
TEST(MachineTime, IdleJumpsStopAtTheNextTimerEdgeWhileTheClockIsPolled) {
    Program p;
    p.Sti().Int21(0x2C00).Emit({0x88, 0xF3});   // mov bl, dh: the seconds
    p.Emit({0xBE, 0x03, 0x00});                 // mov si, 3
    p.Label("next").Int21(0x0B00).Int21(0x2C00);
    p.Emit({0x38, 0xDE, 0x74, 0x00});           // cmp dh, bl / je next
    p.Bytes.back() = uint8_t(int8_t(int(p.Labels["next"]) - int(p.Here())));
    p.Emit({0x88, 0xF3, 0x4E, 0x75, 0x00});     // mov bl, dh / dec si / jnz next
    p.Bytes.back() = uint8_t(int8_t(int(p.Labels["next"]) - int(p.Here())));
    p.Exit(0);

    auto loaded = Loaded(p, "wait:30000 'x'");
    Machine& machine = *loaded;
    EXPECT_EQ(machine.Run(), 0) << machine.FaultMessage();
    EXPECT_GT(machine.Now(), 2000ms);
    EXPECT_LT(machine.Now(), 3100ms);
}

// Instructions are counted a block at a time, each once; a block that
// rewrites its next instruction runs the new one (the storing instruction
// counts twice: once as it starts, once as the emulator runs it again
// alone).
TEST(MachineTime, CountsEachInstructionOnceAsItRuns) {
    struct Case {
        const char* What;
        Program Code;
        uint64_t Instructions;  // the exit call: 4 to the INT 21h in the BIOS stub
        int Exit;
    };
    Program straight;
    for (int i = 0; i < 20; ++i) straight.Nop();
    straight.Exit(0);
    Program loop;
    loop.MovCx(100).Emit({0xE2, 0xFE}).Exit(0);  // mov cx, 100 / loop $
    Program rewrite;
    rewrite.Emit({0xC6, 0x06}).AddressOf("next").Emit({0x90});  // mov byte [next], 90h (nop)
    rewrite.Label("next").Emit({0x40});                           // inc ax, made nop
    rewrite.Emit({0xB4, 0x4C}).Int(0x21);                         // mov ah, 4Ch / int 21h: exit AL
    const Case cases[] = {
        {"20 nops", straight, 20 + 4, 0},
        {"a loop", loop, 1 + 100 + 4, 0},
        {"a block that rewrites itself", rewrite, 2 + 1 + 4, 0},
    };
    for (const Case& c : cases) {
        auto loaded = Loaded(c.Code, nullptr);
        Machine& machine = *loaded;
        EXPECT_EQ(machine.Run(), c.Exit) << c.What << ": " << machine.FaultMessage();
        EXPECT_EQ(machine.Instructions(), c.Instructions) << c.What;
    }
}

TEST(MachineTime, AdvancesWithInstructionsAndPortAccesses) {
    struct Case {
        double Mips;
        uint32_t Passes;    // of a one-instruction loop
        uint16_t PortReads; // of COM1's modem status register
        double Microseconds;
    };
    const Case cases[] = {
        {8, 800'000, 0, 100'000},  // 800 k instructions at 8 MIPS: 0.1 s
        {4, 800'000, 0, 200'000},
        {8, 8, 1000, 1000 + 1000 / 8.0 * 2},  // each read: 1 us and two instructions (in, loop)
        {25, 1000, 0, 40},
    };
    for (const Case& c : cases) {
        Program p;
        p.SpinEcx(c.Passes);
        if (c.PortReads) p.MovDx(0x3FE).MovCx(c.PortReads).Emit({0xEC, 0xE2, 0xFD});  // in al,dx / loop
        p.Exit(0);
        MachineSettings settings = BenchTest::TestSettings(10);
        settings.Mips = c.Mips;
        auto loaded = Loaded(p, nullptr, settings);
        Machine& machine = *loaded;
        ASSERT_EQ(machine.Run(), 0) << machine.FaultMessage();
        // The few instructions around the loops, the exit call and the
        // timer interrupts (about 20 instructions each) come on top.
        double us = DoubleMicroseconds(machine.Now()).count();
        EXPECT_GE(us, c.Microseconds) << c.Mips << " " << c.Passes << " " << c.PortReads;
        EXPECT_LT(us, c.Microseconds + 60) << c.Mips << " " << c.Passes << " " << c.PortReads;
    }
}

TEST(MachineTime, EachPortAccessTakesTheIoTime) {
    struct Case {
        uint32_t IoNs;
        uint16_t PortReads;  // of COM1's modem status register
    };
    const Case cases[] = {{50, 1000}, {450, 300}, {1000, 1000}, {1600, 7}, {10000, 1000}};
    for (const Case& c : cases) {
        Program p;
        p.Emit({0xB0, 0x01, 0xE6, 0x21});  // mov al, 1 / out 21h, al: IRQ 0 masked, no tick comes
        p.MovDx(0x3FE).MovCx(c.PortReads).Emit({0xEC, 0xE2, 0xFD}).Exit(0);  // in al,dx / loop
        MachineSettings settings = BenchTest::TestSettings(10);
        settings.IoNs = c.IoNs;
        auto loaded = Loaded(p, nullptr, settings);
        Machine& machine = *loaded;
        ASSERT_EQ(machine.Run(), 0) << machine.FaultMessage();
        // At 8 MIPS an instruction is 125 ns; the exit call is a service.
        const Picoseconds ports = std::chrono::nanoseconds(c.IoNs) * (c.PortReads + 1);
        EXPECT_EQ(machine.Now(), machine.Instructions() * 125ns + std::chrono::microseconds(Machine::ServiceCostUs) + ports)
            << c.IoNs << " " << c.PortReads;
        EXPECT_EQ(machine.Report().IoNs, c.IoNs);
    }
}

// The BIOS's timer handler with --bios-tick more instructions: each tick
// takes that many more from its delivery to its iret.
TEST(MachineTime, TheBiosTickRunsItsExtraInstructions) {
    auto tickInstructions = [](uint32_t biosTick) {
        Program p;
        p.Sti().SpinEcx(3'000'000).Exit(0);  // 0.375 s at 8 MIPS: six ticks or so
        MachineSettings settings = BenchTest::TestSettings(10);
        settings.BiosTick = biosTick;
        auto loaded = Loaded(p, nullptr, settings);
        Machine& machine = *loaded;
        EXPECT_EQ(machine.Run(), 0) << machine.FaultMessage();
        const RunReport report = machine.Report();
        EXPECT_GE(report.Ticks, 5u) << biosTick;
        EXPECT_EQ(report.BiosTick, biosTick);
        return report.TickInstructionsMedian;
    };
    const uint64_t plain = tickInstructions(0);
    EXPECT_GT(plain, 10u);
    EXPECT_LT(plain, 20u);
    for (uint32_t extra : {1u, 3u, 4u, 5u, 60u, 400u, 65537u, 100'000u}) {
        EXPECT_EQ(tickInstructions(extra), plain + extra) << extra;
    }
}

}  // namespace
