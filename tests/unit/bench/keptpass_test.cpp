// An idle loop's pass done without running it: a run gives every figure
// it gives with every pass run, whatever the loop reads (a key status that
// does not change, a count the tick handler moves, DOS's clock), and the
// passes are kept where the loop reads nothing that changed. The small CPU
// likewise: a run with plain blocks on it gives every figure of a run with
// every block in the emulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench_programs.hpp"

namespace {

using namespace Bench;
using BenchTest::Program;

// Hooks INT 8 with a handler that counts the ticks and chains to the BIOS's,
// runs 'loop', then ends with the count's low byte as its exit code.
Program Counting(const std::function<void(Program&)>& loop) {
    Program p;
    p.MovAx(0x3508).Int(0x21);
    p.Emit({0x89, 0x1E}).AddressOf("old").Emit({0x8C, 0x06}).AddressOf("oldseg");  // mov [old], bx / mov [oldseg], es
    p.SetVector(8, "handler");
    loop(p);
    p.Emit({0xA0}).AddressOf("count").Emit({0xB4, 0x4C}).Int(0x21);
    p.Label("handler").Emit({0x2E, 0xFF, 0x06}).AddressOf("count");  // inc word cs:[count]
    p.Emit({0x2E, 0xFF, 0x2E}).AddressOf("old");                      // jmp far cs:[old]
    // The data a page away from the code: a store into a page of code
    // is never done without the CPU.
    for (int i = 0; i < 4096; ++i) p.Emit({0});
    p.Label("count").Word(0).Label("old").Word(0).Label("oldseg").Word(0).Label("start").Word(0);
    return p;
}

struct Outcome {
    RunReport Report;
    uint64_t Kept;
    uint64_t SmallCpuBlocks;
    uint64_t Repeated;
};

Outcome RunIt(const Program& program, const char* script, bool keep, bool fast = true, bool repeat = true) {
    MachineSettings settings = BenchTest::TestSettings(30);
    settings.KeepIdlePasses = keep;
    settings.FastBlocks = fast;
    settings.RepeatPasses = repeat;
    auto machine = BenchTest::Loaded(program, script, settings);
    machine->Run();
    EXPECT_EQ(machine->FaultMessage(), "");
    return {machine->Report(), machine->KeptPasses(), machine->FastBlocks(), machine->RepeatedPasses()};
}

void ExpectSameFigures(const RunReport& a, const RunReport& b) {
    EXPECT_EQ(a.ExitCode, b.ExitCode);
    EXPECT_EQ(a.Instructions, b.Instructions);
    EXPECT_EQ(a.EmulatedSeconds, b.EmulatedSeconds);
    EXPECT_EQ(a.DosCalls, b.DosCalls);
    EXPECT_EQ(a.Ticks, b.Ticks);
    EXPECT_EQ(a.BiosTicks, b.BiosTicks);
    EXPECT_EQ(a.TickInstructionsMedian, b.TickInstructionsMedian);
    EXPECT_EQ(a.TickInstructionsMax, b.TickInstructionsMax);
    EXPECT_EQ(a.IdleSkips, b.IdleSkips);
    EXPECT_EQ(a.SkippedSeconds, b.SkippedSeconds);
    EXPECT_EQ(a.SensorRequests, b.SensorRequests);
    EXPECT_EQ(a.HighReads.LargestMin, b.HighReads.LargestMin);
    EXPECT_EQ(a.HighReads.LargestMax, b.HighReads.LargestMax);
}

// Idle loops as programs wait: a key status polled (its pass is kept), the
// tick handler's count polled and DOS's clock polled (their passes are not:
// what they read changes at every tick).
struct IdleLoop {
    const char* What;
    Program Code;
    const char* Script;
    bool Kept;
};

std::vector<IdleLoop> IdleLoops() {
    return {
        {"a key status polled until a key comes", Counting([](Program& p) {
             p.Label("loop").Int21(0x0B00).Emit({0x3C, 0x00, 0x74, 0xF7});  // cmp al,0 / je loop
             p.Int21(0x0700);
         }),
         "wait:5000 'x'", true},
        {"the tick handler's count polled", Counting([](Program& p) {
             p.Emit({0x83, 0x3E}).AddressOf("count").Emit({0x64, 0x72, 0xF9});  // cmp word [count],100 / jb
         }),
         "", false},
        {"DOS's clock polled until its second changes", Counting([](Program& p) {
             p.Int21(0x2C00).Emit({0x88, 0x36}).AddressOf("start");               // mov [start], dh
             p.Int21(0x2C00).Emit({0x3A, 0x36}).AddressOf("start").Emit({0x74, 0xF5});  // cmp dh,[start] / je
         }),
         "", false},
    };
}

TEST(KeptPass, GivesTheFiguresOfEveryPassRun) {
    for (const IdleLoop& c : IdleLoops()) {
        SCOPED_TRACE(c.What);
        const Outcome all = RunIt(c.Code, c.Script, false);
        const Outcome kept = RunIt(c.Code, c.Script, true);
        EXPECT_EQ(all.Kept, 0u);
        EXPECT_EQ(kept.Kept > 0, c.Kept);
        ExpectSameFigures(kept.Report, all.Report);
    }
}

// Checksums 'passes' times over a buffer with the instructions a
// compiler's code has (string moves and stores with rep, shifts, products,
// flags through pushf and setcc, a 32-bit loop), while the tick handler
// counts, then ends with the sum's low byte as its exit code.
Program Checksum(uint32_t passes) {
    return Counting([passes](Program& p) {
        p.Emit({0xBF}).AddressOf("buf").MovCx(64).MovAx(0x1234).Emit({0xFC, 0xF3, 0xAB});  // rep stosw
        p.Emit({0xBE}).AddressOf("buf").Emit({0xBF}).AddressOf("copy").MovCx(100).Emit({0xF3, 0xA4});  // rep movsb
        p.MovEcx(passes).Emit({0x66, 0xBB, 0xB9, 0x79, 0x37, 0x9E});  // mov ebx, 9E3779B9h
        p.Label("pass").Emit({0x66, 0x6B, 0xC3, 0x45});               // imul eax, ebx, 45h
        p.Emit({0x66, 0xC1, 0xEB, 0x03, 0x66, 0x31, 0xC3});          // shr ebx, 3 / xor ebx, eax
        p.Emit({0xD3, 0xE0, 0x01, 0x06}).AddressOf("buf");            // shl ax, cl / add [buf], ax
        p.Emit({0x9C, 0x5A, 0x0F, 0x92, 0xC4, 0x86, 0xE0});          // pushf / pop dx / setc ah / xchg ah, al
        p.Emit({0xF7, 0xE2, 0x11, 0x16}).AddressOf("copy");           // mul dx / adc [copy], dx
        p.Emit({0x67, 0xE2, 0xDF});                                   // loopd pass
        p.Emit({0xA0}).AddressOf("buf").Emit({0xB4, 0x4C}).Int(0x21);  // exit with the sum's low byte
        p.Label("buf");
        for (int i = 0; i < 256; ++i) p.Emit({0});
        p.Label("copy");
        for (int i = 0; i < 256; ++i) p.Emit({0});
    });
}

TEST(SmallCpu, GivesTheFiguresOfTheEmulator) {
    std::vector<IdleLoop> cases = IdleLoops();
    cases.push_back({"a checksum between ticks", Checksum(400'000), "", false});
    Program sampling;
    sampling.SampleSensorAnswer([](Program& q) { q.MovCx(23).Emit({0xF4, 0xE2, 0xFD}); }, 8'800);
    cases.push_back({"the sensor's answer sampled", sampling, "", false});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const Outcome emulator = RunIt(c.Code, c.Script, true, false);
        const Outcome small = RunIt(c.Code, c.Script, true, true);
        EXPECT_GT(small.SmallCpuBlocks, 0u);
        ExpectSameFigures(small.Report, emulator.Report);
    }
}

// After each tick, busy code whose registers change at every pass (the
// idle check looks less and less often, and its last candidate is left
// behind in it), then a wait for the next tick in a loop of four blocks
// that polls the tick handler's count through a call, as a compiled wait
// for a stopwatch does; 30 times.
Program BusyThenWait() {
    return Counting([](Program& p) {
        p.Label("outer").MovEcx(300).Emit({0x66, 0xBB, 0xB9, 0x79, 0x37, 0x9E});  // mov ebx, 9E3779B9h
        p.Emit({0x66, 0x6B, 0xC3, 0x45, 0xEB, 0x00});                            // imul eax, ebx, 45h / jmp $+2
        p.Emit({0x66, 0xC1, 0xEB, 0x03, 0x66, 0x31, 0xC3, 0x67, 0xE2, 0xF0});    // shr ebx, 3 / xor ebx, eax / loopd
        p.Emit({0xA1}).AddressOf("count").Emit({0x40, 0xA3}).AddressOf("start");  // mov ax, [count] / inc ax / mov [start], ax
        p.Emit({0xEB, 0x0C});                                                    // jmp wait
        p.Emit({0x8B, 0x16}).AddressOf("count").Emit({0xEB, 0x00});              // check: mov dx, [count] / jmp $+2
        p.Emit({0x39, 0xC2, 0x0F, 0x93, 0xC0, 0xC3});                            // cmp dx, ax / setae al / ret
        p.Emit({0xA1}).AddressOf("start").Emit({0xE8, 0xEE, 0xFF});              // wait: mov ax, [start] / call check
        p.Emit({0x84, 0xC0, 0x74, 0xF6});                                        // test al, al / je wait
        p.Emit({0x83, 0x3E}).AddressOf("count").Emit({0x1E, 0x72, 0xBE});        // cmp word [count], 30 / jb outer
    });
}

TEST(RepeatedPasses, GiveTheFiguresOfEveryPassRun) {
    struct Case {
        const char* What;
        Program Code;
        bool Repeats;  // passes are counted, not run
    };
    std::vector<Case> cases;
    for (IdleLoop& c : IdleLoops()) cases.push_back({c.What, c.Code, false});
    cases.push_back({"a wait polled through a call after busy code", BusyThenWait(), true});
    cases.push_back({"a checksum between ticks", Checksum(400'000), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Outcome run = RunIt(c.Code, "", true, true, false);
        const Outcome counted = RunIt(c.Code, "", true, true, true);
        EXPECT_EQ(run.Repeated, 0u);
        EXPECT_EQ(counted.Repeated > 1000, c.Repeats) << counted.Repeated;
        ExpectSameFigures(counted.Report, run.Report);
    }
}

}  // namespace
