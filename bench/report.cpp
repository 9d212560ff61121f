#include "bench/report.hpp"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

namespace Bench {

namespace {
// A number kept to DECIMALS places, as the report gives it: rounded as
// printf's %.Nf rounds (to the nearest, ties to even on the exact binary
// value), whatever the locale.
double Rounded(double value, int decimals) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}
using Json = nlohmann::ordered_json;

// A value of the report's top level: numbers with a fraction in plain
// decimals (0.00001, never 1e-05, which some readers of the report take
// for text), everything else as JSON writes it, indented one level.
std::string ValueText(const Json& value) {
    if (value.is_number_float()) {
        char text[64];
        const auto written = std::to_chars(text, text + sizeof text, value.get<double>(), std::chars_format::fixed);
        std::string number(text, written.ptr);
        // A whole number stays a number with a fraction, as JSON readers
        // and the earlier reports have it: 120.0.
        return number.find('.') == std::string::npos ? number + ".0" : number;
    }
    std::string nested = value.dump(2);
    for (size_t at = nested.find('\n'); at != std::string::npos; at = nested.find('\n', at + 3)) nested.insert(at + 1, "  ");
    return nested;
}

std::string Dumped(const Json& json) {
    std::string text = "{";
    for (const auto& item : json.items()) {
        text += (text.size() > 1 ? ",\n  " : "\n  ") + Json(item.key()).dump() + ": " + ValueText(item.value());
    }
    return text + "\n}\n";
}
}  // namespace

std::string ReportJson(const RunReport& r, const FaultSchedule* faults) {
    const HighReadMargins& m = r.HighReads;
    auto fraction = [](bool has, double value) { return has ? Json(Rounded(value, 4)) : Json(nullptr); };
    Json json;
    json["exit_code"] = r.ExitCode;
    json["ending"] = EndingWords(r.Ending);
    json["emulated_seconds"] = Rounded(r.EmulatedSeconds, 6);
    json["instructions"] = r.Instructions;
    json["pit_divisor_at_exit"] = r.PitDivisorAtExit;
    json["int8_restored"] = r.Int8Restored;
    json["mcr_at_exit"] = r.McrAtExit[0];
    json["mcr_at_exit_ports"] = r.McrAtExit;
    json["ticks"] = r.Ticks;
    json["bios_ticks"] = r.BiosTicks;
    json["sensor_requests"] = r.SensorRequests;
    json["early_requests"] = r.EarlyRequests;
    json["unpowered_requests"] = r.UnpoweredRequests;
    json["tick_instructions_median"] = r.TickInstructionsMedian;
    json["tick_instructions_max"] = r.TickInstructionsMax;
    json["idle_skips"] = r.IdleSkips;
    json["skipped_seconds"] = Rounded(r.SkippedSeconds, 6);
    json["dos_calls"] = r.DosCalls;
    json["critical_errors"] = r.CriticalErrors;
    json["critical_answers"] = {{"ignore", r.CriticalAnswers[0]},
                                {"retry", r.CriticalAnswers[1]},
                                {"abort", r.CriticalAnswers[2]},
                                {"fail", r.CriticalAnswers[3]}};
    json["snapshots"] = r.Snapshots;
    json["cursor_row"] = r.CursorRow;
    json["cursor_col"] = r.CursorColumn;
    json["cursor_shown"] = r.CursorShown;
    json["files_open_at_exit"] = r.FilesOpenAtExit;
    json["frames_answered"] = m.FramesAnswered;
    json["frames_measured"] = m.FramesMeasured;
    json["frames_separable"] = m.FramesSeparable;
    json["margin_one_min"] = fraction(m.HasOne, m.OneMin);
    json["margin_zero_max"] = fraction(m.HasZero, m.ZeroMax);
    json["high_reads_largest_min"] = m.LargestMin;
    json["high_reads_largest_max"] = m.LargestMax;
    json["io_ns"] = r.IoNs;
    json["bios_tick"] = r.BiosTick;
    json["sensor_timing"] = TimingWords(r.SensorTiming);
    json["stalls"] = r.Stalls;
    json["stalled_seconds"] = Rounded(r.StalledSeconds, 6);
    json["key_irqs"] = r.KeyIrqs;
    json["pc"] = r.Pc;
    json["typed_keys"] = r.TypedKeys;
    json["unwritten_outputs"] = r.Unwritten;
    if (faults) {
        std::vector<const DrawnFault*> inOrder;
        for (const DrawnFault& f : faults->Faults) inOrder.push_back(&f);
        std::stable_sort(inOrder.begin(), inOrder.end(), [](auto a, auto b) { return a->At < b->At; });
        Json list = Json::array();
        for (const DrawnFault* f : inOrder) {
            list.push_back({{"kind", FaultKindNames[size_t(f->Kind)]},
                            {"at", f->At},
                            {"seconds", f->Seconds},
                            {"options", FaultOptions(*f, faults->Places)}});
        }
        json["random_faults"] = list;
    }
    return Dumped(json);
}

}  // namespace Bench
