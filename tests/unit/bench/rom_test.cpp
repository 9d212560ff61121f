// The BIOS ROM as the bench puts it into memory at reset: each part at the
// offset the machine hooks or serves, the timer handler stretched by the
// work it is told to run, and nothing else of the segment written.
#include <gtest/gtest.h>

#include <vector>

#include "bench/bios.hpp"
#include "bench_rom.hpp"

using namespace Bench;

namespace {

std::vector<uint8_t> Segment(const Memory& memory) {
    const auto from = memory.Bytes.begin() + Linear(Bios::CodeSegment, 0);
    return std::vector<uint8_t>(from, from + 0x10000);
}

void Place(std::vector<uint8_t>& segment, size_t at, const uint8_t* from, const uint8_t* to) {
    std::copy(from, to, segment.begin() + long(at));
}

TEST(BiosRom, PutsEachPartAtItsPlaceAndNothingBetween) {
    const struct {
        uint32_t TickWork;
        bool KeyHandler;
        size_t WorkBytes;  // nops for a few instructions, else the counted loop
    } cases[] = {
        {0, false, 0}, {0, true, 0}, {1, false, 1}, {3, true, 3},
        {4, false, 13}, {150, true, 13}, {Bios::MostTickWork, false, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tick work " << c.TickWork << ", key handler " << c.KeyHandler);
        Memory memory;
        Bios bios{memory};
        bios.Reset({0x3F8, 0, 0, 0}, 0, c.TickWork, c.KeyHandler);
        const std::vector<uint8_t> rom = Segment(memory);

        // Every vector's stub: sti, int n, iret, found again by its int.
        for (int v = 0; v < 256; ++v) {
            const uint16_t stub = Bios::StubOffset(uint8_t(v));
            EXPECT_EQ(rom[stub], 0xFB) << v;
            EXPECT_EQ(rom[stub + 1], 0xCD) << v;
            EXPECT_EQ(rom[stub + 2], v);
            EXPECT_EQ(rom[stub + 3], 0xCF) << v;
            EXPECT_EQ(Bios::StubVectorAt(Bios::CodeSegment, uint16_t(stub + 1)), v);
            const uint32_t vector = memory.Read32(uint32_t(v) * 4);
            const uint16_t entry = v == 8                       ? Bios::TimerHandlerOffset
                                   : v == 9 && c.KeyHandler ? Bios::KeyHandlerOffset
                                                            : stub;
            EXPECT_EQ(vector, uint32_t(Bios::CodeSegment) << 16 | entry) << v;
        }

        // The timer handler: its head, the work, then its tail to the iret.
        const size_t work = Rom::TimerWork;
        const size_t tail = Rom::TimerHandlerEnd - Rom::TimerWork;
        ASSERT_GT(tail, 0u);
        EXPECT_EQ(rom[work + c.WorkBytes + tail - 1], 0xCF);
        std::vector<uint8_t> workBytes(c.WorkBytes, 0x90);
        if (c.WorkBytes >= 4) {
            // push ecx / mov ecx,N / loop / pop ecx: N passes and three more.
            workBytes.assign(Rom::Work + Rom::WorkLoop, Rom::Work + Rom::WorkLoopEnd);
            const size_t count = Rom::WorkLoopCount - Rom::WorkLoop;
            for (int i = 0; i < 4; ++i) workBytes[count + size_t(i)] = uint8_t((c.TickWork - 3) >> 8 * i);
            EXPECT_EQ(memory.Read32(Linear(Bios::CodeSegment, uint32_t(work + count))), c.TickWork - 3);
        }
        ASSERT_EQ(workBytes.size(), c.WorkBytes);

        // The key handler and its tables are all there or not at all.
        EXPECT_EQ(rom[Bios::KeyHandlerOffset], c.KeyHandler ? 0x50 : 0x00);  // push ax

        // The whole segment: the parts from the image, zero between them.
        std::vector<uint8_t> want(0x10000, 0);
        Place(want, 0, Rom::Image + Rom::VectorStubs, Rom::Image + Rom::VectorStubsEnd);
        Place(want, Bios::TimerHandlerOffset, Rom::Image + Rom::TimerHandler, Rom::Image + Rom::TimerWork);
        Place(want, work, workBytes.data(), workBytes.data() + workBytes.size());
        Place(want, work + c.WorkBytes, Rom::Image + Rom::TimerWork, Rom::Image + Rom::TimerHandlerEnd);
        if (c.KeyHandler) {
            Place(want, Bios::KeyHandlerOffset, Rom::Image + Rom::KeyHandler, Rom::Image + Rom::KeyHandlerEnd);
            Place(want, Rom::KeyTables, Rom::Image + Rom::KeyTables, Rom::Image + Rom::KeyTablesEnd);
        }
        const uint8_t criticalReturn[] = {0xCD, 0x24};
        Place(want, Bios::CriticalReturnOffset, std::begin(criticalReturn), std::end(criticalReturn));
        // The last driver of the chain, a block device.
        const uint8_t diskHeader[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
        Place(want, Bios::DiskDeviceHeaderOffset, std::begin(diskHeader), std::end(diskHeader));
        EXPECT_EQ(rom, want);
    }
}

}  // namespace
