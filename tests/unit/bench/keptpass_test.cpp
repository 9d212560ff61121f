// An idle loop's pass done without running it: a run gives every figure
// it gives with every pass run, whatever the loop reads (a key status that
// does not change, a count the tick handler moves, DOS's clock), and the
// passes are kept where the loop reads nothing that changed.
#include <gtest/gtest.h>

#include <string>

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
};

Outcome RunIt(const Program& program, const char* script, bool keep) {
    MachineSettings settings = BenchTest::TestSettings(30);
    settings.KeepIdlePasses = keep;
    auto machine = BenchTest::Loaded(program, script, settings);
    machine->Run();
    EXPECT_EQ(machine->FaultMessage(), "");
    return {machine->Report(), machine->KeptPasses()};
}

TEST(KeptPass, GivesTheFiguresOfEveryPassRun) {
    const struct {
        const char* What;
        Program Code;
        const char* Script;
        bool Kept;
    } cases[] = {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const Outcome all = RunIt(c.Code, c.Script, false);
        const Outcome kept = RunIt(c.Code, c.Script, true);
        EXPECT_EQ(all.Kept, 0u);
        EXPECT_EQ(kept.Kept > 0, c.Kept);
        EXPECT_EQ(kept.Report.ExitCode, all.Report.ExitCode);
        EXPECT_EQ(kept.Report.Instructions, all.Report.Instructions);
        EXPECT_EQ(kept.Report.EmulatedSeconds, all.Report.EmulatedSeconds);
        EXPECT_EQ(kept.Report.DosCalls, all.Report.DosCalls);
        EXPECT_EQ(kept.Report.Ticks, all.Report.Ticks);
        EXPECT_EQ(kept.Report.BiosTicks, all.Report.BiosTicks);
        EXPECT_EQ(kept.Report.TickInstructionsMedian, all.Report.TickInstructionsMedian);
        EXPECT_EQ(kept.Report.IdleSkips, all.Report.IdleSkips);
        EXPECT_EQ(kept.Report.SkippedSeconds, all.Report.SkippedSeconds);
    }
}

}  // namespace
