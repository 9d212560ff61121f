// The idle detector alone, driven as the block and store hooks drive it: a
// loop is idle when it comes back with the same registers and memory and
// no effect in between; Reset forgets the candidate, the look interval and
// the skips; after a jump from a loop found idle, the looks resume at the
// point the interrupt came back to, and one pass proves the loop idle again.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bench/idle.hpp"

using namespace Bench;
using namespace std::chrono_literals;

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
        if (idle.PassQuietly(Loop)) continue;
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
    idle.Jumped(5ms);
    ASSERT_EQ(idle.Skips(), 1u);
    RunToLook(idle, registers);  // a candidate again, with its log
    ASSERT_NE(memory.Log, nullptr);

    idle.Reset();
    EXPECT_EQ(idle.Skips(), 0u);
    EXPECT_EQ(idle.SkippedPs(), Picoseconds{});
    EXPECT_EQ(memory.Log, nullptr);
    // As new: the first block only starts the count, the look comes after
    // the quiet blocks and takes the candidate, the next finds the loop.
    const Look first = RunToLook(idle, registers);
    EXPECT_FALSE(first.Idle);
    EXPECT_EQ(first.Blocks, int(IdleDetector::QuietBlocksBeforeLook) + 1);
    EXPECT_TRUE(RunToLook(idle, registers).Idle);
}

// Blocks as the machine runs them: the address and the registers at each.
struct Block {
    uint64_t Address;
    Registers At;
};

// A loop of 'length' blocks, each with registers of its own; the blocks
// in 'shared' run at the address of block 'SharedWith' with their own
// registers (one helper called from two places in a pass).
constexpr int SharedWith = 7;
std::vector<Block> LoopBlocks(int length, std::vector<int> shared = {}) {
    std::vector<Block> blocks;
    for (int i = 0; i < length; ++i) {
        Registers registers = Start;
        registers[0] = uint32_t(i);
        uint64_t address = Loop + 16 * uint64_t(i);
        for (int s : shared) {
            if (s == i) address = Loop + 16 * SharedWith;
        }
        blocks.push_back({address, registers});
    }
    return blocks;
}

// The blocks from 'from' round the loop back to 'from' again, that one
// included: a whole pass from the point the interrupt came at.
std::vector<Block> PassFrom(const std::vector<Block>& loop, int from) {
    std::vector<Block> pass;
    for (size_t i = 0; i <= loop.size(); ++i) pass.push_back(loop[(size_t(from) + i) % loop.size()]);
    return pass;
}

// Runs the blocks; the index of the one found idle, or -1.
int RunBlocks(IdleDetector& idle, const std::vector<Block>& blocks) {
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (idle.PassQuietly(blocks[i].Address)) continue;
        if (idle.LookDue(blocks[i].Address) && idle.Look(blocks[i].Address, blocks[i].At)) return int(i);
    }
    return -1;
}

// Runs the loop round and round until it is found idle, as before any jump.
void FindIdle(IdleDetector& idle, const std::vector<Block>& loop) {
    for (int pass = 0; pass < 1000; ++pass) {
        if (RunBlocks(idle, loop) >= 0) return;
    }
    ADD_FAILURE() << "the loop was never found idle";
}

// The jump, then the tick's handler (its end-of-interrupt an effect) and
// its return to the loop at block 'at'.
void JumpAndTick(IdleDetector& idle, const std::vector<Block>& loop, int at) {
    idle.Jumped(5ms);
    idle.Interrupted(loop[size_t(at)].Address);
    std::vector<Block> handler;
    for (uint64_t b = 0; b < 6; ++b) handler.push_back({0xF0400 + 16 * b, Start});
    ASSERT_EQ(RunBlocks(idle, handler), -1);
    idle.NoteEffect();
}

