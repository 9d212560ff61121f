#include "bench/machine_parts.hpp"

namespace Bench {

using namespace Parts;

RunReport Machine::Report() const {
    RunReport report;
    report.ExitCode = ExitCode_;
    report.Ending = Ending_;
    report.EmulatedSeconds = InSeconds(Now());
    report.Instructions = Instructions_;
    report.PitDivisorAtExit = Pc.ThePit.Divisor();
    report.Int8Restored = (uint32_t(Pc.Mem.Read16(TimerVector * 4 + 2)) << 16 | Pc.Mem.Read16(TimerVector * 4)) ==
                          Pc.TheBios.DefaultVector(TimerVector);
    for (int i = 0; i < 4; ++i) report.McrAtExit[i] = Pc.Uarts[i].Mcr();
    report.Ticks = Ticks_.Count();
    report.BiosTicks = BiosTimerCalls_;
    for (const auto& sensor : Sensors) {
        if (!sensor) continue;
        report.SensorRequests += sensor->Requests;
        report.EarlyRequests += sensor->EarlyRequests;
        report.UnpoweredRequests += sensor->UnpoweredRequests;
    }
    for (const auto& counter : HighReadCounters) {
        if (counter) report.HighReads.Add(counter->Margins());
    }
    report.TickInstructionsMedian = Ticks_.Instructions().Median();
    report.TickInstructionsMax = Ticks_.Instructions().Max();
    report.IdleSkips = Idle_.Skips();
    report.SkippedSeconds = InSeconds(Idle_.SkippedPs());
    report.DosCalls = Pc.TheDos.Calls;
    report.CriticalErrors = Critical_.Count();
    report.CriticalAnswers = Critical_.Answers();
    report.Snapshots = SnapshotCount;
    report.CursorRow = Pc.TheBios.CursorRow() + 1;
    report.CursorColumn = Pc.TheBios.CursorColumn() + 1;
    report.CursorShown = !(Pc.TheBios.DataWord(Bios::CursorShape) & Bios::CursorHiddenBit);
    report.FilesOpenAtExit = Pc.Files.OpenFiles();
    report.IoNs = Settings.IoNs;
    report.BiosTick = Settings.BiosTick;
    report.SensorTiming = Settings.Sensor.Timing;
    report.Stalls = Stalls_.Count();
    report.StalledSeconds = InSeconds(Stalls_.StalledPs());
    report.KeyIrqs = KeyIrqs_;
    report.Pc = Settings.Pc;
    report.TypedKeys = Typist_.Presses();
    return report;
}

}  // namespace Bench
