// The critical-error state alone: the answers DOS allows by the disk area,
// the answer it acts on for each one the handler gives, the counts, and
// Reset forgetting the pending call.
#include <gtest/gtest.h>

#include "bench/critical.hpp"
#include "bench/dos.hpp"

using namespace Bench;

namespace {

using Answer = CriticalState::Answer;
using Area = DosFiles::Area;

TEST(CriticalState, ActsOnTheAnswersDosAllowsForTheArea) {
    const struct {
        Area Where;
        uint8_t Al;
        Answer Acted;
    } cases[] = {
        {Area::Data, 0x00, Answer::Ignore},       {Area::Data, 0x01, Answer::Retry},
        {Area::Data, 0x02, Answer::Abort},        {Area::Data, 0x03, Answer::Fail},
        {Area::Directory, 0x00, Answer::Fail},    {Area::Directory, 0x01, Answer::Retry},
        {Area::Fat, 0xFC, Answer::Fail},          {Area::System, 0xFE, Answer::Abort},  // only AL's low bits
    };
    CriticalState critical;
    std::array<uint64_t, 4> answers{};
    for (const auto& c : cases) {
        critical.Raise(Cpu{}, DosFiles::CriticalError{DosFiles::CriticalNotReady, false, c.Where});
        const uint8_t ignore = c.Where == Area::Data ? Dos::CriticalIgnoreAllowed : 0;
        EXPECT_EQ(critical.Allowed(), Dos::CriticalFailAllowed | Dos::CriticalRetryAllowed | ignore);
        EXPECT_EQ(critical.Answered(c.Al), c.Acted) << int(c.Where) << " " << int(c.Al);
        ++answers[c.Al & 3];
    }
    EXPECT_EQ(critical.Count(), std::size(cases));
    EXPECT_EQ(critical.Answers(), answers);
}

TEST(CriticalState, ResetForgetsTheCallAndTheCounts) {
    CriticalState critical;
    Cpu caller;
    caller.SetAx(0x4000);
    caller.Eip = 0x0123;
    critical.Raise(caller, DosFiles::CriticalError{DosFiles::CriticalWriteProtect, true, Area::Data});
    EXPECT_EQ(critical.Caller().Ax(), 0x4000);
    EXPECT_EQ(critical.Caller().Eip, 0x0123u);
    critical.Answered(0);
    critical.Reset();
    EXPECT_EQ(critical.Count(), 0u);
    EXPECT_EQ(critical.Answers(), (std::array<uint64_t, 4>{}));
    EXPECT_EQ(critical.Allowed(), 0);
    EXPECT_EQ(critical.Caller().Eax, Cpu{}.Eax);
    EXPECT_EQ(critical.Caller().Eip, Cpu{}.Eip);
}

}  // namespace
