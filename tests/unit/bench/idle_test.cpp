// The idle detector alone, driven as the block and store hooks drive it: a
// loop is idle when it comes back with the same registers and memory and
// no effect in between; Reset forgets the candidate, the look interval and
// the skips.
#include <gtest/gtest.h>

#include <functional>

#include "bench/idle.hpp"

using namespace Bench;

namespace {

using Registers = IdleDetector::Registers;

constexpr uint64_t Loop = 0x08100;
constexpr Registers Start{1, 2, 3, 4, 5, 6, 7, 0xFFFE, 0x100, 0x202, 0x800, 0x800, 0x800, 0x800, 0, 0};

struct Look {
    bool Idle;
    int Blocks;  // blocks of the loop up to the one looked at, that one included
};

// Blocks at Loop, as the block hook sees them, up to the next one the
// detector looks at.
Look RunToLook(IdleDetector& idle, const Registers& registers) {
    for (int blocks = 1; blocks <= 1 << 20; ++blocks) {
        if (idle.PassQuietly()) continue;
        if (idle.LookDue(Loop)) return {idle.Look(Loop, registers), blocks};
    }
    ADD_FAILURE() << "never looked";
    return {false, 0};
}

// A store as the program makes it: the hook sees it, then memory takes it.
void Store(IdleDetector& idle, Memory& memory, uint32_t address, uint8_t value) {
    idle.SeeStore(address, 1, value);
    memory.Bytes[address] = value;
}

TEST(IdleDetector, FindsALoopBackAtItsRegistersAndMemoryWithNoEffect) {
    const struct {
        const char* What;
        std::function<void(IdleDetector&, Memory&, Registers&)> Between;
        bool Idle;
    } cases[] = {
        {"nothing", [](IdleDetector&, Memory&, Registers&) {}, true},
        {"a store of the value there", [](IdleDetector& i, Memory& m, Registers&) { Store(i, m, 0x9000, 0); }, true},
        {"a byte changed and put back",
         [](IdleDetector& i, Memory& m, Registers&) {
             Store(i, m, 0x9000, 7);
             Store(i, m, 0x9000, 0);
         },
         true},
        {"a byte changed", [](IdleDetector& i, Memory& m, Registers&) { Store(i, m, 0x9000, 7); }, false},
        {"a register changed", [](IdleDetector&, Memory&, Registers& r) { ++r[2]; }, false},
        {"an effect", [](IdleDetector& i, Memory&, Registers&) { i.NoteEffect(); }, false},
        {"more bytes changed and put back than the log holds",
         [](IdleDetector& i, Memory& m, Registers&) {
             for (uint32_t a = 0; a <= Memory::LogMost; ++a) Store(i, m, 0x9000 + a, 7);
             for (uint32_t a = 0; a <= Memory::LogMost; ++a) Store(i, m, 0x9000 + a, 0);
         },
         false},
    };
    for (const auto& c : cases) {
        Memory memory;
        IdleDetector idle(memory);
        Registers registers = Start;
        const Look first = RunToLook(idle, registers);
        EXPECT_FALSE(first.Idle) << c.What << ": the first look only takes the candidate";
        EXPECT_EQ(first.Blocks, int(IdleDetector::QuietBlocksBeforeLook) + 1) << c.What;
        c.Between(idle, memory, registers);
        EXPECT_EQ(RunToLook(idle, registers).Idle, c.Idle) << c.What;
    }
}

TEST(IdleDetector, ResetForgetsTheCandidateTheIntervalAndTheSkips) {
    Memory memory;
    IdleDetector idle(memory);
    Registers registers = Start;
    // A count in a register: the looks come less and less often.
    for (int i = 0; i < 4; ++i, ++registers[2]) RunToLook(idle, registers);
    EXPECT_GT(RunToLook(idle, registers).Blocks, int(IdleDetector::QuietBlocksBeforeLook));
    Store(idle, memory, 0x9000, 7);
    idle.Jumped(Milliseconds(5));
    ASSERT_EQ(idle.Skips(), 1u);
    RunToLook(idle, registers);  // a candidate again, with its log
    ASSERT_NE(memory.Log, nullptr);

    idle.Reset();
    EXPECT_EQ(idle.Skips(), 0u);
    EXPECT_EQ(idle.SkippedPs(), 0u);
    EXPECT_EQ(memory.Log, nullptr);
    // As new: the first block only starts the count, the look comes after
    // the quiet blocks and takes the candidate, the next finds the loop.
    const Look first = RunToLook(idle, registers);
    EXPECT_FALSE(first.Idle);
    EXPECT_EQ(first.Blocks, int(IdleDetector::QuietBlocksBeforeLook) + 1);
    EXPECT_TRUE(RunToLook(idle, registers).Idle);
}

}  // namespace
