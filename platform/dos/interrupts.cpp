#include "platform/interrupts.hpp"

FarAddress GetVector(uint8_t vector) {
    // INT 21h function 35h gives the vector in ES:BX; ES is put back at once.
    uint16_t offset;
    uint16_t segment;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
                 : "=b"(offset), "=c"(segment)
                 : "a"(uint16_t(0x3500 | vector))
                 : "memory", "cc");
    return FarAddress{offset, segment};
}

void SetVector(uint8_t vector, FarAddress handler) {
    // INT 21h function 25h takes the handler in DS:DX.
    asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "a"(uint16_t(0x2500 | vector)), "d"(handler.Offset), "c"(handler.Segment)
                 : "memory", "cc");
}

void DisableInterrupts() { asm volatile("cli" : : : "memory"); }

void EnableInterrupts() { asm volatile("sti" : : : "memory"); }

void CallAsInterrupt(const FarAddress& handler) {
    // pushfw and a far call make the frame an interrupt makes; the handler's
    // iretw pops it. A handler keeps the 16-bit registers, but one written for
    // a 386 may not keep the high words or FS and GS, so all are saved (the
    // interrupt entry itself does not save FS and GS, which our code never
    // uses).
    asm volatile(
        "pushal\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "pushw %%fs\n\t"
        "pushw %%gs\n\t"
        "pushfw\n\t"
        "lcallw *(%0)\n\t"
        "popw %%gs\n\t"
        "popw %%fs\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popal"
        :
        : "r"(&handler)
        : "memory", "cc");
}