TEST(IdleDetector, AfterAJumpOnePassFromTheInterruptedPointProvesTheLoopIdleAgain) {
    for (const std::vector<int>& shared : {std::vector<int>{}, std::vector<int>{20}, std::vector<int>{3, 20, 30}}) {
        SCOPED_TRACE(shared.size());
        Memory memory;
        IdleDetector idle(memory);
        const std::vector<Block> loop = LoopBlocks(40, shared);
        FindIdle(idle, loop);
        for (int tick = 0; tick < 3; ++tick) {
            JumpAndTick(idle, loop, SharedWith);
            const std::vector<Block> pass = PassFrom(loop, SharedWith);
            EXPECT_EQ(RunBlocks(idle, pass), int(pass.size()) - 1) << tick;
        }
        EXPECT_EQ(idle.Skips(), 3u);
    }
}

// A loop that reads what the tick's handler moved (the stopwatch's count)
// comes back the first time with other registers than it had where the
// interrupt came; the candidate is taken anew and the next pass proves it,
// long before the resume's blocks run out.
TEST(IdleDetector, ALoopThatReadsWhatTheHandlerMovedIsIdleAgainSoon) {
    Memory memory;
    IdleDetector idle(memory);
    std::vector<Block> loop = LoopBlocks(3);
    FindIdle(idle, loop);
    JumpAndTick(idle, loop, 0);
    ASSERT_EQ(RunBlocks(idle, {loop[0]}), -1);  // the candidate, with the count read before the tick
    for (Block& block : loop) block.At[5] = 0x1234;  // the new count, in a register from now on
    int blocks = 0;
    for (int pass = 0; pass < 20; ++pass) {
        std::vector<Block> next(loop.begin() + 1, loop.end());
        next.push_back(loop[0]);
        const int at = RunBlocks(idle, next);
        if (at >= 0) {
            blocks += at + 1;
            break;
        }
        blocks += int(next.size());
    }
    EXPECT_GT(blocks, 0);
    EXPECT_LE(blocks, 3 * int(IdleDetector::UnknownPassPassings + 1));
}

// A pass that changed what the loop reads (the DOS clock moved on the
// tick) is no proof; the next pass, the same as that one, is.
TEST(IdleDetector, APassThatChangedSomethingIsComparedWithTheNext) {
    Memory memory;
    IdleDetector idle(memory);
    const std::vector<Block> loop = LoopBlocks(40, {20});
    FindIdle(idle, loop);
    JumpAndTick(idle, loop, SharedWith);
    ASSERT_GE(RunBlocks(idle, PassFrom(loop, SharedWith)), 0);  // the passings of a pass learnt

    JumpAndTick(idle, loop, SharedWith);
    std::vector<Block> changed = PassFrom(loop, SharedWith);
    changed.pop_back();
    EXPECT_EQ(RunBlocks(idle, {changed[0]}), -1);
    Store(idle, memory, 0x9000, 7);  // the new time, stored where the loop keeps it
    EXPECT_EQ(RunBlocks(idle, std::vector<Block>(changed.begin() + 1, changed.end())), -1);
    // Back at the point a pass later: not the same, so compared with the
    // pass after it, which is.
    const std::vector<Block> same = PassFrom(loop, SharedWith);
    EXPECT_EQ(RunBlocks(idle, same), int(same.size()) - 1);
}

// A program that does not come back to the point (the pause ran out) is
// looked at as before once the blocks of the resume are used up.
TEST(IdleDetector, AProgramThatLeftTheLoopIsLookedAtAsUsual) {
    Memory memory;
    IdleDetector idle(memory);
    const std::vector<Block> loop = LoopBlocks(40);
    FindIdle(idle, loop);
    JumpAndTick(idle, loop, SharedWith);
    std::vector<Block> elsewhere;
    for (uint32_t b = 0; b < IdleDetector::ResumeBlocks + 100; ++b) {
        Registers counting = Start;
        counting[1] = b;
        elsewhere.push_back({0x20000 + 16 * (b % 50), counting});
    }
    EXPECT_EQ(RunBlocks(idle, elsewhere), -1);
    // A loop of one block: found as any loop is, within the usual looks.
    Registers registers = Start;
    int blocks = 0;
    bool found = false;
    for (int look = 0; look < 4 && !found; ++look) {
        const Look next = RunToLook(idle, registers);
        blocks += next.Blocks;
        found = next.Idle;
    }
    EXPECT_TRUE(found);
    EXPECT_LE(blocks, 4 * int(IdleDetector::QuietBlocksBeforeLook) + 64);
}

