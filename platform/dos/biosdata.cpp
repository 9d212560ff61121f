// The BIOS data area is reached through FS, which gcc's code never uses, so
// DS and ES stay the program's segment.
#include "platform/biosdata.hpp"

namespace {
constexpr uint16_t BiosDataSegment = 0x40;
}

uint16_t BiosDataWord(uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(BiosDataSegment), "b"(offset)
                 : "memory");
    return value;
}

uint32_t BiosDataDword(uint16_t offset) {
    // The tick count changes under an interrupt: read it in one access.
    uint32_t value;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(BiosDataSegment), "b"(offset)
                 : "memory");
    return value;
}