// A loop's passes counted at once as the small CPU's repeated passes count
// them leave the detector as running them block by block does: while the
// blocks pass quietly (before a look is due, or resuming at a point the
// loop does not pass), and while each pass takes and gives up the
// candidates a stale one left behind, as the pass before did.
TEST(IdleDetector, PassesCountedAtOnceLeaveItAsPassesRun) {
    const std::vector<Block> loop = LoopBlocks(4);
    uint32_t addresses[4];
    for (size_t i = 0; i < 4; ++i) addresses[i] = uint32_t(loop[i].Address);
    std::vector<Block> busy;  // code that changes its registers: the looks there double their interval
    for (uint32_t b = 0; b < 600; ++b) {
        Registers counting = Start;
        counting[1] = b;
        busy.push_back({0x20000 + 16 * (b % 2), counting});
    }
    const struct {
        const char* What;
        std::function<void(IdleDetector&)> Before;
        bool Counts;  // some passes are counted at once
    } cases[] = {
        {"looks at their interval", [&](IdleDetector& i) { RunBlocks(i, {loop[0]}); }, true},
        {"looks at their interval, a block later", [&](IdleDetector& i) { RunBlocks(i, {loop[0], loop[1]}); }, true},
        {"looks at their interval, two blocks later",
         [&](IdleDetector& i) { RunBlocks(i, {loop[0], loop[1], loop[2]}); }, true},
        {"looks at their interval, three blocks later", [&](IdleDetector& i) { RunBlocks(i, loop); }, true},
        {"a candidate left behind, not yet given up",
         [&](IdleDetector& i) {
             RunBlocks(i, busy);
             for (int pass = 0; pass < 150; ++pass) ASSERT_EQ(RunBlocks(i, loop), -1);
         },
         false},
        {"a candidate left behind, given up a block after each new one",
         [&](IdleDetector& i) {
             RunBlocks(i, busy);
             for (int pass = 0; pass < 400; ++pass) ASSERT_EQ(RunBlocks(i, loop), -1);
         },
         true},
        {"resuming at a point the loop does not pass",
         [&](IdleDetector& i) {
             FindIdle(i, loop);
             i.Jumped(5ms);
             i.Interrupted(0xF0400);
             i.NoteEffect();
             RunBlocks(i, {loop[0]});
         },
         true},
        {"resuming at a point in the loop", [&](IdleDetector& i) { FindIdle(i, loop), JumpAndTick(i, loop, 2); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Memory stepMemory, countMemory;
        IdleDetector stepped(stepMemory), counted(countMemory);
        c.Before(stepped);
        c.Before(counted);
        const IdleDetector::State before = counted.Save();
        ASSERT_EQ(RunBlocks(stepped, loop), -1);
        ASSERT_EQ(RunBlocks(counted, loop), -1);
        uint32_t passes = counted.QuietBlocksAhead(addresses, 4) / 4;
        if (passes == 0 && counted.RepeatsEachPass(before, 4)) passes = 300;
        EXPECT_EQ(passes > 0, c.Counts);
        counted.PassedQuietly(4 * passes);
        for (uint32_t pass = 0; pass < passes; ++pass) ASSERT_EQ(RunBlocks(stepped, loop), -1) << pass;
        EXPECT_TRUE(stepped.Save() == counted.Save());
        // And on from there alike, block by block.
        for (int pass = 0; pass < 20; ++pass) ASSERT_EQ(RunBlocks(stepped, loop), RunBlocks(counted, loop)) << pass;
        EXPECT_TRUE(stepped.Save() == counted.Save());
    }
    // An effect the detector has not yet seen: the next block is looked at.
    Memory memory;
    IdleDetector idle(memory);
    RunBlocks(idle, loop);
    idle.NoteEffect();
    EXPECT_EQ(idle.QuietBlocksAhead(addresses, 4), 0u);
}

}  // namespace
